#pragma once

#include <QPushButton>

// A push button whose text is a symbol, such as a colour emoji, that ignores the text colour:
// while the button is disabled the symbol is drawn faded, so that it looks disabled as a text
// button does. Everything else is drawn as the style sheet says.
class SymbolButton : public QPushButton {
    Q_OBJECT

public:
    explicit SymbolButton(const QString& symbol, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
