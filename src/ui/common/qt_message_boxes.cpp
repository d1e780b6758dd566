#include "ui/common/qt_message_boxes.h"

#include "ui/common/accessibility.h"
#include "ui/common/themed_button.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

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
    // The window's own focus ring, shown on the default button from the start: the style's
    // mark alone is a faint inner line.
    for (QAbstractButton* button : box.buttons())
        accessibility::add_focus_outline(button, ThemedButton::RADIUS);
    QTimer::singleShot(0, &box, [&box] {
        if (QPushButton* chosen = box.defaultButton())
            accessibility::give_focus(chosen, true);
    });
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
