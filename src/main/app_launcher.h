#pragma once

#include "app_manager/app_manager.h"
#include "app_manager/launcher_settings.h"
#include "catalogue/catalogue.h"
#include "operations/busy_applications.h"
#include "ui/app_card/card_host.h"
#include "ui/common/message_boxes.h"
#include "ui/common/qt_message_boxes.h"

#include <QPoint>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class AppCard;
class CustomTitleBar;
class HttpClient;
class QPushButton;
class QScreen;
class QScrollArea;

// The launcher's one window. Constructing it runs the whole start-up: the installation manager,
// the catalogue download and one card per entry. When the catalogue cannot be loaded, the error
// box has been shown and dismissed by the time the constructor returns, and start_up_failed()
// tells the caller to end the program.
class AppLauncher : public QWidget, public CardHost {
    Q_OBJECT

public:
    explicit AppLauncher(
        LauncherSettings launcher_settings = {},
        std::shared_ptr<MessageBoxes> message_boxes = std::make_shared<QtMessageBoxes>(),
        QWidget* parent = nullptr);
    ~AppLauncher() override;

    bool start_up_failed() const { return failed; }

    std::optional<Catalogue> fetch_remote_config();
    void create_widgets();
    void populate_apps();
    void refresh_all_cards() override;

    MessageBoxes& message_boxes() override { return *boxes; }
    BusyApplications& busy_applications() override { return busy; }
    void operation_ended() override;

    // Brings `window` to the front, restored if it was minimised.
    static void bring_to_front(QWidget* window);

    // The cards in grid order.
    std::vector<AppCard*> cards() const;

    CustomTitleBar* title_bar = nullptr;
    std::unique_ptr<AppManager> app_manager;
    Catalogue remote_apps_config;
    QScrollArea* scroll_area = nullptr;
    QWidget* scrollable_frame = nullptr;
    // Where the pointer pressed the title label, relative to it, while a drag is under way.
    std::optional<QPoint> drag_anchor;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;

private:
    void _fit_screen(const QScreen* screen);
    void _share_spare_width();
    QPushButton* _first_card_button(bool first) const;

    LauncherSettings settings;
    std::shared_ptr<MessageBoxes> boxes;
    BusyApplications busy;
    // The catalogue's and the icons' requests, until start-up is over.
    std::unique_ptr<HttpClient> start_up_client;
    bool failed = false;
    // While the cards are built, the grid's own requests wait until the last card is in.
    bool populating = false;
    bool watching_screen = false;
};
