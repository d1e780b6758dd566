// The launcher as a program of its own against a local distribution server, for the tests
// that watch its standard output and exit status. Usage: launcher_child <mode> [catalogue file]
//   start-up     serves the catalogue file, refreshes all cards once shown, then presses close
//   unreachable  points the launcher at a port nothing listens on
//   install-close running|starting  presses Install, and close once the installer runs (it
//                  writes "installer-started" in the home folder first thing), or as soon as
//                  the card shows that the installer is about to start; the installer waits for
//                  the file "go-close" in the home folder
//   install-then-close  presses Install, and close once the install and its thread are done
//   geometry     prints where the window and its card area lie on the screen, then presses close
//   screens      prints where the window lies on each screen as it moves to the next one and
//                back to the first, then presses close
//   one-copy <name> [close]  runs as the one launcher named <name>: prints "shown", minimises
//                  the window and presses close once it has been brought to the front ("brought
//                  to front"), or at once with "close"; prints how many catalogue requests its
//                  server had when it ends
#include "clear_proxy_environment.h"
#include "core/log.h"
#include "launcher_support/launcher_hooks.h"
#include "launcher_test_support.h"
#include "main/app_launcher.h"
#include "main/custom_title_bar.h"
#include "main/launcher_program.h"
#include "operations/worker_threads.h"
#include "platform/platform.h"
#include "support_servers/fake_drive_service.h"
#include "ui/app_card/app_card.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>
#include <QWindow>
#include <QtTest>

int main(int argc, char* argv[])
{
    platform::set_up_process();
    QApplication application(argc, argv);
    // It presses buttons as soon as they are shown, which a double-click interval would ignore.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    clear_proxy_environment();
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();

    auto boxes = std::make_shared<RecordingMessageBoxes>();
    boxes->on_box = [](const RecordingMessageBoxes::Box& box) {
        QString text = box.text;
        log_line(QStringLiteral("box: %1: %2")
                     .arg(box.title, text.replace(QLatin1Char('\n'), QStringLiteral("\\n"))));
    };
    DistributionServer distribution;
    LauncherSettings settings = distribution.settings();

    if (mode == QLatin1String("unreachable")) {
        settings.remote_config_url = unreachable_url();
        LauncherRunOptions options;
        options.instance_name.clear();
        return run_launcher(settings, boxes, options);
    }
    if (mode == QLatin1String("start-up") && argc > 2) {
        QFile catalogue(QString::fromLocal8Bit(argv[2]));
        if (!catalogue.open(QIODevice::ReadOnly))
            return 3;
        distribution.serve_catalogue(catalogue.readAll());
        distribution.serve("/icons/Good.png", "image/png", png_image(QSize(64, 64), Qt::blue));
        distribution.serve("/icons/Garbage.png", "image/png", "this is not an image");
        LauncherHooks hooks;
        hooks.on_shown = [](AppLauncher& window) {
            window.refresh_all_cards();
            QTimer::singleShot(0, &window, [&window] {
                QTest::mouseClick(window.title_bar->close_button, Qt::LeftButton);
            });
        };
        return run_launcher_with_hooks(settings, boxes, hooks);
    }
    if (mode == QLatin1String("geometry")) {
        distribution.serve_catalogue(json_bytes(entries_named(
            {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
             QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G")})));
        LauncherHooks hooks;
        hooks.on_shown = [](AppLauncher& window) {
            const auto text = [](const QRect& rect) {
                return QStringLiteral("%1,%2 %3x%4")
                    .arg(rect.x())
                    .arg(rect.y())
                    .arg(rect.width())
                    .arg(rect.height());
            };
            const QWidget* viewport = window.scroll_area->viewport();
            log_line(
                QStringLiteral("window %1 on %2")
                    .arg(text(window.frameGeometry()), text(window.screen()->availableGeometry())));
            log_line(QStringLiteral("card area %1 scrolls %2")
                         .arg(text(QRect(viewport->mapTo(&window, QPoint()), viewport->size())),
                              window.scroll_area->verticalScrollBar()->maximum() > 0
                                  ? QStringLiteral("yes")
                                  : QStringLiteral("no")));
            QTimer::singleShot(0, &window, [&window] {
                QTest::mouseClick(window.title_bar->close_button, Qt::LeftButton);
            });
        };
        return run_launcher_with_hooks(settings, boxes, hooks);
    }
    if (mode == QLatin1String("screens")) {
        distribution.serve_catalogue(json_bytes(entries_named({QStringLiteral("A")})));
        LauncherHooks hooks;
        hooks.on_shown = [](AppLauncher& window) {
            QScreen* first = window.screen();
            const QList<QScreen*> screens = QGuiApplication::screens();
            QScreen* other = screens.front() == first ? screens.back() : screens.front();
            for (QScreen* screen : {other, first}) {
                window.windowHandle()->setScreen(screen);
                const QRect shown = window.frameGeometry();
                const QRect area = screen->availableGeometry();
                log_line(QStringLiteral("window %1,%2 %3x%4 on %5,%6 %7x%8")
                             .arg(shown.x())
                             .arg(shown.y())
                             .arg(shown.width())
                             .arg(shown.height())
                             .arg(area.x())
                             .arg(area.y())
                             .arg(area.width())
                             .arg(area.height()));
            }
            QTimer::singleShot(0, &window, [&window] {
                QTest::mouseClick(window.title_bar->close_button, Qt::LeftButton);
            });
        };
        return run_launcher_with_hooks(settings, boxes, hooks);
    }
    if (mode == QLatin1String("one-copy") && argc > 2) {
        distribution.serve_catalogue(json_bytes(entries_named({QStringLiteral("A")})));
        LauncherRunOptions options;
        options.instance_name = QString::fromLocal8Bit(argv[2]);
        const bool close_at_once = argc > 3 && QLatin1String(argv[3]) == QLatin1String("close");
        options.on_shown = [close_at_once](AppLauncher& window) {
            log_line(QStringLiteral("shown"));
            const auto close = [&window] {
                QTest::mouseClick(window.title_bar->close_button, Qt::LeftButton);
            };
            if (close_at_once) {
                QTimer::singleShot(0, &window, close);
                return;
            }
            window.showMinimized();
            auto* poll = new QTimer(&window);
            QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, close] {
                if (window.isMinimized() || !window.isActiveWindow())
                    return;
                poll->stop();
                log_line(QStringLiteral("brought to front"));
                close();
            });
            poll->start(20);
        };
        const int status = run_launcher(settings, boxes, options);
        log_line(QStringLiteral("catalogue requests: %1")
                     .arg(distribution.server().request_count("/apps_remote.json")));
        return status;
    }
    const bool install_close = mode == QLatin1String("install-close") && argc > 2;
    if (install_close || mode == QLatin1String("install-then-close")) {
        enum class CloseWhen { installer_running, installer_starting, installed };
        CloseWhen close_when = CloseWhen::installed;
        if (install_close)
            close_when = QLatin1String(argv[2]) == QLatin1String("running")
                             ? CloseWhen::installer_running
                             : CloseWhen::installer_starting;
        const QString home = qEnvironmentVariable("USERPROFILE");
        FakeDriveService drive(distribution.authority());
        FakeInstaller installer;
        installer.root = AppManager::program_files_root();
        installer.install_dir_name = QStringLiteral("App");
        installer.executable_name = QStringLiteral("App.exe");
        installer.started = home + QStringLiteral("/installer-started");
        if (close_when != CloseWhen::installed)
            installer.wait_for = home + QStringLiteral("/go-close");
        const QString file_id = QStringLiteral("file-close-0123456789abcdefghijklmn");
        drive.add_file(file_id, installer.executable());
        QJsonObject entry = catalogue_entry(QStringLiteral("App"));
        entry[QStringLiteral("download_links")] = QJsonArray{
            QJsonObject{{QStringLiteral("url"), FakeDriveService::sharing_link(file_id)}}};
        distribution.serve_catalogue(json_bytes({entry}));
        settings.drive = drive.drive_settings();
        LauncherHooks hooks;
        hooks.on_shown = [close_when, started = installer.started](AppLauncher& window) {
            AppCard* card = window.cards().front();
            QTest::mouseClick(card->action_button, Qt::LeftButton);
            const auto time_to_close = [=] {
                switch (close_when) {
                case CloseWhen::installer_running:
                    return QFileInfo::exists(started);
                case CloseWhen::installer_starting:
                    // 50 is the download's end, just before the installer starts.
                    return card->progress_bar->value() >= 50;
                case CloseWhen::installed:
                    return !card->install_running() && worker_threads::alive() == 0;
                }
                return false;
            };
            auto* poll = new QTimer(&window);
            QObject::connect(poll, &QTimer::timeout, &window, [=, &window] {
                if (!time_to_close())
                    return;
                poll->stop();
                log_line(QStringLiteral("closing"));
                QTest::mouseClick(window.title_bar->close_button, Qt::LeftButton);
            });
            poll->start(20);
        };
        return run_launcher_with_hooks(settings, boxes, hooks);
    }
    return 2;
}
