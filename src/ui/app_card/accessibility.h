#pragma once

#include <QString>

class QAbstractButton;

// Keyboard and assistive-technology help shared by the window's buttons.
namespace accessibility {

// A tooltip that shows `text` exactly as written. Qt guesses whether a tooltip is rich text,
// so text from outside (a title holding markup) is escaped and marked as rich text, which
// makes the guess come out right whatever the text holds.
QString plain_tooltip(const QString& text);

// Makes Enter and Return click `button` while it has the focus, as Space already does.
// Outside dialogs, Qt's push buttons react to Space only.
void press_on_enter(QAbstractButton* button);

} // namespace accessibility
