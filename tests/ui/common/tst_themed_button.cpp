#include "ui/common/theme.h"
#include "ui/common/themed_button.h"

#include <QApplication>
#include <QImage>
#include <QtTest>

#include <cmath>

Q_DECLARE_METATYPE(QColor)

namespace {

// Relative luminance and contrast ratio as the Web Content Accessibility Guidelines define them.
double luminance(const QColor& color)
{
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
           0.0722 * linear(color.blueF());
}

double contrast(const QColor& one, const QColor& other)
{
    const double a = luminance(one);
    const double b = luminance(other);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace

class TestThemedButton : public QObject {
    Q_OBJECT

private slots:
    // "Working..." on a disabled button stays readable on every fill the card gives its
    // action button, and the fill still looks disabled.
    void disabled_text_is_readable_data()
    {
        QTest::addColumn<QColor>("fill");
        QTest::newRow("install") << theme::button_color();
        QTest::newRow("update") << QColor(0x02, 0x88, 0xd1);
        QTest::newRow("dark red") << QColor(0x8b, 0x00, 0x00);
        QTest::newRow("card") << theme::card_color();
    }
    void disabled_text_is_readable()
    {
        QFETCH(QColor, fill);
        ThemedButton button(QStringLiteral("Working..."));
        button.set_colors(fill, fill);
        button.resize(button.sizeHint() + QSize(40, 0));
        button.setEnabled(false);
        const QImage drawn = button.grab().toImage();
        const QColor background = drawn.pixelColor(4, drawn.height() / 2);
        QVERIFY(fill == theme::card_color() || background != fill);

        // The text's own colour is drawn, antialiased around it, and reads at 4.5:1 at least.
        bool text_drawn = false;
        for (int y = 0; y < drawn.height() && !text_drawn; ++y)
            for (int x = 0; x < drawn.width() && !text_drawn; ++x)
                text_drawn = drawn.pixelColor(x, y) == theme::disabled_button_text_color();
        QVERIFY(text_drawn);
        const double ratio = contrast(theme::disabled_button_text_color(), background);
        QVERIFY2(
            ratio >= 4.5,
            qPrintable(QStringLiteral("%1:1 on %2").arg(ratio, 0, 'f', 2).arg(background.name())));
    }

    // Disabled labels on the card, hovered or not, and on the card area.
    void disabled_labels_are_readable()
    {
        for (const QColor& background :
             {theme::card_color(), QColor(0x3a, 0x3d, 0x40), theme::card_area_color()})
            QVERIFY2(contrast(theme::disabled_text_color(), background) >= 4.5,
                     qPrintable(background.name()));
    }
};

QTEST_MAIN(TestThemedButton)
#include "tst_themed_button.moc"
