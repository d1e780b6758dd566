#pragma once

#include <QHash>
#include <QObject>

#include <optional>
#include <vector>

class AppCard;
class QKeyEvent;
class QScrollArea;
class QWidget;

// The arrow keys of the card grid: Up, Down, Left and Right move the focus from a card's button
// to the same button of the card beside it in that direction, or to that card's first usable
// button when the same one is hidden or disabled, and the scrolling area follows. Tab keeps
// going through the buttons in order. Down from a card with none below it in a shorter last
// row goes to the last card; at the grid's edges the focus stays.
class CardGridNavigation : public QObject {
public:
    // `cards` in grid order, `columns` to a row; `area` is the scrolling area they lie in,
    // which shows `margin` pixels around a card the focus moves to.
    CardGridNavigation(QScrollArea* area, std::vector<AppCard*> cards, int columns, int margin);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where a widget that can hold the focus lies: its card and which of the card's buttons it
    // is, none for the card itself.
    struct Place {
        size_t card;
        std::optional<int> button;
    };

    std::optional<size_t> _neighbour(size_t card, int key) const;
    QWidget* _focus_target(const AppCard* card, std::optional<int> button) const;
    void _move(const Place& from, int key);

    QScrollArea* area;
    std::vector<AppCard*> cards;
    size_t columns;
    int margin;
    QHash<const QObject*, Place> places;
};
