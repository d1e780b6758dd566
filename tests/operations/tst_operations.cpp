#include "app_manager/app_manager.h"
#include "install_test_support.h"
#include "operations/app_operations.h"
#include "operations/busy_applications.h"
#include "operations/worker_threads.h"
#include "support_servers/fake_drive_service.h"
#include "work_wait.h"

#include <QtTest>

#include <memory>

namespace {

using namespace install_test_support;

const QString BUSY = QStringLiteral("My App is busy: another operation on it is still running.");

} // namespace

// The operations of one entry against a real manager, real installers and a fake Drive, in
// temporary home and Program Files folders; what they tell is recorded in the order told.
class TestOperations : public QObject {
    Q_OBJECT

private:
    TestCertificateAuthority authority;
    std::unique_ptr<FakeDriveService> drive;
    std::unique_ptr<QTemporaryDir> base;
    std::unique_ptr<AppManager> manager;
    BusyApplications busy;
    AppInfo app;
    std::unique_ptr<AppOperations> operations;
    QStringList told;

    QString path(const QString& relative) const { return base->filePath(relative); }

    // Each told thing, with whether the install counts as running and the entry as busy then.
    void record(const QString& what)
    {
        told << what + (operations->install_running() ? QStringLiteral(" [running]") : QString()) +
                    (busy.contains(app) ? QStringLiteral(" [busy]") : QString());
    }

    void follow(const AppInfo& entry)
    {
        app = entry;
        operations = std::make_unique<AppOperations>(app, *manager, busy);
        AppOperations* followed = operations.get();
        connect(followed, &AppOperations::install_started, this, [this] { record("started"); });
        connect(followed, &AppOperations::progress_changed, this,
                [this](int value) { record(QStringLiteral("progress %1").arg(value)); });
        connect(followed, &AppOperations::ended, this, [this] { record("ended"); });
        connect(followed, &AppOperations::refresh_all_wanted, this,
                [this] { record("refresh all"); });
        connect(followed, &AppOperations::refresh_wanted, this, [this] { record("refresh"); });
        connect(followed, &AppOperations::error_to_show, this,
                [this](const QString& title, const QString& text) {
                    record(QStringLiteral("box %1: %2").arg(title, text));
                });
    }

    void record(const char* what) { record(QString::fromLatin1(what)); }

    // Waits until the workers have ended and `count` things have been told.
    void wait_for_told(int count)
    {
        QTRY_VERIFY_WITH_TIMEOUT(worker_threads::alive() == 0 && told.size() >= count,
                                 WORK_WAIT_MS);
        QCOMPARE(told.size(), count);
    }

    void install_my_app()
    {
        follow(my_app_entry("good"));
        operations->install();
        wait_for_told(6);
        told.clear();
    }

private slots:
    void initTestCase()
    {
        drive = std::make_unique<FakeDriveService>(authority);
        drive->add_file(drive_id("good"), installer());
    }

    void init()
    {
        base = std::make_unique<QTemporaryDir>();
        QVERIFY(base->isValid());
        qputenv("ProgramFiles(x86)", path(QStringLiteral("programs")).toUtf8());
        qputenv("USERPROFILE", path(QStringLiteral("home")).toUtf8());
        QVERIFY(QDir().mkpath(path(QStringLiteral("home/Downloads"))));
        LauncherSettings settings;
        settings.drive = drive->drive_settings();
        settings.extra_ca_certificates = drive->ca_certificates();
        settings.uninstall_wait = std::chrono::seconds(30);
        settings.uninstall_poll_interval = std::chrono::milliseconds(20);
        manager = std::make_unique<AppManager>(settings);
        told.clear();
    }

    void cleanup()
    {
        QTRY_COMPARE_WITH_TIMEOUT(worker_threads::alive(), 0, WORK_WAIT_MS);
        operations.reset();
        busy.erase(app);
        manager.reset();
        base.reset();
    }

    // Progress comes back as the worker made it, the end and the refresh of every card after
    // it, with the entry free again.
    void install_hands_back_progress_then_the_refresh()
    {
        follow(my_app_entry("good"));
        operations->install();
        QCOMPARE(told, QStringList{QStringLiteral("started [running] [busy]")});
        wait_for_told(6);
        QCOMPARE(told, (QStringList{QStringLiteral("started [running] [busy]"),
                                    QStringLiteral("progress 5 [running] [busy]"),
                                    QStringLiteral("progress 50 [running] [busy]"),
                                    QStringLiteral("progress 100 [running] [busy]"),
                                    QStringLiteral("ended"), QStringLiteral("refresh all")}));
        QCOMPARE(manager->get_app_status(app).status, QString::fromLatin1(STATUS_INSTALLED));
    }

    void uninstall_starts_only_when_confirmed_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }

    void uninstall_starts_only_when_confirmed()
    {
        QFETCH(bool, answer);
        install_my_app();
        int asked = 0;
        operations->uninstall([&] {
            ++asked;
            return answer;
        });
        QCOMPARE(asked, 1);
        if (!answer) {
            QCOMPARE(worker_threads::alive(), 0);
            QVERIFY(!busy.contains(app));
            QVERIFY(told.isEmpty());
            return;
        }
        // An uninstall keeps the entry busy but is no running install.
        QVERIFY(busy.contains(app));
        QVERIFY(!operations->install_running());
        wait_for_told(2);
        QCOMPARE(told, (QStringList{QStringLiteral("ended"), QStringLiteral("refresh all")}));
        QCOMPARE(manager->get_app_status(app).status, QString::fromLatin1(STATUS_NOT_INSTALLED));
    }

    // A failed install shows its box before it ends and refreshes its own card only; a failed
    // uninstall ends first and refreshes nothing; a failed launch is told at once.
    void failures_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("install without a link")
            << "install"
            << QStringList{QStringLiteral("started [running] [busy]"),
                           QStringLiteral("box Error: Failed to install My App:\nNo Google Drive "
                                          "download link found for My App. [running] [busy]"),
                           QStringLiteral("ended"), QStringLiteral("refresh")};
        QTest::newRow("uninstall of what is not installed")
            << "uninstall"
            << QStringList{QStringLiteral("ended"),
                           QStringLiteral("box Error: Failed to uninstall My App:\nInstallation "
                                          "directory for My App not found.")};
        QTest::newRow("launch of what is not installed")
            << "launch"
            << QStringList{QStringLiteral("box Launch Error: Could not launch My App:\nCould not "
                                          "find installation for My App")};
    }

    void failures()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, expected);
        follow(my_app_entry());
        if (action == QLatin1String("install"))
            operations->install();
        else if (action == QLatin1String("uninstall"))
            operations->uninstall([] { return true; });
        else
            operations->launch();
        if (action == QLatin1String("launch"))
            QCOMPARE(told, expected);
        wait_for_told(int(expected.size()));
        QCOMPARE(told, expected);
    }

    // While the entry is busy every action is refused at once, with its own box, and starts
    // nothing; the entry stays busy for the operation that holds it.
    void busy_entry_refuses_every_action_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("box");
        QTest::newRow("install") << "install"
                                 << QStringLiteral("box Error: Failed to install My App:\n") + BUSY;
        QTest::newRow("uninstall")
            << "uninstall" << QStringLiteral("box Error: Failed to uninstall My App:\n") + BUSY;
        QTest::newRow("launch") << "launch"
                                << QStringLiteral("box Launch Error: Could not launch My App:\n") +
                                       BUSY;
    }

    void busy_entry_refuses_every_action()
    {
        QFETCH(QString, action);
        QFETCH(QString, box);
        follow(my_app_entry("good"));
        busy.insert(app);
        bool asked = false;
        if (action == QLatin1String("install"))
            operations->install();
        else if (action == QLatin1String("uninstall"))
            operations->uninstall([&] { return asked = true; });
        else
            operations->launch();
        QCOMPARE(told, QStringList{box + QStringLiteral(" [busy]")});
        QVERIFY(!asked);
        QCOMPARE(worker_threads::alive(), 0);
        QVERIFY(!operations->install_running());
        QVERIFY(busy.contains(app));
    }
};

QTEST_GUILESS_MAIN(TestOperations)
#include "tst_operations.moc"
