/*
 * Wraps the widget in a one-item box layout whose margins are the spacing; the grid takes
 * ownership of that layout.
 */
#include "ui/common/padded_cell.h"

#include <QGridLayout>
#include <QVBoxLayout>
#include <QWidget>

void add_padded(QGridLayout* grid, QWidget* widget, int row, int column, const QMargins& spacing,
                Qt::Alignment alignment)
{
    auto* cell = new QVBoxLayout;
    cell->setContentsMargins(spacing);
    cell->setSpacing(0);
    cell->addWidget(widget, 0, alignment);
    grid->addLayout(cell, row, column);
}
