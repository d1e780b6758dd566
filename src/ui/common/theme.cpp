/*
 * Supplies the launcher's dark colours and pixel-sized fonts. palette() maps the colours to Qt's
 * roles for widgets painted by a style, while custom painting asks for single colours directly.
 * Each call builds a new value, so nothing is shared.
 */
#include "ui/common/theme.h"

namespace theme {

QColor window_color()
{
    return QColor(0x1c, 0x1e, 0x22);
}
// Surfaces grow lighter from window to card area to card; keep that order so they stay distinct.
QColor card_area_color()
{
    return QColor(0x24, 0x27, 0x2c);
}
QColor card_color()
{
    return QColor(0x2e, 0x31, 0x36);
}
QColor text_color()
{
    return QColor(0xe4, 0xe7, 0xeb);
}
// At least 4.5:1 on the card, hovered or not, and on the card area: readable, yet plainly dimmer
// than the text colour.
QColor disabled_text_color()
{
    return QColor(0xa4, 0xaa, 0xb2);
}
// At least 4.5:1 on every button fill once dimmed for the disabled state.
QColor disabled_button_text_color()
{
    return QColor(0xcd, 0xd1, 0xd7);
}
// Also fills progress bars and the hovered scroll handle, and serves as the palette's Highlight.
QColor button_color()
{
    return QColor(0x1f, 0x6a, 0xb8);
}
QColor button_hover_color()
{
    return QColor(0x17, 0x52, 0x91);
}
QColor focus_color()
{
    return QColor(0x9c, 0xc3, 0xff);
}
QColor focus_mark_color()
{
    return QColor(0x30, 0x8c, 0xc6);
}
// Doubles as the scroll handle's colour at rest.
QColor progress_track_color()
{
    return QColor(0x4a, 0x4e, 0x55);
}

QPalette palette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, window_color());
    palette.setColor(QPalette::WindowText, text_color());
    palette.setColor(QPalette::Base, card_area_color());
    palette.setColor(QPalette::AlternateBase, card_color());
    palette.setColor(QPalette::Text, text_color());
    palette.setColor(QPalette::Button, card_color());
    palette.setColor(QPalette::ButtonText, text_color());
    palette.setColor(QPalette::Highlight, button_color());
    palette.setColor(QPalette::HighlightedText, text_color());
    palette.setColor(QPalette::ToolTipBase, card_color());
    palette.setColor(QPalette::ToolTipText, text_color());
    // Must follow the calls above: setColor() without a group sets the disabled colours too and
    // would overwrite these.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled_text_color());
    return palette;
}

QFont pixel_font(const QFont& base, int pixel_size, bool bold)
{
    QFont font = base;
    // Replaces any point size in the copy, fixing the height in pixels; the size must be above
    // zero.
    font.setPixelSize(pixel_size);
    font.setBold(bold);
    return font;
}

} // namespace theme
