// The demo program, ended in one of its ways out, for the test that its folder goes with it.
// Usage: demo_child <mode> <folder>
//   close | sigint | sigterm  installs Pulse Monitor with an installer that writes its process
//             id into <folder>/installer.pid and waits for <folder>/go, then, while it waits,
//             closes the window or raises the signal
//   catalogue-failure  serves a catalogue that does not parse
#include "demo/demo_catalogue.h"
#include "demo/demo_environment.h"
#include "demo/demo_program.h"
#include "launcher_test_support.h"
#include "main/app_launcher.h"
#include "main/custom_title_bar.h"
#include "platform/platform.h"
#include "support_servers/fake_app_script.h"
#include "ui/app_card/app_card.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QStyleHints>
#include <QTimer>
#include <QtTest>

#include <csignal>

int main(int argc, char* argv[])
{
    platform::set_up_process();
    QApplication application(argc, argv);
    // It presses buttons as soon as they are shown, which a double-click interval would ignore.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    if (argc < 3)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QDir folder(QString::fromLocal8Bit(argv[2]));
    const QString pid_file = folder.filePath(QStringLiteral("installer.pid"));

    DemoProgram demo;
    auto boxes = std::make_shared<RecordingMessageBoxes>();
    boxes->on_box = [](const RecordingMessageBoxes::Box& box) {
        std::printf("box: %s\n", qPrintable(box.title));
        std::fflush(stdout);
    };
    demo.message_boxes = boxes;
    if (mode == QLatin1String("catalogue-failure")) {
        demo.on_prepared = [](DemoEnvironment& environment) {
            environment.distribution_server().serve_catalogue("[{\"title\": ");
        };
        return demo.run();
    }

    demo.on_prepared = [&](DemoEnvironment& environment) {
        for (const DemoApp& app : environment.apps()) {
            if (app.title != QLatin1String("Pulse Monitor"))
                continue;
            const QString late = QStringLiteral("${ProgramFiles(x86)}/Brixtane/late.txt");
            environment.drive_service().add_file(
                app.drive_file_id(),
                FakeAppScript()
                    .run("write_pid", {pid_file})
                    .run("wait_for", {folder.filePath(QStringLiteral("go")), QStringLiteral("60")})
                    .run("write", {late, QStringLiteral("written after the end")})
                    .executable(1000));
        }
    };
    demo.on_shown = [&](AppLauncher& window) {
        for (AppCard* card : window.cards())
            if (card->app_info.title == QLatin1String("Pulse Monitor"))
                QTest::mouseClick(card->action_button, Qt::LeftButton);
        auto* poll = new QTimer(&window);
        QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, mode, pid_file] {
            if (QFileInfo(pid_file).size() == 0)
                return;
            poll->stop();
            std::printf("installer running\n");
            std::fflush(stdout);
            if (mode == QLatin1String("sigint"))
                std::raise(SIGINT);
            else if (mode == QLatin1String("sigterm"))
                std::raise(SIGTERM);
            else
                QTest::mouseClick(window.title_bar->close_button, Qt::LeftButton);
        });
        poll->start(20);
    };
    return demo.run();
}
