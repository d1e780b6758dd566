#pragma once

#include "app_manager/app_manager.h"
#include "catalogue/app_info.h"
#include "catalogue/catalogue_rules.h"
#include "image/icon_decoding.h"
#include "operations/app_operations.h"
#include "ui/app_card/title_label.h"
#include "ui/common/themed_button.h"

#include <QColor>
#include <QFrame>
#include <QImage>

#include <optional>

class CardHost;
class QGridLayout;
class QLabel;
class QLayoutItem;
class QProgressBar;
class QPushButton;

// One catalogue entry in the launcher's grid: icon, title, description, status line and the
// buttons that install, launch and uninstall it. The operations behind the buttons run in the
// card's AppOperations; the card shows what they tell. The widgets are public for the window
// and the tests to read; only the card changes them.
class AppCard : public QFrame {
    Q_OBJECT

public:
    // `host` is the window the card serves and must outlive it. `decoded_icon` is the entry's
    // icon, decoded for the card's screen as its answer arrived (icon_decoding::decode), or why
    // there is none. `rules` bound the shown versions.
    AppCard(QWidget* parent, CardHost& host, const AppInfo& app_info, const AppManager& app_manager,
            const DecodedIcon& decoded_icon, const CatalogueRules& rules = {});

    void update_ui();
    void on_enter(QEvent* event = nullptr);
    void on_leave(QEvent* event = nullptr);

    void install();
    void launch();
    void uninstall();

    // The card's width with its title on one line.
    int natural_width() const;
    // The widest the card may be: a title that needs more room wraps. NO_WIDTH_LIMIT lifts it.
    static constexpr int NO_WIDTH_LIMIT = 0;
    void set_width_limit(int width);

    QColor background_color() const { return background; }
    bool install_running() const { return operations.install_running(); }

    const AppInfo& app_info;
    const AppManager& app_manager;
    const QColor original_color;
    const QColor hover_color;
    const CatalogueRules catalogue_rules;
    // Only the image as shown: 48 x 48 at the screen's pixel ratio, never the decoded original.
    std::optional<QImage> icon;

    QLabel* icon_label = nullptr;
    TitleLabel* title_label = nullptr;
    QLabel* description_label = nullptr;
    QLabel* status_label = nullptr;
    QFrame* separator = nullptr;
    QWidget* button_frame = nullptr;
    ThemedButton* action_button = nullptr;
    ThemedButton* launch_button = nullptr;
    ThemedButton* uninstall_button = nullptr;
    QProgressBar* progress_bar = nullptr;

signals:
    // One of the card's buttons got the focus from Tab or Backtab: the card should be in view.
    void focused_from_keyboard();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    CardHost& host;
    AppOperations operations;

    QWidget* _build_top_frame(const DecodedIcon& decoded_icon);
    void _build_lower_rows(QGridLayout* grid);
    void _build_button_frame();
    void _build_progress_bar();
    void _watch_parts(QWidget* top_frame);
    void _prepare_buttons();
    void _follow_operations();
    void _set_status_text(const QString& text);
    void _set_status(const QString& text, const QColor& color);
    void _set_action_text(const QString& text);
    void _show_working();
    void _show_error(const QString& title, const QString& text);
    void _activate_after_box();
    QPushButton* _focused_button() const;
    void _hold_focus();
    void _return_focus(QPushButton* preferred = nullptr);
    void _set_separator_color(const QColor& color);

    QLayoutItem* top_cell = nullptr;
    QColor background;
    // Whether the focus that the card holds for its buttons came from the keyboard.
    bool focus_outline = false;
};
