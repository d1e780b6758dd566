#include "operations/app_operations.h"

#include "core/display_text.h"
#include "core/launcher_error.h"
#include "operations/thread_handoff.h"
#include "operations/worker_threads.h"

#include <QTimer>

#include <exception>
#include <optional>

namespace {

constexpr int FAILURE_BOX_DELAY_MS = 100;

QString busy_message(const QString& title)
{
    return QStringLiteral("%1 is busy: another operation on it is still running.").arg(title);
}

// Runs `operation` and returns the message of whatever it threw, or nothing on success.
template <typename Operation> std::optional<QString> failure_of(Operation&& operation)
{
    try {
        operation();
    } catch (const LauncherError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
    return std::nullopt;
}

} // namespace

AppOperations::AppOperations(const AppInfo& app_info, const AppManager& app_manager,
                             BusyApplications& busy, QObject* parent)
    : QObject(parent)
    , app_info(app_info)
    , app_manager(app_manager)
    , busy(busy)
{
}

void AppOperations::install()
{
    if (_refuse_if_busy(QStringLiteral("Error"), QStringLiteral("Failed to install %1:\n%2")))
        return;
    busy.insert(app_info);
    installing = true;
    emit install_started();
    run_task_in_thread([this] { _install_thread_target(); });
}

void AppOperations::launch()
{
    const QString sentence = QStringLiteral("Could not launch %1:\n%2");
    if (_refuse_if_busy(QStringLiteral("Launch Error"), sentence))
        return;
    if (const auto failure = failure_of([this] { app_manager.launch_app(app_info); }))
        emit error_to_show(QStringLiteral("Launch Error"), _failure_text(sentence, *failure));
}

void AppOperations::uninstall(const std::function<bool()>& confirm)
{
    if (_refuse_if_busy(QStringLiteral("Error"), QStringLiteral("Failed to uninstall %1:\n%2")))
        return;
    if (!confirm())
        return;
    busy.insert(app_info);
    run_task_in_thread([this] { _uninstall_thread_target(); });
}

void AppOperations::run_task_in_thread(std::function<void()> target)
{
    worker_threads::start(std::move(target));
}

void AppOperations::update_progress(int value)
{
    thread_handoff::post_to_ui(this, [this, value] { emit progress_changed(value); });
}

void AppOperations::_install_thread_target()
{
    const auto failure = failure_of([this] {
        app_manager.download_and_install(app_info, [this](int value) { update_progress(value); });
    });
    if (!failure) {
        _hand_over_success();
        return;
    }
    const QString text = _failure_text(QStringLiteral("Failed to install %1:\n%2"), *failure);
    // Both tasks are due at the same time and run in this order; the card's own refresh does
    // not wait for the modal box to close.
    thread_handoff::post_to_ui(this, [this, text] {
        _show_error_later(text);
        QTimer::singleShot(FAILURE_BOX_DELAY_MS, this, [this] {
            _end_operation();
            emit refresh_wanted();
        });
    });
}

void AppOperations::_uninstall_thread_target()
{
    const auto failure = failure_of([this] { app_manager.uninstall_app(app_info); });
    if (!failure) {
        _hand_over_success();
        return;
    }
    const QString text = _failure_text(QStringLiteral("Failed to uninstall %1:\n%2"), *failure);
    thread_handoff::post_to_ui(this, [this, text] {
        QTimer::singleShot(FAILURE_BOX_DELAY_MS, this, [this] { _end_operation(); });
        _show_error_later(text);
    });
}

bool AppOperations::_refuse_if_busy(const QString& box_title, const QString& sentence)
{
    if (!busy.contains(app_info))
        return false;
    emit error_to_show(box_title, sentence.arg(app_info.title, busy_message(app_info.title)));
    return true;
}

void AppOperations::_end_operation()
{
    installing = false;
    busy.erase(app_info);
    emit ended();
}

void AppOperations::_hand_over_success()
{
    // Queued behind the progress updates this worker has already handed over.
    thread_handoff::post_to_ui(this, [this] {
        _end_operation();
        emit refresh_all_wanted();
    });
}

void AppOperations::_show_error_later(const QString& text)
{
    QTimer::singleShot(FAILURE_BOX_DELAY_MS, this,
                       [this, text] { emit error_to_show(QStringLiteral("Error"), text); });
}

QString AppOperations::_failure_text(const QString& sentence, const QString& failure) const
{
    return sentence.arg(app_info.title, quoted_detail(failure));
}
