/*
 * Runs an error box and a yes/no question through QtMessageBoxes and checks text, format, focus
 * and returned answer. The data rows choose the call and the button to press. A polling timer,
 * started before the call, finds the modal box, records its state in the test's locals and clicks
 * the button; the checks run after the call returns.
 */
#include "ui/common/accessibility.h"
#include "ui/common/qt_message_boxes.h"
#include "work_wait.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TestMessageBoxes : public QObject {
    Q_OBJECT

private slots:
    void message_boxes_show_plain_text_data()
    {
        QTest::addColumn<bool>("question");
        QTest::addColumn<QMessageBox::StandardButton>("press");
        QTest::addColumn<bool>("answer");
        // The error call yields no answer, so false here just matches the initial value of result.
        QTest::newRow("error") << false << QMessageBox::Ok << false;
        QTest::newRow("question, yes") << true << QMessageBox::Yes << true;
        QTest::newRow("question, no") << true << QMessageBox::No << false;
    }

    void message_boxes_show_plain_text()
    {
        QFETCH(bool, question);
        QFETCH(QMessageBox::StandardButton, press);
        QFETCH(bool, answer);
        const QString text = QStringLiteral("Failed to install <b>App</b>:\n<i>reason</i>");
        QWidget parent;
        QString seen_text;
        Qt::TextFormat seen_format = Qt::AutoText;
        // Answers the box once it is up; a box that never comes fails the test, and one that
        // is not a message box is closed, so that nothing waits for ctest's time-out.
        bool answered = false;
        bool default_focused = false;
        QTimer answer_box;
        const QDeadlineTimer deadline(WORK_WAIT);
        QObject::connect(&answer_box, &QTimer::timeout, &parent, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* box = qobject_cast<QMessageBox*>(modal);
            // The outline may appear later than the box, so each 10 ms tick looks again until both
            // are there.
            const bool ready = box && box->defaultButton() &&
                               accessibility::shows_focus_outline(box->defaultButton());
            // After the deadline the button is clicked even without an outline, so the call can
            // return; default_focused then stays false and fails the test.
            if (box && box->button(press) && (ready || deadline.hasExpired())) {
                default_focused = ready && box->focusWidget() == box->defaultButton();
                seen_text = box->text();
                seen_format = box->textFormat();
                answered = true;
                answer_box.stop();
                box->button(press)->click();
            } else if ((modal && !box) || deadline.hasExpired()) {
                answer_box.stop();
                if (modal)
                    modal->close();
            }
        });
        answer_box.start(10);
        QtMessageBoxes boxes_of_qt;
        bool result = false;
        if (question)
            result = boxes_of_qt.ask_yes_no(&parent, QStringLiteral("Confirm"), text);
        else
            boxes_of_qt.show_error(&parent, QStringLiteral("Error"), text);
        QVERIFY2(answered, "no message box with that button came up");
        // The safe answer has the focus, and shows it, from the start.
        QVERIFY(default_focused);
        QCOMPARE(seen_text, text);
        // QMessageBox::text() gives back the string as set, tags included, so only the format
        // shows that they are not interpreted.
        QCOMPARE(seen_format, Qt::PlainText);
        QCOMPARE(result, answer);
    }
};

QTEST_MAIN(TestMessageBoxes)
#include "tst_message_boxes.moc"
