#pragma once

#include <QLabel>
#include <QTextOption>

// A plain-text label whose lines break at a fixed width, `wrap_length` pixels, whatever room
// its cell offers: it is as wide as its longest line needs and as tall as all its lines. Lines
// break between words, and inside a word that is wider than a whole line.
// Its size depends on its text and font alone, so a layout never asks it for its height at
// another width; Qt's word-wrapped labels answer for the width of the cell instead of their
// own, which lets a grid row come out too short for them.
class WrappedLabel : public QLabel {
    Q_OBJECT

public:
    WrappedLabel(const QString& text, int wrap_length, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTextOption _wrap_option() const;
    QRect _bounds(int width) const;

    int wrap_length;
    // The room the lines need, and for which text and font: layouts ask for the size often.
    mutable QString measured_text;
    mutable QFont measured_font;
    mutable QSize measured_lines;
};
