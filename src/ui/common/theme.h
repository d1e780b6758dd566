#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

// The launcher's one appearance: dark, with a blue accent. Colours of the widgets that change
// with state (cards, the action button, the status line) are set in code from these.
namespace theme {

QColor window_color();
QColor card_area_color();
QColor card_color();
QColor text_color();
QColor disabled_text_color();
QColor disabled_button_text_color();
QColor button_color();
QColor button_hover_color();
QColor progress_track_color();
// The outline of a button that has the focus from the keyboard.
QColor focus_color();
// The tint of the style's own focus mark inside that outline.
QColor focus_mark_color();

QPalette palette();

// `base` with its size set in pixels, so it follows the display scaling and not the DPI.
QFont pixel_font(const QFont& base, int pixel_size, bool bold = false);

} // namespace theme
