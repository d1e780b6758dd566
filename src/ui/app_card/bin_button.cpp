#include "ui/app_card/symbol_button.h"

#include <QPainter>

namespace {

// How much of the symbol shows while the button is disabled.
constexpr qreal DISABLED_OPACITY = 0.35;

} // namespace

SymbolButton::SymbolButton(const QString& symbol, QWidget* parent)
    : ThemedButton(symbol, parent)
{
}

void SymbolButton::draw_label(QPainter& painter, const QRect& area)
{
    if (!isEnabled())
        painter.setOpacity(DISABLED_OPACITY);
    ThemedButton::draw_label(painter, area);
}
