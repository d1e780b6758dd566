#include "ui/app_card/app_card.h"

#include "app_manager/app_status.h"
#include "catalogue/catalogue_rules.h"
#include "core/log.h"
#include "image/icon_decoding.h"
#include "ui/app_card/bin_button.h"
#include "ui/app_card/card_host.h"
#include "ui/app_card/title_label.h"
#include "ui/app_card/wrapped_label.h"
#include "ui/common/accessibility.h"
#include "ui/common/padded_cell.h"
#include "ui/common/press_guard.h"
#include "ui/common/theme.h"
#include "ui/common/themed_button.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>

namespace {

constexpr int ICON_SIZE = icon_decoding::ICON_SIZE;
constexpr int DESCRIPTION_WRAP = 250;
constexpr int CARD_RADIUS = 10;
constexpr QMargins TOP_FRAME_SPACING(15, 10, 15, 10);
// What the title's row holds beside the title: its spacing and the icon with the 15 to its
// right that _build_top_frame gives it.
constexpr int ICON_SPACING_RIGHT = 15;
constexpr int TITLE_ROW_EXTRA =
    TOP_FRAME_SPACING.left() + ICON_SIZE + ICON_SPACING_RIGHT + TOP_FRAME_SPACING.right();

const QColor NOT_INSTALLED_TEXT(0xB3, 0xB3, 0xB3); // gray70
const QColor INSTALLED_TEXT(0x32, 0xCD, 0x32);
const QColor UPDATE_AVAILABLE_TEXT(0xFF, 0xA5, 0x00);   // orange
const QColor UPDATE_RECOMMENDED_TEXT(0x64, 0x95, 0xED); // cornflowerblue
const QColor UPDATE_FILL(0x02, 0x88, 0xD1);
const QColor DANGER_HOVER(0x8B, 0x00, 0x00);
const QColor SEPARATOR_COLOR(0x40, 0x40, 0x40); // gray25
// As far above the hover colour as gray25 is above the card's, so the line stays visible.
const QColor SEPARATOR_HOVER_COLOR(0x4c, 0x4f, 0x52);
const QColor UNINSTALL_BORDER(0x66, 0x66, 0x66); // gray40
constexpr int PROGRESS_BAR_HEIGHT = 8;

QLabel* plain_label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

// The vertical scroll bar of the scrolling area `widget` sits in, if any.
QScrollBar* enclosing_scroll_bar(const QWidget* widget)
{
    for (QWidget* ancestor = widget->parentWidget(); ancestor; ancestor = ancestor->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(ancestor))
            return area->verticalScrollBar();
    return nullptr;
}

} // namespace

AppCard::AppCard(QWidget* parent, CardHost& host, const AppInfo& app_info,
                 const AppManager& app_manager, const DecodedIcon& decoded_icon,
                 const CatalogueRules& rules)
    : QFrame(parent)
    , app_info(app_info)
    , app_manager(app_manager)
    , original_color(theme::card_color())
    , hover_color(QColor(0x3a, 0x3d, 0x40))
    , catalogue_rules(rules)
    , host(host)
    , operations(app_info, app_manager, host.busy_applications())
    , background(original_color)
{
    setObjectName(QStringLiteral("app_card"));
    // A group named by its title, its status line as description; its parts are inside.
    accessibility::set_role(this, QAccessible::Grouping);
    setAccessibleName(app_info.title);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(1, 1);

    QWidget* top_frame = _build_top_frame(decoded_icon);
    add_padded(grid, top_frame, 0, 0, TOP_FRAME_SPACING, Qt::AlignVCenter);
    top_cell = grid->itemAtPosition(0, 0);
    _build_lower_rows(grid);

    _watch_parts(top_frame);
    _prepare_buttons();
    _follow_operations();
    update_ui();
}

QWidget* AppCard::_build_top_frame(const DecodedIcon& decoded_icon)
{
    auto* top_frame = new QWidget(this);
    auto* grid = new QGridLayout(top_frame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(1, 1);

    icon = decoded_icon.image;
    icon_label = plain_label(QString(), top_frame);
    icon_label->setFixedSize(ICON_SIZE, ICON_SIZE);
    icon_label->setAlignment(Qt::AlignCenter);
    if (icon) {
        icon_label->setPixmap(QPixmap::fromImage(*icon));
    } else {
        log_line(QStringLiteral("Error loading icon for %1: %2")
                     .arg(app_info.title, quoted_detail(decoded_icon.failure)));
        icon_label->setText(QStringLiteral("Icon"));
    }
    add_padded(grid, icon_label, 0, 0, QMargins(0, 0, 15, 0), Qt::AlignCenter);

    title_label = new TitleLabel(app_info.title, top_frame);
    title_label->setFont(theme::pixel_font(font(), 18, true));
    add_padded(grid, title_label, 0, 1, QMargins(), Qt::AlignLeft | Qt::AlignVCenter);
    return top_frame;
}

int AppCard::natural_width() const
{
    // Every row but the title's has one width whatever the title does.
    auto* grid = static_cast<QGridLayout*>(layout());
    int width = TITLE_ROW_EXTRA + title_label->natural_width();
    for (int index = 0; index < grid->count(); ++index)
        if (QLayoutItem* item = grid->itemAt(index); item != top_cell)
            width = std::max(width, item->sizeHint().width());
    return width;
}

void AppCard::set_width_limit(int width)
{
    title_label->set_wrap_width(width == NO_WIDTH_LIMIT ? TitleLabel::NO_LIMIT
                                                        : std::max(1, width - TITLE_ROW_EXTRA));
}

void AppCard::_build_button_frame()
{
    button_frame = new QWidget(this);
    auto* grid = new QGridLayout(button_frame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(0, 1);

    action_button = new ThemedButton(QStringLiteral("..."), button_frame);
    action_button->setEnabled(false);
    launch_button = new ThemedButton(QStringLiteral("Launch"), button_frame);
    launch_button->setEnabled(false);

    // The first column holds the action button and the Launch button side by side, each with
    // its own spacing; a hidden one gives its share to the other.
    auto* first_column = new QHBoxLayout;
    first_column->setContentsMargins(5, 0, 5, 0);
    first_column->setSpacing(10);
    first_column->addWidget(action_button, 1);
    first_column->addWidget(launch_button, 1);
    grid->addLayout(first_column, 0, 0);

    uninstall_button = new BinButton(QStringLiteral("\U0001F5D1\uFE0F"), button_frame);
    uninstall_button->setFont(theme::pixel_font(font(), 20));
    uninstall_button->setFixedWidth(40);
    // The symbol alone says nothing to a screen reader or to a user unsure what it does.
    const QString uninstall_name = QStringLiteral("Uninstall %1").arg(app_info.title);
    uninstall_button->setAccessibleName(uninstall_name);
    accessibility::set_plain_tooltip(uninstall_button, uninstall_name);
    uninstall_button->set_colors(Qt::transparent, DANGER_HOVER, UNINSTALL_BORDER);
    uninstall_button->set_padding(QMargins());
    add_padded(grid, uninstall_button, 0, 1, QMargins(5, 0, 5, 0));
}

// Everything below the icon and title, one row each.
void AppCard::_build_lower_rows(QGridLayout* grid)
{
    description_label = new WrappedLabel(app_info.description, DESCRIPTION_WRAP, this);
    add_padded(grid, description_label, 1, 0, QMargins(15, 5, 15, 5), Qt::AlignLeft | Qt::AlignTop);

    status_label = plain_label(QStringLiteral("Checking..."), this);
    status_label->setFont(theme::pixel_font(font(), 12));
    add_padded(grid, status_label, 2, 0, QMargins(15, 5, 15, 10), Qt::AlignLeft | Qt::AlignBottom);

    separator = new QFrame(this);
    separator->setFixedHeight(1);
    accessibility::set_role(separator, QAccessible::Separator);
    separator->setAutoFillBackground(true);
    _set_separator_color(SEPARATOR_COLOR);
    add_padded(grid, separator, 3, 0, QMargins(15, 0, 15, 0), Qt::AlignVCenter);

    _build_button_frame();
    add_padded(grid, button_frame, 4, 0, QMargins(10, 10, 10, 10), Qt::AlignVCenter);

    _build_progress_bar();
    add_padded(grid, progress_bar, 5, 0, QMargins(10, 0, 10, 10), Qt::AlignVCenter);
    progress_bar->hide();
}

void AppCard::_build_progress_bar()
{
    progress_bar = new QProgressBar(this);
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    progress_bar->setTextVisible(false);
    progress_bar->setAccessibleName(QStringLiteral("Installing %1").arg(app_info.title));
    progress_bar->setFixedHeight(PROGRESS_BAR_HEIGHT);
    QSizePolicy bar_policy = progress_bar->sizePolicy();
    bar_policy.setRetainSizeWhenHidden(true);
    progress_bar->setSizePolicy(bar_policy);
}

// The card keeps its hover colour while the pointer is over any of its parts.
void AppCard::_watch_parts(QWidget* top_frame)
{
    const QList<QWidget*> parts = {
        this,      top_frame,    icon_label,    title_label,   description_label, status_label,
        separator, button_frame, action_button, launch_button, uninstall_button,  progress_bar};
    for (QWidget* part : parts)
        part->installEventFilter(this);
}

void AppCard::_prepare_buttons()
{
    for (QPushButton* button : {action_button, launch_button, uninstall_button})
        accessibility::support_keyboard(button);
    // Installed last, so that they see a press before the keyboard support clicks.
    PressGuard::guard(action_button);
    PressGuard::guard(launch_button, PressGuard::Repeats::ignored);
    PressGuard::guard(uninstall_button);
    // Tab passes the card by; it takes the focus only while its buttons cannot.
    setFocusPolicy(Qt::NoFocus);
    accessibility::add_focus_outline(this, CARD_RADIUS);
    connect(action_button, &QPushButton::clicked, this, &AppCard::install);
    connect(launch_button, &QPushButton::clicked, this, &AppCard::launch);
    connect(uninstall_button, &QPushButton::clicked, this, &AppCard::uninstall);
}

void AppCard::_follow_operations()
{
    connect(&operations, &AppOperations::install_started, this, &AppCard::_show_working);
    connect(&operations, &AppOperations::progress_changed, progress_bar, &QProgressBar::setValue);
    connect(&operations, &AppOperations::ended, this, [this] { host.operation_ended(); });
    connect(&operations, &AppOperations::refresh_all_wanted, this,
            [this] { host.refresh_all_cards(); });
    connect(&operations, &AppOperations::refresh_wanted, this, &AppCard::update_ui);
    connect(&operations, &AppOperations::error_to_show, this, &AppCard::_show_error);
}

void AppCard::_set_status_text(const QString& text)
{
    status_label->setText(text);
    setAccessibleDescription(text);
}

void AppCard::_set_status(const QString& text, const QColor& color)
{
    _set_status_text(text);
    if (status_label->palette().color(QPalette::WindowText) == color)
        return;
    QPalette palette = status_label->palette();
    palette.setColor(QPalette::WindowText, color);
    status_label->setPalette(palette);
}

void AppCard::update_ui()
{
    // An install keeps its working display until its own worker has ended.
    if (operations.install_running())
        return;

    // Hiding or disabling the focused button would send the focus on to another card.
    QPushButton* focused = _focused_button();
    _hold_focus();

    const AppStatus status = app_manager.get_app_status(app_info);
    const QString remote =
        catalogue_rules.shown_version(app_info.latest_version.value_or(QStringLiteral("N/A")));
    const QString local = catalogue_rules.shown_version(status.local_version.value_or(QString()));

    // Each button is shown or hidden once: a button shown again would wait for presses anew.
    bool launch_shown = false;
    bool action_shown = true;
    progress_bar->hide();
    QColor action_fill = theme::button_color();
    QColor action_hover = theme::button_hover_color();

    if (status.status == QLatin1String(STATUS_NOT_INSTALLED)) {
        _set_status(QStringLiteral("Not Installed. Latest: v%1").arg(remote), NOT_INSTALLED_TEXT);
        _set_action_text(QStringLiteral("Install"));
        action_button->setEnabled(true);
        action_hover = DANGER_HOVER;
        uninstall_button->setEnabled(false);
    } else if (status.status == QLatin1String(STATUS_INSTALLED)) {
        _set_status(QStringLiteral("Installed: v%1").arg(local), INSTALLED_TEXT);
        action_shown = false;
        launch_shown = true;
        launch_button->setEnabled(true);
        uninstall_button->setEnabled(true);
    } else {
        const bool available = status.status == QLatin1String(STATUS_UPDATE_AVAILABLE);
        if (available)
            _set_status(QStringLiteral("Update Available! v%1 -> v%2").arg(local, remote),
                        UPDATE_AVAILABLE_TEXT);
        else
            _set_status(QStringLiteral("Installed (Version Unknown). Latest: v%1").arg(remote),
                        UPDATE_RECOMMENDED_TEXT);
        _set_action_text(QStringLiteral("Update"));
        action_button->setEnabled(true);
        action_fill = UPDATE_FILL;
        action_hover = DANGER_HOVER;
        launch_shown = true;
        launch_button->setEnabled(true);
        uninstall_button->setEnabled(true);
    }
    action_button->setVisible(action_shown);
    launch_button->setVisible(launch_shown);
    action_button->set_colors(action_fill, action_hover);
    _return_focus(focused);
}

// Install and Update start the same action, but a press meant for the one is not meant for
// the other.
void AppCard::_set_action_text(const QString& text)
{
    if (action_button->text() == text)
        return;
    action_button->setText(text);
    PressGuard::of(action_button)->renew();
}

void AppCard::_set_separator_color(const QColor& color)
{
    QPalette line = separator->palette();
    line.setColor(QPalette::Window, color);
    separator->setPalette(line);
}

void AppCard::on_enter(QEvent*)
{
    background = hover_color;
    _set_separator_color(SEPARATOR_HOVER_COLOR);
    update();
}

void AppCard::on_leave(QEvent*)
{
    background = original_color;
    _set_separator_color(SEPARATOR_COLOR);
    update();
}

bool AppCard::eventFilter(QObject* watched, QEvent* event)
{
    // Moving from the card onto one of its parts, or between parts, is no leave: Qt marks the
    // card as under the mouse until the pointer has left all of it.
    if (event->type() == QEvent::Enter) {
        on_enter(event);
    } else if (event->type() == QEvent::Leave && !underMouse()) {
        on_leave(event);
    } else if (event->type() == QEvent::Wheel) {
        // Qt passes a turn of the wheel up to the card area only when it comes from the
        // system; this way every wheel event over the card scrolls, as the area would.
        if (QScrollBar* bar = enclosing_scroll_bar(this)) {
            QCoreApplication::sendEvent(bar, event);
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            emit focused_from_keyboard();
    }
    return QFrame::eventFilter(watched, event);
}

void AppCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(rect()), CARD_RADIUS, CARD_RADIUS);
}

void AppCard::focusInEvent(QFocusEvent* event)
{
    QFrame::focusInEvent(event);
    // Back from an error box, or from another window: the buttons take the focus again if
    // they can. The card's own holding of the focus is not given back here.
    if (event->reason() == Qt::ActiveWindowFocusReason)
        _return_focus();
}

QPushButton* AppCard::_focused_button() const
{
    for (QPushButton* button : {action_button, launch_button, uninstall_button})
        if (button->hasFocus())
            return button;
    return nullptr;
}

// Qt moves the focus of a button that is disabled or hidden to the next one in the Tab order,
// which is another card's, and scrolls to it; the card keeps it meanwhile.
void AppCard::_hold_focus()
{
    QPushButton* focused = _focused_button();
    if (!focused)
        return;
    focus_outline = accessibility::shows_focus_outline(focused);
    accessibility::give_focus(this, focus_outline);
}

// Only while the card itself has the focus: the user may have moved it elsewhere since.
void AppCard::_return_focus(QPushButton* preferred)
{
    if (!hasFocus() || operations.install_running())
        return;
    const auto usable = [](const QPushButton* button) {
        return button && !button->isHidden() && button->isEnabled();
    };
    QPushButton* target = usable(preferred) ? preferred : nullptr;
    for (QPushButton* button : {action_button, launch_button, uninstall_button})
        if (!target && usable(button))
            target = button;
    if (target)
        accessibility::give_focus(target, focus_outline);
}

void AppCard::install()
{
    operations.install();
}

void AppCard::launch()
{
    operations.launch();
}

void AppCard::uninstall()
{
    operations.uninstall([this] {
        const bool confirmed = host.message_boxes().ask_yes_no(
            window(), QStringLiteral("Confirm Uninstall"),
            QStringLiteral("Are you sure you want to uninstall %1?").arg(app_info.title));
        _activate_after_box();
        return confirmed;
    });
}

void AppCard::_show_working()
{
    _hold_focus();
    action_button->setEnabled(false);
    action_button->setText(QStringLiteral("Working..."));
    uninstall_button->setEnabled(false);
    launch_button->setEnabled(false);
    _set_status_text(QStringLiteral("Preparing to install..."));
    progress_bar->show();
    progress_bar->setValue(0);
}

void AppCard::_show_error(const QString& title, const QString& text)
{
    host.message_boxes().show_error(window(), title, text);
    _activate_after_box();
}

// Not every platform makes the window active again once its box has closed; without that the
// focus that the card kept would be nowhere.
void AppCard::_activate_after_box()
{
    const QWidget* kept = window()->focusWidget();
    if (kept && (kept == this || isAncestorOf(kept)))
        window()->activateWindow();
}
