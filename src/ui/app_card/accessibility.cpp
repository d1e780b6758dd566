#include "ui/app_card/accessibility.h"

#include "ui/app_card/theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

namespace {

// Button corners are rounded by this much in the launcher's style.
constexpr qreal BUTTON_RADIUS = 6;

// An outline drawn over a button, above whatever the button's style paints, so that showing it
// changes neither the button's look otherwise nor its size.
class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget* button)
        : QWidget(button)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme::focus_color(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), BUTTON_RADIUS,
                                BUTTON_RADIUS);
    }
};

class KeyboardSupport : public QObject {
public:
    explicit KeyboardSupport(QAbstractButton* button)
        : QObject(button)
        , ring(new FocusRing(button))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Not a button any more while it is being destroyed: its events then go by.
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button)
            return QObject::eventFilter(watched, event);
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
                break;
            // A held key clicks once: a repeated Launch would start the program over and over.
            if (!key->isAutoRepeat() && button->isEnabled())
                button->click();
            return true;
        }
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                reason == Qt::ShortcutFocusReason) {
                ring->setGeometry(button->rect());
                ring->show();
                ring->raise();
            }
            break;
        }
        case QEvent::FocusOut:
            ring->hide();
            break;
        case QEvent::Resize:
            ring->setGeometry(button->rect());
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    FocusRing* ring;
};

} // namespace

namespace accessibility {

QString plain_tooltip(const QString& text)
{
    return QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(text.toHtmlEscaped());
}

void support_keyboard(QAbstractButton* button)
{
    button->installEventFilter(new KeyboardSupport(button));
}

} // namespace accessibility
