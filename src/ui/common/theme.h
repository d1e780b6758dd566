#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QWidget;

// The launcher's one appearance: dark, with a blue accent. Colours of the widgets that change
// with state (cards, the action button, the status line) are set in code from these.
namespace theme {

QColor window_color();
QColor card_area_color();
QColor card_color();
QColor text_color();
QColor disabled_text_color();
QColor button_color();
QColor button_hover_color();
QColor progress_track_color();
// The outline of a button that has the focus from the keyboard.
QColor focus_color();

QPalette palette();
QString style_sheet();

// Gives a window the palette and the style sheet of the launcher, and the program its base
// font size.
void apply(QWidget* window);

// The style of one push button; an invalid border colour means no border.
QString button_style(const QColor& fill, const QColor& hover, const QColor& border = QColor());

// `base` with its size set in pixels, so it follows the display scaling and not the DPI.
QFont pixel_font(const QFont& base, int pixel_size, bool bold = false);

} // namespace theme
