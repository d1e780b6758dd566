/*
 * Draws vertical scroll bars, progress bars and push buttons in flat theme colours and leaves
 * everything else to Fusion through QProxyStyle. Widgets first ask for sizes and rectangles, then
 * have the painting done inside them, so both halves share the constants below and must change
 * together. A case that a method does not handle falls through to the base class. The style keeps
 * no state of its own; install() puts it in place for the program and colours one window.
 */
#include "ui/common/launcher_style.h"

#include "ui/common/theme.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>
#include <QToolTip>
#include <QWidget>

namespace {

constexpr int SCROLL_BAR_WIDTH = 12;
// Room around the scroll bar's handle, on every side.
constexpr int SCROLL_BAR_MARGIN = 2;
constexpr int SCROLL_HANDLE_MIN_LENGTH = 30;
// The handle is 12 - 2 * 2 = 8 pixels wide, so a radius of 4 makes its ends half circles.
constexpr qreal SCROLL_HANDLE_RADIUS = 4;
constexpr qreal PROGRESS_RADIUS = 4;
constexpr qreal BOX_BUTTON_RADIUS = 6;
constexpr QMargins BOX_BUTTON_PADDING(16, 4, 16, 4);
constexpr int BOX_BUTTON_MIN_TEXT_WIDTH = 60;

// Null for a horizontal bar, a missing option or an option of another type; callers then fall back
// to Fusion.
const QStyleOptionSlider* vertical_scroll_bar(const QStyleOption* option)
{
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    return slider && slider->orientation == Qt::Vertical ? slider : nullptr;
}

void fill_rounded(QPainter* painter, const QRectF& area, qreal radius, const QColor& color)
{
    // The painter belongs to the caller, so its pen, brush and hints are put back afterwards.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawRoundedRect(area, radius, radius);
    painter->restore();
}

} // namespace

LauncherStyle::LauncherStyle()
    : QProxyStyle(QStringLiteral("Fusion"))
{
}

int LauncherStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                               const QWidget* widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        if (vertical_scroll_bar(option))
            return SCROLL_BAR_WIDTH;
        break;
    case PM_ScrollBarSliderMin:
        if (vertical_scroll_bar(option))
            return SCROLL_HANDLE_MIN_LENGTH;
        break;
    case PM_ScrollView_ScrollBarSpacing:
        // The scroll bar stands right beside the scrolled area.
        return 0;
    default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int LauncherStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* data) const
{
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, data);
}

QRect LauncherStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                    SubControl sub_control, const QWidget* widget) const
{
    // Hit testing and painting both ask here, so the handle is grabbed exactly where it is drawn.
    const QStyleOptionSlider* bar = control == CC_ScrollBar ? vertical_scroll_bar(option) : nullptr;
    if (!bar)
        return QProxyStyle::subControlRect(control, option, sub_control, widget);

    // No arrow buttons: the handle runs the whole length inside the margin.
    const QRect groove = bar->rect.adjusted(SCROLL_BAR_MARGIN, SCROLL_BAR_MARGIN,
                                            -SCROLL_BAR_MARGIN, -SCROLL_BAR_MARGIN);
    const int length = groove.height();
    int handle = length;
    // The handle takes the share of the groove that a page takes of the whole content. With a
    // groove of 196, a range of 0 to 800 and a page of 200 it is 200 * 196 / 1000 = 39 pixels;
    // with nothing to scroll it fills the groove. The 64-bit arithmetic keeps large ranges from
    // overflowing.
    if (bar->maximum != bar->minimum) {
        const qint64 range = qint64(bar->maximum) - bar->minimum;
        handle = int(qint64(bar->pageStep) * length / (range + bar->pageStep));
        if (handle < SCROLL_HANDLE_MIN_LENGTH || range > INT_MAX / 2)
            handle = SCROLL_HANDLE_MIN_LENGTH;
        // Applied after the minimum, so that in a groove shorter than 30 pixels the handle does
        // not stick out.
        handle = std::min(handle, length);
    }
    // Only the length the handle leaves free is travelled: 196 - 39 = 157 pixels in the example
    // above, so at the maximum the handle ends exactly at the groove's end.
    const int top =
        groove.top() + sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                               length - handle, bar->upsideDown);
    const QRect slider(groove.left(), top, groove.width(), handle);
    switch (sub_control) {
    case SC_ScrollBarSlider:
        return slider;
    case SC_ScrollBarGroove:
        return groove;
    // The two page areas and the handle cover the groove without gap or overlap. QRect::bottom()
    // is the last row inside, hence the + 1 where the lower area starts.
    case SC_ScrollBarSubPage:
        return QRect(groove.left(), groove.top(), groove.width(), slider.top() - groove.top());
    case SC_ScrollBarAddPage:
        return QRect(groove.left(), slider.bottom() + 1, groove.width(),
                     groove.bottom() - slider.bottom());
    // Both arrow areas have no height, so no click can land on them.
    case SC_ScrollBarSubLine:
        return QRect(groove.left(), groove.top(), groove.width(), 0);
    case SC_ScrollBarAddLine:
        return QRect(groove.left(), groove.bottom() + 1, groove.width(), 0);
    default:
        return QRect();
    }
}

QRect LauncherStyle::subElementRect(SubElement element, const QStyleOption* option,
                                    const QWidget* widget) const
{
    switch (element) {
    // All three parts get the full rectangle, so drawControl() measures progress against the same
    // width as the track.
    case SE_ProgressBarGroove:
    case SE_ProgressBarContents:
    case SE_ProgressBarLabel:
        return option->rect;
    default:
        return QProxyStyle::subElementRect(element, option, widget);
    }
}

QSize LauncherStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                      const QSize& size, const QWidget* widget) const
{
    // The minimum applies to the text before the padding is added: contents of 40 by 16 become 60
    // + 32 = 92 by 16 + 8 = 24.
    if (type == CT_PushButton)
        return QSize(std::max(size.width(), BOX_BUTTON_MIN_TEXT_WIDTH) + BOX_BUTTON_PADDING.left() +
                         BOX_BUTTON_PADDING.right(),
                     size.height() + BOX_BUTTON_PADDING.top() + BOX_BUTTON_PADDING.bottom());
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

void LauncherStyle::drawControl(ControlElement element, const QStyleOption* option,
                                QPainter* painter, const QWidget* widget) const
{
    switch (element) {
    case CE_PushButton:
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            // A disabled button keeps its normal fill under the pointer.
            const bool hovered =
                (button->state & State_Enabled) && (button->state & State_MouseOver);
            fill_rounded(painter, QRectF(button->rect), BOX_BUTTON_RADIUS,
                         hovered ? theme::button_hover_color() : theme::button_color());
            // A copy, since the caller's option is const; removing the padding that
            // sizeFromContents() added leaves the text its own area.
            QStyleOptionButton label = *button;
            label.rect = button->rect.marginsRemoved(BOX_BUTTON_PADDING);
            proxy()->drawControl(CE_PushButtonLabel, &label, painter, widget);
            if (button->state & State_HasFocus) {
                QStyleOptionFocusRect focus;
                focus.QStyleOption::operator=(*button);
                focus.rect = label.rect;
                // The launcher's palette has Highlight equal to the button's fill, against which
                // the mark would be lost. Only this local copy of the palette changes.
                focus.palette.setColor(QPalette::Highlight, theme::focus_mark_color());
                proxy()->drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
            }
            return;
        }
        break;
    case CE_ProgressBarGroove:
        fill_rounded(painter, QRectF(option->rect), PROGRESS_RADIUS, theme::progress_track_color());
        return;
    case CE_ProgressBarContents:
        if (const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option)) {
            // Progress 50 of 0 to 200 on a bar 300 wide fills 75 pixels. At the minimum, or when
            // both bounds are equal, nothing is filled and the track alone shows.
            const int width = sliderPositionFromValue(bar->minimum, bar->maximum, bar->progress,
                                                      bar->rect.width());
            if (bar->maximum > bar->minimum && width > 0)
                fill_rounded(painter,
                             QRectF(bar->rect.x(), bar->rect.y(), width, bar->rect.height()),
                             PROGRESS_RADIUS, theme::button_color());
            return;
        }
        break;
    // Returning here keeps Fusion from writing the percentage over the bar.
    case CE_ProgressBarLabel:
        return;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void LauncherStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                       QPainter* painter, const QWidget* widget) const
{
    if (control == CC_ScrollBar && vertical_scroll_bar(option)) {
        // Only the handle shows; it lights up while the pointer is over it, not while dragged.
        const bool hovered = (option->activeSubControls & SC_ScrollBarSlider) &&
                             (option->state & State_MouseOver) && !(option->state & State_Sunken);
        // Asked through proxy(), so a style wrapped around this one can still move the handle.
        const QRect handle = proxy()->subControlRect(control, option, SC_ScrollBarSlider, widget);
        fill_rounded(painter, QRectF(handle), SCROLL_HANDLE_RADIUS,
                     hovered ? theme::button_color() : theme::progress_track_color());
        return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

// May be called for several windows: the font gets the same fixed size again, and the style is
// created only when the program does not have it yet. QApplication takes ownership of the style.
void LauncherStyle::install(QWidget* window)
{
    // Like the appearance, the base size and the style hold for the whole program: its message
    // boxes are windows of their own.
    QApplication::setFont(theme::pixel_font(QApplication::font(), 13));
    if (!qobject_cast<LauncherStyle*>(QApplication::style()))
        QApplication::setStyle(new LauncherStyle);
    window->setPalette(theme::palette());
    // Tooltips are windows of their own too, light yellow by default.
    QPalette tips = QToolTip::palette();
    // Starting from the current tooltip palette leaves its other roles as they are.
    tips.setColor(QPalette::ToolTipBase, theme::card_color());
    tips.setColor(QPalette::ToolTipText, theme::text_color());
    QToolTip::setPalette(tips);
}
