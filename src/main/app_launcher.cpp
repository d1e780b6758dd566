#include "main/app_launcher.h"

#include "core/display_text.h"
#include "core/launcher_error.h"
#include "core/log.h"
#include "image/icon_decoding.h"
#include "image/icon_loading.h"
#include "image/icon_rules.h"
#include "main/custom_title_bar.h"
#include "main/resource_path.h"
#include "net/http_client.h"
#include "platform/process_tree.h"
#include "ui/app_card/app_card.h"
#include "ui/app_card/card_grid_navigation.h"
#include "ui/common/accessibility.h"
#include "ui/common/launcher_style.h"
#include "ui/common/rounded_panel.h"
#include "ui/common/theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QIcon>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <iterator>

namespace {

constexpr QSize WINDOW_SIZE(1100, 700);
constexpr int COLUMNS = 3;
constexpr int CARD_SPACING_X = 10;
constexpr int CARD_SPACING_Y = 15;
constexpr qreal CARD_AREA_RADIUS = 8;
// Closing the start-up connections ends each one's TLS session in turn, so it is left until the
// window has been shown and painted.
constexpr std::chrono::milliseconds START_UP_CONNECTIONS_KEPT{1000};

// The one width to which the columns wider than it shrink so that all of them add up to
// `available`.
int shared_limit(const int (&natural)[COLUMNS], int available)
{
    int sorted[COLUMNS];
    std::copy(std::begin(natural), std::end(natural), std::begin(sorted));
    std::sort(std::begin(sorted), std::end(sorted));
    int left = available;
    for (int column = 0; column < COLUMNS; ++column) {
        const int share = left / (COLUMNS - column);
        if (sorted[column] > share)
            return std::max(1, share);
        left -= sorted[column];
    }
    return std::max(1, left);
}

// The window's size on `screen`: its own, or the screen's free area where that is smaller (a
// laptop screen at a large scale factor), so that no part of it lies off the screen.
QSize fitted_size(const QScreen* screen)
{
    return screen ? WINDOW_SIZE.boundedTo(screen->availableGeometry().size()) : WINDOW_SIZE;
}

} // namespace

AppLauncher::AppLauncher(LauncherSettings launcher_settings,
                         std::shared_ptr<MessageBoxes> message_boxes, QWidget* parent)
    // Frameless, with the system menu and the minimise box all the same: on Windows the
    // taskbar button then minimises and restores the window, and Win+Down and Alt+Space work.
    // The system draws neither, as it draws no caption; the size is fixed, so the menu offers
    // no Size.
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
    , settings(std::move(launcher_settings))
    , boxes(std::move(message_boxes))
{
    setWindowTitle(QStringLiteral("Brixtane Launcher"));
    accessibility::set_role(this, QAccessible::Window);
    setFixedSize(WINDOW_SIZE);
    _fit_screen(screen());
    setWindowIcon(QIcon(resource_path(QStringLiteral("icon.ico"))));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(1, 1);

    LauncherStyle::install(this);

    title_bar = new CustomTitleBar(this, drag_anchor);
    grid->addWidget(title_bar, 0, 0);

    app_manager = std::make_unique<AppManager>(settings);

    // One client for the catalogue and the icons: the catalogue's connection serves icons too.
    start_up_client = std::make_unique<HttpClient>(settings.extra_ca_certificates);
    std::optional<Catalogue> catalogue = fetch_remote_config();
    if (!catalogue) {
        failed = true;
        return;
    }
    remote_apps_config = std::move(*catalogue);

    create_widgets();
    populate_apps();
    // The window itself holds the focus at start, so that no key acts before the user has
    // moved the focus, and no button looks focused without showing it. It is no Tab stop.
    setFocusPolicy(Qt::ClickFocus);
    setFocus(Qt::OtherFocusReason);
    QTimer::singleShot(START_UP_CONNECTIONS_KEPT, this, [this] { start_up_client.reset(); });
}

AppLauncher::~AppLauncher() = default;

void AppLauncher::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ProcessTree::set_prompt_owner(winId());
    if (!watching_screen) {
        watching_screen = true;
        connect(windowHandle(), &QWindow::screenChanged, this, &AppLauncher::_fit_screen);
    }
}

// A window that does not fit the free area of its screen shrinks to it and is centred there;
// back on a screen with room, it takes its own size again, inside that screen's free area.
void AppLauncher::_fit_screen(const QScreen* screen)
{
    const QSize size = fitted_size(screen);
    if (!screen || size == this->size())
        return;
    setFixedSize(size);
    const QRect area = screen->availableGeometry();
    QRect placed(pos(), size);
    if (size != WINDOW_SIZE)
        placed.moveCenter(area.center());
    else
        placed.moveTopLeft(
            QPoint(std::clamp(placed.x(), area.left(), area.right() - size.width() + 1),
                   std::clamp(placed.y(), area.top(), area.bottom() - size.height() + 1)));
    move(placed.topLeft());
}

void AppLauncher::operation_ended()
{
    // The taskbar button asks for attention until the window is active again.
    if (!isActiveWindow())
        QApplication::alert(this);
}

void AppLauncher::bring_to_front(QWidget* window)
{
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

std::optional<Catalogue> AppLauncher::fetch_remote_config()
{
    HttpResponse response;
    try {
        response = start_up_client->get(settings.remote_config_url, settings.catalogue_limits());
    } catch (const LauncherError& error) {
        boxes->show_error(this, QStringLiteral("Network Error"),
                          QStringLiteral("Could not fetch app list from server:\n%1\n\n"
                                         "The application cannot continue.")
                              .arg(quoted_detail(error.message())));
        return std::nullopt;
    }
    try {
        Catalogue catalogue = decode_catalogue(response.body, response.content_type,
                                               settings.catalogue, settings.base_icon_url);
        for (const QString& note : catalogue.notes)
            log_line(note);
        return catalogue;
    } catch (const LauncherError&) {
        boxes->show_error(this, QStringLiteral("Config Error"),
                          QStringLiteral("Failed to parse the remote app configuration file.\n\n"
                                         "The application cannot continue."));
        return std::nullopt;
    }
}

void AppLauncher::create_widgets()
{
    scroll_area = new QScrollArea(this);
    scroll_area->setFrameShape(QFrame::NoFrame);
    scroll_area->setWidgetResizable(true);
    scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_area->viewport()->setAutoFillBackground(false);
    // Tab goes from button to button; the area itself has nothing to do with the focus.
    scroll_area->setFocusPolicy(Qt::NoFocus);

    scrollable_frame = new RoundedPanel(theme::card_area_color(), CARD_AREA_RADIUS);
    scrollable_frame->setObjectName(QStringLiteral("scrollable_frame"));
    // Outer spacing around each card, as grid margins plus twice that between neighbours.
    auto* cards_grid = new QGridLayout(scrollable_frame);
    cards_grid->setContentsMargins(CARD_SPACING_X, CARD_SPACING_Y, CARD_SPACING_X, CARD_SPACING_Y);
    cards_grid->setHorizontalSpacing(2 * CARD_SPACING_X);
    cards_grid->setVerticalSpacing(2 * CARD_SPACING_Y);
    scroll_area->setWidget(scrollable_frame);
    scrollable_frame->installEventFilter(this);

    auto* cell = new QVBoxLayout;
    cell->setContentsMargins(10, 0, 10, 10);
    cell->addWidget(scroll_area);
    static_cast<QGridLayout*>(layout())->addLayout(cell, 1, 0);
}

void AppLauncher::populate_apps()
{
    std::vector<AppInfo>& entries = remote_apps_config.entries;
    if (entries.empty())
        return;
    auto* grid = static_cast<QGridLayout*>(scrollable_frame->layout());
    for (int column = 0; column < COLUMNS; ++column)
        grid->setColumnStretch(column, 1);

    // No event loop runs while the cards are built, so each new widget's polish and layout
    // requests would pile up in Qt's queue of posted events, where every further request
    // searches the whole queue for one to merge with and every destroyed widget searches it for
    // its own: the cost grows with the square of the cards. Each card's requests are therefore
    // handled as soon as it is built, with the grid switched off until the last card is in, so
    // that handling them never lays out all the cards built so far.
    grid->setEnabled(false);
    populating = true;
    // All icons are requested together, and only the small images are kept; the cards are
    // then built one after another in catalogue order with them.
    std::vector<QUrl> icon_urls;
    icon_urls.reserve(entries.size());
    for (const AppInfo& entry : entries)
        icon_urls.emplace_back(entry.icon);
    const IconRules icon_rules;
    icon_decoding::limit_allocations(icon_rules);
    IconLoader loader(icon_urls.size(), scrollable_frame->devicePixelRatioF(), icon_rules,
                      settings.icon_budget);
    start_up_client->get_each(
        icon_urls, settings.icon_limits(), settings.max_icon_requests,
        [&loader](size_t index, HttpResult result) {
            if (result.response)
                loader.take_body(index, std::move(result.response->body));
            else
                loader.take_failure(index, result.error);
        },
        loader.deadline());
    LoadedIcons loaded = loader.finish();
    if (loaded.given_up > 0)
        log_line(QStringLiteral("Gave up on %1 of %2 icons after %3 seconds.")
                     .arg(loaded.given_up)
                     .arg(entries.size())
                     .arg(settings.icon_budget.count() / 1000.0));
    std::vector<DecodedIcon>& icons = loaded.icons;

    for (size_t index = 0; index < entries.size(); ++index) {
        auto* card = new AppCard(scrollable_frame, *this, entries[index], *app_manager,
                                 icons[index], settings.catalogue);
        const int position = static_cast<int>(index);
        grid->addWidget(card, position / COLUMNS, position % COLUMNS);
        connect(card, &AppCard::focused_from_keyboard, scroll_area,
                [this, card] { scroll_area->ensureWidgetVisible(card, 0, CARD_SPACING_Y); });
        QCoreApplication::sendPostedEvents();
    }
    populating = false;
    grid->setEnabled(true);
    // Rows keep their natural height; spare height stays below the last one.
    grid->setRowStretch(grid->rowCount(), 1);
    new CardGridNavigation(scroll_area, cards(), COLUMNS, CARD_SPACING_Y);
    _share_spare_width();
}

std::vector<AppCard*> AppLauncher::cards() const
{
    std::vector<AppCard*> result;
    if (!scrollable_frame)
        return result;
    for (QObject* child : scrollable_frame->children())
        if (auto* card = qobject_cast<AppCard*>(child))
            result.push_back(card);
    return result;
}

void AppLauncher::refresh_all_cards()
{
    log_line(QStringLiteral("Refreshing all cards..."));
    for (AppCard* card : cards())
        card->update_ui();
}

bool AppLauncher::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scrollable_frame && !populating &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        _share_spare_width();
    return QWidget::eventFilter(watched, event);
}

// Each column is first as wide as its widest card, then the width left over is shared equally.
// When the columns need more than the area has, the ones wider than a third of it shrink, all
// to one width, until the grid fits; their cards wrap their titles. Qt's grid shares the whole
// width by stretch factor, so the factors are set to the widths wanted.
void AppLauncher::_share_spare_width()
{
    auto* grid = static_cast<QGridLayout*>(scrollable_frame->layout());
    const std::vector<AppCard*> all_cards = cards();
    if (all_cards.empty())
        return;
    int natural[COLUMNS] = {0, 0, 0};
    for (size_t index = 0; index < all_cards.size(); ++index) {
        int& width = natural[index % COLUMNS];
        width = std::max(width, all_cards[index]->natural_width());
    }
    const QMargins margins = grid->contentsMargins();
    const int available = scroll_area->viewport()->width() - margins.left() - margins.right() -
                          (COLUMNS - 1) * grid->horizontalSpacing();
    const int needed = natural[0] + natural[1] + natural[2];
    const int spare = std::max(0, available - needed);
    const int limit = needed > available ? shared_limit(natural, available) : 0;
    for (int column = 0; column < COLUMNS; ++column) {
        const bool limited = limit > 0 && natural[column] > limit;
        const int width = limited ? limit : natural[column] + spare / COLUMNS;
        for (auto index = static_cast<size_t>(column); index < all_cards.size(); index += COLUMNS)
            all_cards[index]->set_width_limit(limited ? limit : AppCard::NO_WIDTH_LIMIT);
        const int stretch = std::max(1, width);
        if (grid->columnStretch(column) != stretch)
            grid->setColumnStretch(column, stretch);
    }
}

// Tab follows the order in which the buttons were made: the close button, then each card's
// action, Launch and uninstall buttons in grid order, and round again; hidden and disabled
// buttons are passed over. From the window itself, as at start, Tab goes to the first card's
// first button and Shift+Tab to the last card's last one, so that the first Tab never lands
// on closing.
bool AppLauncher::focusNextPrevChild(bool next)
{
    if (focusWidget() == this) {
        if (QPushButton* button = _first_card_button(next)) {
            button->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

// The first button that can take the focus, in grid order, or the last one.
QPushButton* AppLauncher::_first_card_button(bool first) const
{
    std::vector<QPushButton*> buttons;
    for (AppCard* card : cards())
        for (QPushButton* button :
             {card->action_button, card->launch_button, card->uninstall_button})
            if (!button->isHidden() && button->isEnabled())
                buttons.push_back(button);
    if (buttons.empty())
        return nullptr;
    return first ? buttons.front() : buttons.back();
}
