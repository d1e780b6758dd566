#pragma once

#include <QAccessible>
#include <QString>
#include <QtGlobal>

class QAbstractButton;
class QWidget;

// Keyboard and assistive-technology help shared by the window's buttons.
namespace accessibility {

// A tooltip that shows `text` exactly as written. Qt guesses whether a tooltip is rich text,
// so text from outside (a title holding markup) is escaped and marked as rich text, which
// makes the guess come out right whatever the text holds.
QString plain_tooltip(const QString& text);

// Gives `widget` the tooltip `text` (none when it is empty): on one line while it is as short
// as a title usually is, wrapped when longer; screen readers get the same text, plain, as its
// description.
void set_plain_tooltip(QWidget* widget, const QString& text);

// Draws an outline, with corners rounded by `radius`, over `widget` while it has the focus
// from the keyboard. Focus given by a click shows no outline, so to mouse users the widget
// looks as it always did.
void add_focus_outline(QWidget* widget, qreal radius);

// Makes `button` work from the keyboard as well as it does with the mouse: Enter and Return
// click it while it has the focus, as Space already does (outside dialogs, Qt's push buttons
// react to Space only), and it has the focus outline.
void support_keyboard(QAbstractButton* button);

// Shows `widget` to assistive technology in `role` rather than in the one of its class. Set
// it before anything asks for the widget's accessible interface, which Qt then keeps.
void set_role(QWidget* widget, QAccessible::Role role);

// Whether the focus outline of `widget` shows.
bool shows_focus_outline(const QWidget* widget);

// Gives `widget` the focus from code, with its outline when `outline`. Unlike a Tab, this
// scrolls nothing into view.
void give_focus(QWidget* widget, bool outline);

} // namespace accessibility
