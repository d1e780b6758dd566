// Idle benchmark: the launcher with 30 cards against the demo's local servers, shown offscreen,
// left alone for 10 seconds. Prints the CPU time the whole process used in those seconds
// (servers included); an idle launcher should do no work at all. Aim: under 20 ms.
#include "demo/demo_environment.h"
#include "launcher_support/printing_message_boxes.h"
#include "main/app_launcher.h"
#include "process_cpu_time.h"

#include <QApplication>
#include <QTextStream>
#include <QTimer>

#include <chrono>

namespace {

constexpr int CARDS = 30;
// Start-up is done when the window is built; this lets the first paints and anything
// queued by start-up run before the idle time is measured.
constexpr std::chrono::milliseconds SETTLE{2000};
constexpr std::chrono::milliseconds IDLE{10000};

// The sample applications over and over, each copy an application of its own. Copies of the
// large installer get a small one: only the cards matter here.
std::vector<DemoApp> many_apps(int count)
{
    const std::vector<DemoApp>& samples = demo_apps();
    std::vector<DemoApp> apps;
    for (int i = 0; i < count; ++i) {
        DemoApp app = samples[i % samples.size()];
        if (const int copy = i / int(samples.size()); copy > 0) {
            const QString suffix = QStringLiteral(" %1").arg(copy + 1);
            app.id += QStringLiteral("_%1").arg(copy + 1);
            app.title += suffix;
            app.install_dir_name += suffix;
            if (app.installer == DemoInstaller::large)
                app.installer = DemoInstaller::working;
        }
        apps.push_back(std::move(app));
    }
    return apps;
}

void run_events_for(std::chrono::milliseconds duration)
{
    QTimer::singleShot(duration, qApp, &QCoreApplication::quit);
    QApplication::exec();
}

double milliseconds(std::chrono::microseconds time)
{
    return double(time.count()) / 1000.0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    DemoEnvironment demo(many_apps(CARDS));
    AppLauncher window(demo.settings(), std::make_shared<PrintingMessageBoxes>());
    if (window.start_up_failed())
        return 1;
    window.show();
    run_events_for(SETTLE);

    const ProcessCpuTime before = process_cpu_time();
    run_events_for(IDLE);
    const ProcessCpuTime after = process_cpu_time();

    const auto user = after.user - before.user;
    const auto system = after.system - before.system;
    QTextStream out(stdout);
    out << "cards: " << window.cards().size() << "\n"
        << "idle: " << IDLE.count() / 1000 << " s after " << SETTLE.count() / 1000
        << " s of settling\n"
        << "CPU time while idle: " << milliseconds(user + system) << " ms (user "
        << milliseconds(user) << " ms, system " << milliseconds(system)
        << " ms; aim: under 20 ms)\n";
    return 0;
}
