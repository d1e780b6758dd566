#pragma once

#include <QColor>
#include <QMargins>
#include <QPushButton>

class QPainter;

// A push button that draws itself in the launcher's look: a fill with rounded corners that
// darkens or reddens under the pointer, an optional one-pixel border, and its text centred in
// the theme's text colour, greyed while disabled. Drawing it here rather than through the style
// keeps every button's colours a plain field of its own, cheap to change on every refresh.
class ThemedButton : public QPushButton {
    Q_OBJECT

public:
    explicit ThemedButton(const QString& text, QWidget* parent = nullptr);

    // An invalid border colour means no border; a transparent fill shows what lies behind.
    void set_colors(const QColor& fill, const QColor& hover, const QColor& border = QColor());
    // Room between the border and the text.
    void set_padding(const QMargins& padding);

    QColor fill_color() const { return fill; }
    QColor hover_color() const { return hover; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr qreal RADIUS = 6;
    // The text area is never lower than this, so that buttons of one row line up.
    static constexpr int MIN_TEXT_HEIGHT = 20;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Draws the text inside `area`.
    virtual void draw_label(QPainter& painter, const QRect& area);

private:
    int border_width() const { return border.isValid() ? 1 : 0; }

    QColor fill;
    QColor hover;
    QColor border;
    QMargins padding{8, 4, 8, 4};
};
