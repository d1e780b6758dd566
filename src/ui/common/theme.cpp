#include "ui/common/theme.h"

#include <QApplication>
#include <QWidget>

namespace theme {

QColor window_color()
{
    return QColor(0x1c, 0x1e, 0x22);
}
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
QColor disabled_text_color()
{
    return QColor(0x8a, 0x90, 0x99);
}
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
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled_text_color());
    return palette;
}

QString style_sheet()
{
    // Widgets under a style sheet do not inherit their parent's palette, so the text colour is
    // given here as well.
    return QStringLiteral(R"(
QWidget { color: %5; }
QScrollArea { background: transparent; border: none; }
QWidget#scrollable_frame { background-color: %1; border-radius: 8px; }
QScrollBar:vertical { background: transparent; width: 12px; margin: 2px; }
QScrollBar::handle:vertical { background: %2; border-radius: 4px; min-height: 30px; }
QScrollBar::handle:vertical:hover { background: %3; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }
QProgressBar { background-color: %2; border: none; border-radius: 4px; min-height: 8px; max-height: 8px; }
QProgressBar::chunk { background-color: %3; border-radius: 4px; }
QMessageBox { background-color: %4; }
QMessageBox QPushButton { background-color: %3; color: %5; border: none; border-radius: 6px;
                          padding: 4px 16px; min-width: 60px; }
QMessageBox QPushButton:hover { background-color: %6; }
)")
        .arg(card_area_color().name(), progress_track_color().name(), button_color().name(),
             window_color().name(), text_color().name(), button_hover_color().name());
}

void apply(QWidget* window)
{
    // Under a style sheet, widgets take their font from the application rather than from their
    // parent, so the base size is set there; like the appearance, it holds for the whole program.
    QApplication::setFont(pixel_font(QApplication::font(), 13));
    window->setPalette(palette());
    window->setStyleSheet(style_sheet());
}

QString button_style(const QColor& fill, const QColor& hover, const QColor& border)
{
    const QString border_rule = border.isValid() ? QStringLiteral("1px solid %1").arg(border.name())
                                                 : QStringLiteral("none");
    const QString fill_text = fill.alpha() == 0 ? QStringLiteral("transparent") : fill.name();
    return QStringLiteral("QPushButton { background-color: %1; color: %2; border: %3;"
                          " border-radius: 6px; padding: 4px 8px; min-height: 20px; }"
                          " QPushButton:hover { background-color: %4; }"
                          " QPushButton:disabled { background-color: %1; color: %5; }")
        .arg(fill_text, text_color().name(), border_rule, hover.name(),
             disabled_text_color().name());
}

QFont pixel_font(const QFont& base, int pixel_size, bool bold)
{
    QFont font = base;
    font.setPixelSize(pixel_size);
    font.setBold(bold);
    return font;
}

} // namespace theme
