#include "ui/common/accessibility.h"

#include "ui/common/theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

namespace {

// Button corners are rounded by this much in the launcher's style.
constexpr qreal BUTTON_RADIUS = 6;

const char RING_NAME[] = "focus_outline";

// An outline drawn over a widget, above whatever the widget's style paints, so that showing it
// changes neither the widget's look otherwise nor its size.
class FocusRing : public QWidget {
public:
    FocusRing(QWidget* widget, qreal radius)
        : QWidget(widget)
        , radius(radius)
    {
        setObjectName(QLatin1String(RING_NAME));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    void show_over_parent()
    {
        setGeometry(parentWidget()->rect());
        show();
        raise();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme::focus_color(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    }

private:
    qreal radius;
};

FocusRing* ring_of(const QWidget* widget)
{
    return static_cast<FocusRing*>(
        widget->findChild<QWidget*>(QLatin1String(RING_NAME), Qt::FindDirectChildrenOnly));
}

class OutlineSupport : public QObject {
public:
    OutlineSupport(QWidget* widget, qreal radius)
        : QObject(widget)
        , ring(new FocusRing(widget, radius))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                reason == Qt::ShortcutFocusReason ||
                (reason == Qt::ActiveWindowFocusReason && shown_before_leaving))
                ring->show_over_parent();
            break;
        }
        case QEvent::FocusOut:
            // Another window, a box for one, takes the focus for a while: the outline comes
            // back with it.
            shown_before_leaving =
                static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason &&
                !ring->isHidden();
            ring->hide();
            break;
        case QEvent::Resize:
            ring->setGeometry(ring->parentWidget()->rect());
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    FocusRing* ring;
    bool shown_before_leaving = false;
};

class KeyboardSupport : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Not a button any more while it is being destroyed: its events then go by.
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return QObject::eventFilter(watched, event);
        // A held key clicks once: a repeated Launch would start the program over and over.
        if (!key->isAutoRepeat() && button->isEnabled())
            button->click();
        return true;
    }
};

} // namespace

namespace accessibility {

QString plain_tooltip(const QString& text)
{
    return QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(text.toHtmlEscaped());
}

void add_focus_outline(QWidget* widget, qreal radius)
{
    widget->installEventFilter(new OutlineSupport(widget, radius));
}

void support_keyboard(QAbstractButton* button)
{
    add_focus_outline(button, BUTTON_RADIUS);
    button->installEventFilter(new KeyboardSupport(button));
}

bool shows_focus_outline(const QWidget* widget)
{
    const FocusRing* ring = ring_of(widget);
    return ring && !ring->isHidden();
}

void give_focus(QWidget* widget, bool outline)
{
    widget->setFocus(Qt::OtherFocusReason);
    if (FocusRing* ring = ring_of(widget); ring && outline && widget->hasFocus())
        ring->show_over_parent();
}

} // namespace accessibility
