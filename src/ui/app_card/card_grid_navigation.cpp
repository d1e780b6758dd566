/*
 * Turns arrow key presses on a grid of cards into focus moves. The constructor records where each
 * card and button lies and installs one event filter on them all. A key press then goes from the
 * filter to a lookup of its place, to index arithmetic that finds the neighbouring card, and to
 * the choice of a widget there that can take the focus. The places are not updated afterwards, so
 * the cards' order and buttons must stay as they were at construction.
 */
#include "ui/app_card/card_grid_navigation.h"

#include "ui/app_card/app_card.h"
#include "ui/common/accessibility.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>
#include <array>

namespace {

// The position in this array is the button number kept in a Place, so both uses must share one
// order.
std::array<QPushButton*, 3> buttons_of(const AppCard* card)
{
    return {card->action_button, card->launch_button, card->uninstall_button};
}

bool usable(const QWidget* button)
{
    // isHidden() reports only the button's own state, so a button inside a hidden parent still
    // counts as usable.
    return !button->isHidden() && button->isEnabled();
}

bool is_arrow(const QKeyEvent* key)
{
    // Qt may mark arrow keys as keypad keys, so that modifier is ignored; with Shift, Ctrl or Alt
    // the key is left to others.
    const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
    if (held != Qt::NoModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return true;
    default:
        return false;
    }
}

} // namespace

// At least one column is kept, since _neighbour divides by it.
CardGridNavigation::CardGridNavigation(QScrollArea* area, std::vector<AppCard*> cards, int columns,
                                       int margin)
    : QObject(area)
    , area(area)
    , cards(std::move(cards))
    , columns(static_cast<size_t>(std::max(1, columns)))
    , margin(margin)
{
    // The parameter of the same name has been moved from, hence this->cards.
    for (size_t index = 0; index < this->cards.size(); ++index) {
        AppCard* card = this->cards[index];
        // A busy card holds the focus itself while its buttons cannot.
        places.insert(card, Place{index, std::nullopt});
        card->installEventFilter(this);
        const auto buttons = buttons_of(card);
        for (size_t button = 0; button < buttons.size(); ++button) {
            places.insert(buttons[button], Place{index, static_cast<int>(button)});
            buttons[button]->installEventFilter(this);
        }
    }
}

bool CardGridNavigation::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto place = places.constFind(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    if (place == places.constEnd() || !is_arrow(key))
        return QObject::eventFilter(watched, event);
    // Taken at the edges too: the buttons' own handling would move on as Tab does.
    _move(*place, key->key());
    return true;
}

std::optional<size_t> CardGridNavigation::_neighbour(size_t card, int key) const
{
    const size_t count = cards.size();
    const size_t column = card % columns;
    switch (key) {
    case Qt::Key_Left:
        return column > 0 ? std::optional(card - 1) : std::nullopt;
    case Qt::Key_Right:
        // The column test stops Right from running on into the next row.
        return column + 1 < columns && card + 1 < count ? std::optional(card + 1) : std::nullopt;
    case Qt::Key_Up:
        return card >= columns ? std::optional(card - columns) : std::nullopt;
    case Qt::Key_Down:
        if (card + columns < count)
            return card + columns;
        // The last row is shorter: its last card is the one nearest below.
        return card / columns < (count - 1) / columns ? std::optional(count - 1) : std::nullopt;
    default:
        return std::nullopt;
    }
}

QWidget* CardGridNavigation::_focus_target(const AppCard* card, std::optional<int> button) const
{
    const auto buttons = buttons_of(card);
    if (button && usable(buttons[static_cast<size_t>(*button)]))
        return buttons[static_cast<size_t>(*button)];
    for (QPushButton* other : buttons)
        if (usable(other))
            return other;
    // A card whose buttons are all busy holds the focus itself, as it does while it installs.
    return const_cast<AppCard*>(card);
}

void CardGridNavigation::_move(const Place& from, int key)
{
    const std::optional<size_t> to = _neighbour(from.card, key);
    if (!to)
        return;
    AppCard* card = cards[*to];
    accessibility::give_focus(_focus_target(card, from.button), true);
    area->ensureWidgetVisible(card, 0, margin);
}
