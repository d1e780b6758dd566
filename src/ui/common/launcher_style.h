#pragma once

#include <QProxyStyle>

// The launcher's look for the widgets it does not draw itself: the vertical scroll bar, the
// progress bar and the buttons of message boxes. It stands on Fusion on every system, because
// native styles such as Windows' ignore the palette's button colours.
class LauncherStyle : public QProxyStyle {
    Q_OBJECT

public:
    LauncherStyle();

    // Gives a window the palette of the launcher, and the program its base font size and this
    // style. No style sheet: one on the window would have every widget in it drawn, sized and
    // given a palette of its own through style-sheet rules, which costs more than the rest of a
    // card together.
    static void install(QWidget* window);

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr, QStyleHintReturn* data = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl sub_control, const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
};
