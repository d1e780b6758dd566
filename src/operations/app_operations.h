#pragma once

#include "app_manager/app_manager.h"
#include "catalogue/app_info.h"
#include "operations/busy_applications.h"

#include <QObject>
#include <QString>

#include <functional>

// The install, launch and uninstall of one catalogue entry, as its card's buttons start them.
// Installs and uninstalls run on workers of their own, which are never joined; what they bring
// about comes back to the object's thread, the UI thread, and is told by the signals below,
// each when it is due. The card shows what they tell and shows nothing else of the work.
class AppOperations : public QObject {
    Q_OBJECT

public:
    // `app_info`, `app_manager` and `busy` serve the workers too: they must last as long as the
    // program does.
    AppOperations(const AppInfo& app_info, const AppManager& app_manager, BusyApplications& busy,
                  QObject* parent = nullptr);

    void install();
    void launch();
    // `confirm` asks the user once the application is known to be free; the uninstall starts
    // only if it answers yes.
    void uninstall(const std::function<bool()>& confirm);

    void run_task_in_thread(std::function<void()> target);
    // Called on the worker.
    void update_progress(int value);

    // From install() until its worker's outcome has been handed back and acted on.
    bool install_running() const { return installing; }

signals:
    // An install has begun: the card shows its working display.
    void install_started();
    void progress_changed(int value);
    // An install or uninstall has ended, well or not; the application is free again.
    void ended();
    // It succeeded: what every card shows may have changed.
    void refresh_all_wanted();
    // An install failed: only this entry's own display is due again.
    void refresh_wanted();
    // An error box is due now.
    void error_to_show(const QString& title, const QString& text);

private:
    void _install_thread_target();
    void _uninstall_thread_target();
    bool _refuse_if_busy(const QString& box_title, const QString& sentence);
    void _end_operation();
    void _hand_over_success();
    void _show_error_later(const QString& text);
    QString _failure_text(const QString& sentence, const QString& failure) const;

    const AppInfo& app_info;
    const AppManager& app_manager;
    BusyApplications& busy;
    bool installing = false;
};
