/*
 * Leaves an enabled button to QPushButton and paints a disabled one in two passes, so that only
 * the symbol fades.
 */
#include "ui/app_card/symbol_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

// How much of the symbol shows while the button is disabled.
constexpr qreal DISABLED_OPACITY = 0.35;

} // namespace

SymbolButton::SymbolButton(const QString& symbol, QWidget* parent)
    : QPushButton(symbol, parent)
{
}

void SymbolButton::paintEvent(QPaintEvent* event)
{
    if (isEnabled()) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString symbol = option.text;
    // CE_PushButton draws the label too; with the text left in, the symbol would show at full
    // strength under the faded one.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    option.text = symbol;
    painter.setOpacity(DISABLED_OPACITY);
    painter.drawControl(QStyle::CE_PushButtonLabel, option);
}
