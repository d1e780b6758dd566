#pragma once

#include <QLabel>
#include <QStringList>

// A plain-text label that shows its text on one line while it fits `wrap_width` pixels and
// otherwise breaks it between words onto further lines, eliding with "…" a word that is wider
// than a whole line; the tooltip then shows the whole text. Like the description, its size
// depends on its text, font and wrap width alone, so it is known before any layout runs.
class TitleLabel : public QLabel {
    Q_OBJECT

public:
    static constexpr int NO_LIMIT = 0;

    explicit TitleLabel(const QString& text, QWidget* parent = nullptr);

    // The widest the text may be drawn; NO_LIMIT keeps it on one line.
    void set_wrap_width(int width);
    int wrap_width() const { return limit; }
    // The width of the text on one line.
    int natural_width() const;
    // The lines as drawn: one line when the text fits.
    QStringList lines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _wraps() const;

    int limit = NO_LIMIT;
};
