#pragma once

#include "ui/common/themed_button.h"

// A button whose text is a symbol, such as a colour emoji, that ignores the text colour: while
// the button is disabled the symbol is drawn faded, so that it looks disabled as a text button
// does.
class SymbolButton : public ThemedButton {
    Q_OBJECT

public:
    explicit SymbolButton(const QString& symbol, QWidget* parent = nullptr);

protected:
    void draw_label(QPainter& painter, const QRect& area) override;
};
