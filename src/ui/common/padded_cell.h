#pragma once

#include <QMargins>
#include <Qt>

class QGridLayout;
class QWidget;

// Places `widget` in a grid cell with outer spacing of its own around it, as a margin layout in
// the cell, so neighbouring spacings add up instead of collapsing. An alignment keeps the widget
// at its natural size in that direction; without one it fills the cell.
void add_padded(QGridLayout* grid, QWidget* widget, int row, int column, const QMargins& spacing,
                Qt::Alignment alignment = {});
