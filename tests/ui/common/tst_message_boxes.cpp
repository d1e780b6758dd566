#include "ui/common/qt_message_boxes.h"

#include <QApplication>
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
        QTimer::singleShot(0, &parent, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen_text = box->text();
            seen_format = box->textFormat();
            box->button(press)->click();
        });
        QtMessageBoxes boxes_of_qt;
        bool result = false;
        if (question)
            result = boxes_of_qt.ask_yes_no(&parent, QStringLiteral("Confirm"), text);
        else
            boxes_of_qt.show_error(&parent, QStringLiteral("Error"), text);
        QCOMPARE(seen_text, text);
        QCOMPARE(seen_format, Qt::PlainText);
        QCOMPARE(result, answer);
    }
};

QTEST_MAIN(TestMessageBoxes)
#include "tst_message_boxes.moc"
