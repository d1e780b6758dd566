// The demo as the window trial of the Windows package drives it from outside, with real pointer
// clicks and keys: the sample catalogue with one title in Latin, Japanese and an emoji (drawn
// through the system's fallback fonts), the system's own message boxes, and on standard output
// the screen points of the buttons the trial presses and the window's system styles, once the
// window is shown.
// Usage: window_trial
#include "demo/demo_catalogue.h"
#include "demo/demo_program.h"
#include "main/app_launcher.h"
#include "main/custom_title_bar.h"
#include "platform/platform.h"
#include "ui/app_card/app_card.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

#include <windows.h>

namespace {

void print_point(const char* name, const QWidget* widget)
{
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    std::printf("point %s %d %d\n", name, centre.x(), centre.y());
}

void print_points(AppLauncher& window)
{
    for (AppCard* card : window.cards()) {
        if (card->app_info.title != QLatin1String("Pulse Monitor"))
            continue;
        // Install and, once installed, Launch fill the same first column of the button row.
        print_point("install", card->action_button);
        print_point("uninstall", card->uninstall_button);
    }
    print_point("close", window.title_bar->close_button);
    // What the taskbar button, Win+Down and Alt+Space need of a window.
    const LONG_PTR style = GetWindowLongPtrW(reinterpret_cast<HWND>(window.winId()), GWL_STYLE);
    std::printf("style minimize box %s, system menu %s\n", (style & WS_MINIMIZEBOX) ? "yes" : "no",
                (style & WS_SYSMENU) ? "yes" : "no");
    std::printf("shown\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    platform::set_up_process();
    QApplication application(argc, argv);
    DemoProgram demo;
    for (DemoApp& app : demo.apps)
        if (app.id == QLatin1String("lumen_reader"))
            app.title = QStringLiteral("Lumen Reader \u8AAD\u66F8 \U0001F4DA");
    demo.on_shown = [](AppLauncher& window) {
        // After the first layout and paint of the shown window.
        QTimer::singleShot(0, &window, [&window] { print_points(window); });
    };
    return demo.run();
}
