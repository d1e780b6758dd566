#pragma once

#include "ui/common/themed_button.h"

// The uninstall button's look: a waste bin drawn from shapes in code, so that it is the same on
// every system whatever fonts it has, and sharp at every display scaling. The button keeps its
// text for whoever reads it (accessibility tools, tests), but the text is never measured nor
// drawn. The bin is as large as a symbol of the button's font size; the button takes the height
// its row gives it. While the button is disabled the bin is drawn faded, as a text button greys
// its text.
class BinButton : public ThemedButton {
    Q_OBJECT

public:
    explicit BinButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void draw_label(QPainter& painter, const QRect& area) override;

private:
    // The side of the square that the bin fills, in pixels.
    qreal symbol_side() const;
};
