#include "ui/common/accessibility.h"

#include "ui/common/role_accessible.h"
#include "ui/common/theme.h"
#include "ui/common/themed_button.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QVariant>
#include <QWidget>

namespace {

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

const char SUPPORT_NAME[] = "focus_outline_support";

class OutlineSupport : public QObject {
public:
    OutlineSupport(QWidget* widget, qreal radius)
        : QObject(widget)
        , widget(widget)
        , radius(radius)
    {
        setObjectName(QLatin1String(SUPPORT_NAME));
    }

    // The ring is made the first time it shows: most widgets never get the focus from the
    // keyboard, and each of thousands of cards has four that could.
    void show_ring()
    {
        if (!ring)
            ring = new FocusRing(widget, radius);
        ring->show_over_parent();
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
                show_ring();
            break;
        }
        case QEvent::FocusOut:
            // Another window, a box for one, takes the focus for a while: the outline comes
            // back with it.
            shown_before_leaving =
                static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason && ring &&
                !ring->isHidden();
            if (ring)
                ring->hide();
            break;
        case QEvent::Resize:
            if (ring)
                ring->setGeometry(widget->rect());
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* widget;
    qreal radius;
    FocusRing* ring = nullptr;
    bool shown_before_leaving = false;
};

OutlineSupport* support_of(const QWidget* widget)
{
    return static_cast<OutlineSupport*>(
        widget->findChild<QObject*>(QLatin1String(SUPPORT_NAME), Qt::FindDirectChildrenOnly));
}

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

const char ROLE_PROPERTY[] = "accessible_role";

// Qt asks its factories with the most derived class first, so a widget with a role of its own
// gets it before Qt's own factory gives it its class's.
QAccessibleInterface* interface_with_role(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    const QVariant role = widget->property(ROLE_PROPERTY);
    if (!role.isValid())
        return nullptr;
    return new RoleAccessible(widget, static_cast<QAccessible::Role>(role.toInt()));
}

} // namespace

namespace accessibility {

QString plain_tooltip(const QString& text)
{
    // Qt wraps a rich-text tooltip at a width of its own, which breaks even a short title.
    constexpr qsizetype ONE_LINE_LENGTH = 80;
    const QLatin1String spacing(text.size() <= ONE_LINE_LENGTH ? "pre" : "pre-wrap");
    return QStringLiteral("<p style=\"white-space:%1\">%2</p>").arg(spacing, text.toHtmlEscaped());
}

void set_plain_tooltip(QWidget* widget, const QString& text)
{
    widget->setToolTip(text.isEmpty() ? QString() : plain_tooltip(text));
    widget->setAccessibleDescription(text);
}

void add_focus_outline(QWidget* widget, qreal radius)
{
    widget->installEventFilter(new OutlineSupport(widget, radius));
}

void support_keyboard(QAbstractButton* button)
{
    add_focus_outline(button, ThemedButton::RADIUS);
    button->installEventFilter(new KeyboardSupport(button));
}

void set_role(QWidget* widget, QAccessible::Role role)
{
    static const bool installed = (QAccessible::installFactory(interface_with_role), true);
    Q_UNUSED(installed);
    widget->setProperty(ROLE_PROPERTY, static_cast<int>(role));
}

bool shows_focus_outline(const QWidget* widget)
{
    const FocusRing* ring = ring_of(widget);
    return ring && !ring->isHidden();
}

void give_focus(QWidget* widget, bool outline)
{
    widget->setFocus(Qt::OtherFocusReason);
    if (OutlineSupport* support = support_of(widget); support && outline && widget->hasFocus())
        support->show_ring();
}

} // namespace accessibility
