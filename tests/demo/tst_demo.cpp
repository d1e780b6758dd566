/*
 * Drives the launcher window with mouse clicks against the demo's own catalogue, download service
 * and program folders. For each row init builds a fresh environment, a message box recorder and a
 * window, and cleanup takes them down and checks that the demo's folder is gone and the working
 * folder still empty. The install tests press a button on a card, wait until the application is no
 * longer busy, then compare labels, recorded boxes and files. The last test starts the demo as a
 * process of its own, because it is about how that process ends.
 */
#include "demo/demo_environment.h"
#include "launcher_test_support.h"
#include "main/app_launcher.h"
#include "output_lines.h"
#include "platform/program_end.h"
#include "ui/app_card/app_card.h"
#include "work_wait.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

} // namespace

class TestDemo : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void serves_its_catalogue();
    void shows_every_install_state_data();
    void shows_every_install_state();
    void installs_launches_and_uninstalls_data();
    void installs_launches_and_uninstalls();
    void reports_failed_installs_data();
    void reports_failed_installs();
    void folder_goes_on_every_way_out_data();
    void folder_goes_on_every_way_out();

private:
    // Null when no card has the title, so the tests check the result before they use it.
    AppCard* card(const QString& title) const;
    bool busy(const AppCard* app_card) const;
    // Scrolls the button's card into view, as a user would, and clicks the button.
    void press(AppCard* app_card, QPushButton* button) const;

    // The launcher's working folder, which nothing may write to.
    std::unique_ptr<QTemporaryDir> working_folder;
    // Put back by cleanup, and also the folder in which the child process is started.
    QString earlier_working_folder;
    // Declared before the window, so that the window is destroyed first even when cleanup stops at
    // a failed check.
    std::unique_ptr<DemoEnvironment> demo;
    // Shared with the window: its boxes are recorded in shown, and a test sets answers for the
    // questions it expects.
    std::shared_ptr<RecordingMessageBoxes> boxes;
    std::unique_ptr<AppLauncher> window;
};

void TestDemo::init()
{
    // A press right after a button changes is ignored for the system's double-click interval;
    // these tests press at once, as on a system without one.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
    // Made current before the window exists, so that a stray write through a relative path lands
    // in an empty folder that cleanup can inspect.
    working_folder = std::make_unique<QTemporaryDir>();
    earlier_working_folder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(working_folder->path()));
    demo = std::make_unique<DemoEnvironment>();
    boxes = std::make_shared<RecordingMessageBoxes>();
    window = std::make_unique<AppLauncher>(demo->settings(), boxes);
    QVERIFY(!window->start_up_failed());
    window->show();
    // isVisible is true only while the window itself is shown, so the checks of buttons depend on
    // this wait.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestDemo::cleanup()
{
    // The window goes before the environment whose settings it was built from. The folder's path
    // is copied next, because demo is null after its own reset.
    window.reset();
    const QString folder = demo->folder_path();
    demo.reset();
    QVERIFY(!QFileInfo::exists(folder));
    // The process must leave the temporary folder before it is deleted; Windows does not remove a
    // directory that is a process's current one.
    QVERIFY(QDir::setCurrent(earlier_working_folder));
    // Hidden and System make dot files and broken links count as stray writes too.
    QVERIFY(QDir(working_folder->path())
                .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    working_folder.reset();
}

AppCard* TestDemo::card(const QString& title) const
{
    for (AppCard* app_card : window->cards()) {
        if (app_card->app_info.title == title)
            return app_card;
    }
    return nullptr;
}

bool TestDemo::busy(const AppCard* app_card) const
{
    return window->busy_applications().contains(app_card->app_info);
}

void TestDemo::press(AppCard* app_card, QPushButton* button) const
{
    window->scroll_area->ensureWidgetVisible(app_card);
    QTest::mouseClick(button, Qt::LeftButton);
}

void TestDemo::serves_its_catalogue()
{
    const std::vector<AppCard*> cards = window->cards();
    // The sizes are compared first, so that one index can run through both lists; cards must
    // follow the catalogue's order.
    QCOMPARE(cards.size(), demo->apps().size());
    for (size_t i = 0; i < cards.size(); ++i) {
        QCOMPARE(cards[i]->app_info.title, demo->apps()[i].title);
        QVERIFY2(cards[i]->icon.has_value(), qPrintable(cards[i]->app_info.title));
    }
    QVERIFY(boxes->shown.isEmpty());

    // The launcher looks for applications inside the demo's folder only.
    const QString folder = QDir(demo->folder_path()).canonicalPath() + QLatin1Char('/');
    // Both paths are canonical, so a symbolic link in the temporary path does no harm, and a root
    // that does not exist gives an empty path and fails. The slash at the end of the prefix keeps
    // a neighbour such as demo2 from matching demo.
    for (const QString& root : window->app_manager->search_paths)
        QVERIFY2(QDir(root).canonicalPath().startsWith(folder), qPrintable(root));
}

void TestDemo::shows_every_install_state_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("action");

    // An empty action means that the action button must be hidden.
    QTest::newRow("current") << "Aurora Notes"
                             << "Installed: v2.1"
                             << "";
    // The versions must be compared by number: as text, 1.10 would sort before 1.9 and no update
    // would show.
    QTest::newRow("update available") << "Comet Paint"
                                      << "Update Available! v1.9 -> v1.10"
                                      << "Update";
    // With no installed version to compare, the card still offers the update.
    QTest::newRow("version unknown") << "Nimbus Sync"
                                     << "Installed (Version Unknown). Latest: v3.0"
                                     << "Update";
    QTest::newRow("not installed") << "Pulse Monitor"
                                   << "Not Installed. Latest: v1.0"
                                   << "Install";
    QTest::newRow("no drive link") << "Quartz Calculator"
                                   << "Not Installed. Latest: v0.9"
                                   << "Install";
    QTest::newRow("failing installer") << "Ember Studio"
                                       << "Not Installed. Latest: v4.2"
                                       << "Install";
    QTest::newRow("large installer") << "Titan Archive"
                                     << "Not Installed. Latest: v5.0"
                                     << "Install";
    QTest::newRow("per-user, no published version") << "Lumen Reader"
                                                    << "Installed: v1.3"
                                                    << "";
}

void TestDemo::shows_every_install_state()
{
    QFETCH(QString, title);
    QFETCH(QString, status);
    QFETCH(QString, action);

    AppCard* app_card = card(title);
    QVERIFY(app_card);
    QCOMPARE(app_card->status_label->text(), status);
    QCOMPARE(app_card->action_button->isVisible(), !action.isEmpty());
    if (!action.isEmpty())
        QCOMPARE(app_card->action_button->text(), action);
    // Install stands for an application that is absent; all other rows, those with an empty action
    // included, must offer to launch.
    QCOMPARE(app_card->launch_button->isVisible(), action != QLatin1String("Install"));
}

void TestDemo::installs_launches_and_uninstalls_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("version");

    QTest::newRow("small installer") << "Pulse Monitor"
                                     << "PulseMonitor.exe"
                                     << "1.0";
    QTest::newRow("large installer, busy at first") << "Titan Archive"
                                                    << "TitanArchive.exe"
                                                    << "5.0";
}

void TestDemo::installs_launches_and_uninstalls()
{
    QFETCH(QString, title);
    QFETCH(QString, program);
    QFETCH(QString, version);

    AppCard* app_card = card(title);
    QVERIFY(app_card);
    const QDir install_folder(QDir(demo->program_files_root()).filePath(title));

    press(app_card, app_card->action_button);
    // Events are processed until the card is free or the time is up. The click must mark the
    // application busy before it returns, or this wait would pass at once and the checks below
    // would run too early.
    QTRY_VERIFY_WITH_TIMEOUT(!busy(app_card), WORK_WAIT_MS);
    // A failed install names its reason in its box.
    QVERIFY2(boxes->shown.isEmpty(), qPrintable(boxes->shown.value(0).text));
    QCOMPARE(app_card->status_label->text(), QStringLiteral("Installed: v") + version);
    QVERIFY(app_card->launch_button->isVisible());
    QVERIFY(QFileInfo(install_folder.filePath(program)).isExecutable());
    QVERIFY(QFileInfo(install_folder.filePath(QStringLiteral("unins000.exe"))).isExecutable());
    QVERIFY(QDir(demo->downloads_path()).isEmpty()); // the installer is gone

    // The sample program notes each start beside itself.
    const QString launches = install_folder.filePath(QStringLiteral("launches.txt"));
    press(app_card, app_card->launch_button);
    // The program runs as its own process, so its file is polled. The size is tested because a
    // file can exist before anything is written to it, and a new QFileInfo on each try avoids a
    // cached size.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(launches).size() > 0, WORK_WAIT_MS);

    // Set before the click, so that the answer is there when the confirmation is asked.
    boxes->answers = {true};
    press(app_card, app_card->uninstall_button);
    QTRY_VERIFY_WITH_TIMEOUT(!busy(app_card), WORK_WAIT_MS);
    QCOMPARE(app_card->status_label->text(), QStringLiteral("Not Installed. Latest: v") + version);
    // The uninstaller's copy removes the folder just after the program.
    QTRY_VERIFY_WITH_TIMEOUT(!install_folder.exists(), WORK_WAIT_MS);

    // The confirmation is the only box of the whole round: installing, launching and uninstalling
    // report no success in a box.
    QCOMPARE(boxes->shown.size(), 1);
    QCOMPARE(boxes->shown[0].title, QStringLiteral("Confirm Uninstall"));
    QCOMPARE(boxes->shown[0].text,
             QStringLiteral("Are you sure you want to uninstall %1?").arg(title));
}

void TestDemo::reports_failed_installs_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");

    QTest::newRow("no drive link") << "Quartz Calculator"
                                   << "No Google Drive download link found for Quartz Calculator.";
    // Qt Test calls this function before init has made the row's demo, so the installer's path is
    // left as a placeholder for the test to fill in.
    QTest::newRow("failing installer") << "Ember Studio"
                                       << "The installer {installer} exited with status 3.";
}

void TestDemo::reports_failed_installs()
{
    QFETCH(QString, title);
    QFETCH(QString, message);
    const QString installer =
        QDir(demo->downloads_path()).filePath(QStringLiteral("ember_studio_setup.exe"));
    // Changes nothing in the row whose message has no placeholder.
    message.replace(QLatin1String("{installer}"), QDir::toNativeSeparators(installer));

    AppCard* app_card = card(title);
    QVERIFY(app_card);
    press(app_card, app_card->action_button);
    QTRY_VERIFY_WITH_TIMEOUT(!busy(app_card), WORK_WAIT_MS);
    QCOMPARE(boxes->shown.size(), 1);
    QCOMPARE(boxes->shown[0].title, QStringLiteral("Error"));
    QCOMPARE(boxes->shown[0].text, QStringLiteral("Failed to install %1:\n%2").arg(title, message));
    // Only the start is compared, because the latest version differs between the rows.
    QVERIFY(app_card->status_label->text().startsWith(QLatin1String("Not Installed.")));
    QVERIFY(QDir(demo->downloads_path()).isEmpty());
}

void TestDemo::folder_goes_on_every_way_out_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<bool>("installing");
    QTest::newRow("window closed while an installer runs") << "close" << 0 << true;
#ifndef Q_OS_WIN
    // Windows asks a program with windows to end through them, not with these signals.
    QTest::newRow("SIGINT while an installer runs") << "sigint" << 128 + 2 << true;
    // The shell's convention of 128 plus the signal number: 143 for SIGTERM and 130 for SIGINT
    // above. The program has to return this code itself.
    QTest::newRow("SIGTERM while an installer runs") << "sigterm" << 128 + 15 << true;
#endif
    QTest::newRow("catalogue failure") << "catalogue-failure" << 1 << false;
}

void TestDemo::folder_goes_on_every_way_out()
{
    QFETCH(QString, mode);
    QFETCH(int, exit_code);
    QFETCH(bool, installing);
    // Lies apart from the demo's folder, so the pid file can still be read after the demo ends.
    // Nothing here writes the file named go, so the installer is still waiting at that moment.
    const QTemporaryDir outside;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A platform chosen by the caller is kept; offscreen is used only when none is set.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen")));
    child.setProcessEnvironment(environment);
    // Where the test started: under Wine that is drive Z:, the drive of the offscreen screen's
    // file, whose path names no drive.
    child.setWorkingDirectory(earlier_working_folder);
    child.start(QStringLiteral(DEMO_CHILD), {mode, outside.path()});
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    QVERIFY2(child.waitForFinished(WORK_WAIT_MS), "the demo did not end");
    const QByteArray errors = child.readAllStandardError();
    // A signal left to its default action would show up here as a crash exit on Unix, even before
    // the code is compared.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() == exit_code, errors.constData());

    const QStringList lines = output_lines(child.readAllStandardOutput());
    const QString prefix = QStringLiteral("Demo folder: ");
    QString folder;
    for (const QString& line : lines)
        if (line.startsWith(prefix))
            folder = line.mid(prefix.size());
    // Without this check a missing line would leave the path empty, and the next check would pass
    // without having looked at a folder.
    QVERIFY2(!folder.isEmpty(), qPrintable(lines.join(u'|')));
    QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder));
    // No installer runs in this mode, so there is no pid file to read; the recorded error box
    // shows that the demo ended for the expected reason.
    if (!installing) {
        QVERIFY(lines.contains(QStringLiteral("box: Config Error")));
        return;
    }
    QVERIFY(lines.contains(QStringLiteral("installer running")));
    // The installer that still waited was ended with the demo, before the folder went.
    QFile pid_file(QDir(outside.path()).filePath(QStringLiteral("installer.pid")));
    QVERIFY(pid_file.open(QIODevice::ReadOnly));
    const qint64 pid = pid_file.readAll().trimmed().toLongLong();
    // toLongLong gives 0 for empty or malformed text, which must not be taken for a process.
    QVERIFY(pid > 0);
    // Polled, since a process that was told to end may take a moment to disappear.
    QTRY_VERIFY_WITH_TIMEOUT(!program_end::process_running(pid), WORK_WAIT_MS);
}

QTEST_MAIN(TestDemo)
#include "tst_demo.moc"
