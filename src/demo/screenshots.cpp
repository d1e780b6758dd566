// Draws the demo for the README, offscreen: the fresh catalogue, an install in progress and a
// card that offers an update. Usage: brixtane-demo-screenshots <folder>; writes screenshot.png,
// screenshot-installing.png and screenshot-update.png there.
#include "demo/demo_environment.h"
#include "launcher_support/printing_message_boxes.h"
#include "main/app_launcher.h"
#include "platform/platform.h"
#include "ui/app_card/app_card.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>

using namespace std::chrono_literals;

namespace {

// Runs the event loop until `done` holds or `limit` has passed; tells whether it held.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.hasExpired(limit.count()))
            return false;
        QEventLoop loop;
        QTimer::singleShot(20ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Lets queued work and paints run.
void settle()
{
    wait_until([] { return false; }, 200ms);
}

AppCard* card_titled(const AppLauncher& window, const QString& title)
{
    for (AppCard* card : window.cards())
        if (card->app_info.title == title)
            return card;
    return nullptr;
}

bool save(const QPixmap& picture, const QDir& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    if (!picture.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("Saved %s\n", qPrintable(QDir::toNativeSeparators(path)));
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::set_up_process();
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));

    DemoEnvironment demo;
    AppLauncher window(demo.settings(), std::make_shared<PrintingMessageBoxes>());
    if (window.start_up_failed())
        return 1;
    window.show();
    settle();
    if (!save(window.grab(), folder, QStringLiteral("screenshot.png")))
        return 1;

    AppCard* update = card_titled(window, QStringLiteral("Comet Paint"));
    AppCard* unknown = card_titled(window, QStringLiteral("Nimbus Sync"));
    AppCard* large = card_titled(window, QStringLiteral("Titan Archive"));
    if (!update || !unknown || !large) {
        std::fprintf(stderr, "the demo catalogue has changed\n");
        return 1;
    }
    // The two cards that offer an update, the first one under the pointer.
    update->on_enter();
    const QRect both = update->geometry().united(unknown->geometry()).adjusted(-10, -15, 10, 15);
    const bool update_saved =
        save(window.scrollable_frame->grab(both), folder, QStringLiteral("screenshot-update.png"));
    update->on_leave();
    if (!update_saved)
        return 1;

    // The large installer downloads for a few seconds: the bar shows while its worker runs.
    window.scroll_area->ensureWidgetVisible(large);
    large->action_button->click();
    const bool downloading = wait_until([&] { return large->progress_bar->value() >= 5; }, 30s);
    settle();
    const bool saved =
        downloading && save(window.grab(), folder, QStringLiteral("screenshot-installing.png"));
    // The install goes on to its end, so that the demo's folder can be removed.
    wait_until([&] { return !large->install_running(); }, 120s);
    return saved ? 0 : 1;
}
