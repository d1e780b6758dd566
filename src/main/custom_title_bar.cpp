#include "main/custom_title_bar.h"

#include "ui/common/accessibility.h"
#include "ui/common/padded_cell.h"
#include "ui/common/theme.h"
#include "ui/common/themed_button.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QWindow>

namespace {

const QColor CLOSE_HOVER(0x8B, 0x00, 0x00);

} // namespace

CustomTitleBar::CustomTitleBar(QWidget* window, std::optional<QPoint>& drag_anchor)
    : QFrame(window)
    , window(window)
    , drag_anchor(drag_anchor)
{
    // A part of the window, not a window (Qt shows every frame as one).
    accessibility::set_role(this, QAccessible::Client);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(1, 1);

    title_label = new QLabel(this);
    title_label->setTextFormat(Qt::PlainText);
    title_label->setText(QStringLiteral("  Brixtane Launcher"));
    title_label->setAccessibleName(title_label->text().trimmed());
    title_label->setFont(theme::pixel_font(font(), 14, true));
    title_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    add_padded(grid, title_label, 0, 1, QMargins(10, 5, 10, 5), Qt::AlignVCenter);

    auto* close = new ThemedButton(QStringLiteral("\u2715"), this);
    close->set_colors(Qt::transparent, CLOSE_HOVER);
    close_button = close;
    close_button->setFixedWidth(40);
    close_button->setAccessibleName(QStringLiteral("Close"));
    close_button->setToolTip(QStringLiteral("Close"));
    accessibility::support_keyboard(close_button);
    add_padded(grid, close_button, 0, 2, QMargins(0, 5, 5, 5), Qt::AlignVCenter);
    connect(close_button, &QPushButton::clicked, window, &QWidget::close);

    title_label->installEventFilter(this);
}

bool CustomTitleBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != title_label)
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A move event reports no single button, so the held ones are read from buttons() instead
        // of button().
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton)
            start_move(mouse);
        else if (event->type() == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton))
            do_move(mouse);
        else if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton)
            stop_move(mouse);
        // These events stop here, for the other mouse buttons too, so the label itself doesn't see
        // them.
        return true;
    }
    default:
        return QFrame::eventFilter(watched, event);
    }
}

void CustomTitleBar::start_move(QMouseEvent* event)
{
    // The system's own move gives what users know from every other window: Snap, the move
    // between screens of different scaling. Where there is none (an X server without a window
    // manager), the window follows the pointer itself.
    if (QWindow* native = window->windowHandle(); native && native->startSystemMove())
        return;
    drag_anchor = event->position().toPoint();
}

void CustomTitleBar::do_move(QMouseEvent* event)
{
    if (!drag_anchor)
        return;
    // The pointer's place on the label is worked out from its screen position and the window's
    // own record of where it stands, which a move updates at once; the position in the event is
    // relative to where the platform last reported the window, which may lag behind a move.
    const QPoint label_origin = window->geometry().topLeft() + title_label->mapTo(window, QPoint());
    const QPoint pointer = event->globalPosition().toPoint() - label_origin;
    window->move(window->pos() + pointer - *drag_anchor);
}

void CustomTitleBar::stop_move(QMouseEvent*)
{
    drag_anchor.reset();
}
