#include "ui/common/qt_message_boxes.h"

#include <QMessageBox>

namespace {

int run_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    QMessageBox box(icon, title, QString(), buttons, parent);
    // Texts carry catalogue and server words: never let them become markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setDefaultButton(default_button);
    if (parent)
        box.setPalette(parent->palette());
    return box.exec();
}

} // namespace

void QtMessageBoxes::show_error(QWidget* parent, const QString& title, const QString& text)
{
    run_box(parent, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtMessageBoxes::ask_yes_no(QWidget* parent, const QString& title, const QString& text)
{
    return run_box(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                   QMessageBox::No) == QMessageBox::Yes;
}
