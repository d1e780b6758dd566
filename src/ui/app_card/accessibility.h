#pragma once

#include <QString>

class QAbstractButton;

// Keyboard and assistive-technology help shared by the window's buttons.
namespace accessibility {

// A tooltip that shows `text` exactly as written. Qt guesses whether a tooltip is rich text,
// so text from outside (a title holding markup) is escaped and marked as rich text, which
// makes the guess come out right whatever the text holds.
QString plain_tooltip(const QString& text);

// Makes `button` work from the keyboard as well as it does with the mouse: Enter and Return
// click it while it has the focus, as Space already does (outside dialogs, Qt's push buttons
// react to Space only), and an outline shows the focus while it came from the keyboard. Focus
// given by a click shows no outline, so to mouse users the button looks as it always did.
void support_keyboard(QAbstractButton* button);

} // namespace accessibility
