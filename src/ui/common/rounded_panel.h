#pragma once

#include <QColor>
#include <QWidget>

// A plain area filled with one colour, its corners rounded.
class RoundedPanel : public QWidget {
    Q_OBJECT

public:
    RoundedPanel(const QColor& color, qreal radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color;
    qreal radius;
};
