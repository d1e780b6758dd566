/*
 * Drives an AppManager through install, launch and uninstall with real child processes: scripted
 * fake programs stand in for installers and uninstallers, and a local fake Drive service serves
 * the downloads. The service is built once and shared, while init() gives each test fresh folders
 * and points the environment at them before the test builds its manager. Outcomes are read from
 * exceptions, from the service's request counts and from files that the fake programs write. Where
 * a test must watch an uninstall in progress, the uninstall runs on a second thread, and marker
 * files hold the fake uninstaller at known points.
 */
#include "app_manager/app_manager.h"
#include "catalogue/catalogue.h"
#include "core/launcher_error.h"
#include "install_test_support.h"
#include "output_lines.h"
#include "platform/platform.h"
#include "support_servers/fake_drive_service.h"
#include "work_wait.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using namespace install_test_support;

// Waits for a file that a program started without waiting writes.
bool wait_for_file(const QString& path)
{
    // Existence alone ends the wait, so this returns false when the file has not appeared within
    // WORK_WAIT_MS, and the caller has to check the result.
    return QTest::qWaitFor([&] { return QFileInfo::exists(path); }, WORK_WAIT_MS);
}

// Built once and kept, because the checksum rows hash the very bytes that the Drive service hands
// out as "good".
const QByteArray GOOD_INSTALLER = installer();

// An uninstall that runs on a thread of its own, so that the test can watch it.
class UninstallInBackground {
public:
    // The entry is copied into the thread, but the manager is captured by reference and has to
    // outlive this object. The tests see to that by declaring the manager first and this object in
    // an inner block.
    UninstallInBackground(const AppManager& manager, const AppInfo& app)
        : thread([this, &manager, app] {
            // failure_of turns a LauncherError into text here, on the worker. An exception that
            // left the thread function would end the whole test program.
            failure = failure_of([&] { manager.uninstall_app(app); });
            // Set after `failure` is written. The atomic store publishes the text, so a test that
            // has seen is_over() return true may read `failure` without a lock.
            over = true;
        })
    {
    }
    // Blocks until uninstall_app returns, also when a failed check leaves the test early.
    // Destroying a std::thread that is still joinable would terminate the program.
    ~UninstallInBackground() { thread.join(); }
    bool is_over() const { return over; }
    // Meaningful once is_over() is true; before that the worker may be writing it.
    QString failure;

private:
    std::atomic<bool> over{false};
    // Declared last on purpose: members are initialised in declaration order, so `failure` and
    // `over` exist before the thread that writes to them starts.
    std::thread thread;
};

} // namespace

// Every test runs with a home folder, a Program Files folder and a working directory of the
// launcher of its own, all inside one temporary folder whose name holds a space.
class TestAppOperations : public QObject {
    Q_OBJECT

private:
    TestCertificateAuthority authority;
    // Shared by the whole run, so its request counts keep growing from test to test. Checks
    // compare with a count taken at the start of the test and not with zero.
    std::unique_ptr<FakeDriveService> drive;
    // Exists from init() to cleanup(). initTestCase() runs before the first init(), so neither it
    // nor the scripts it builds can use path(); the scripts name their places through
    // ${USERPROFILE} instead.
    std::unique_ptr<QTemporaryDir> base;
    QString saved_working_directory;
    QString install_root;   // the Program Files root, where the fake installers put programs
    QString install_folder; // install_root/"My App"
    QString launcher_directory;
    QString record_folder; // where fake programs write what they saw
    QString print_install_roots;

    // Needs a live `base`, so it may be called from init() onwards until cleanup() resets it.
    QString path(const QString& relative) const { return base->filePath(relative); }

    // A copy an uninstaller left running waits for the first file and writes the second as it
    // ends. It must end before the test's folders go, and with them the file it waits for.
    QString copy_may_end_file() const { return record_folder + QStringLiteral("/copy-may-end"); }
    QString copy_ended() const { return record_folder + QStringLiteral("/copy-ended"); }
    void let_copy_end() const
    {
        // Opening for writing creates the file, and the temporary QFile closes it at the end of
        // the statement. The file stays empty, since the copy waits for it to exist and not for
        // any content.
        QFile(copy_may_end_file()).open(QIODevice::WriteOnly);
        QVERIFY2(QTest::qWaitFor([this] { return QFileInfo::exists(copy_ended()); }, WORK_WAIT_MS),
                 "the uninstaller's copy did not end");
    }

    AppInfo app_entry() const { return my_app_entry(); }

    // Sends downloads to the fake service and makes its certificates acceptable. The 30 seconds
    // are an upper limit on waiting for an uninstaller, looked at every 20 ms; tests about the
    // waiting itself replace the limit with 10 minutes or 300 ms.
    LauncherSettings settings() const
    {
        LauncherSettings result;
        result.drive = drive->drive_settings();
        result.extra_ca_certificates = drive->ca_certificates();
        result.uninstall_wait = std::chrono::seconds(30);
        result.uninstall_poll_interval = std::chrono::milliseconds(20);
        return result;
    }

    // A program that records its working directory and argument count.
    void install_recording_program()
    {
        // The program goes under the Program Files root, unlike the one a fake installer leaves,
        // which lands in the per-user root. No uninstaller is added, so a test that needs one
        // writes its own unins000.exe.
        write_program(install_folder + QStringLiteral("/MyApp.exe"),
                      FakeAppScript().run("record", {record_folder + QStringLiteral("/launched")}));
        write_file(install_folder + QStringLiteral("/version.txt"), "1.0");
    }

    // An empty expected message stands for one that is not ours: the downloader's or the
    // system's, whatever it says.
    static void check_failure(const QString& failure, const QString& expected)
    {
        // QCOMPARE and QVERIFY2 return from this function and not from the test, so a caller goes
        // on after a failed check here.
        if (!expected.isEmpty()) {
            QCOMPARE(failure, expected);
            return;
        }
        // Ruling out the launcher's own prefixes keeps the loose check from passing for the wrong
        // reason. A 1000-byte file refused as too small would say "Download failed" and be caught,
        // although some failure was expected.
        QVERIFY2(!failure.isEmpty() && failure != QLatin1String("(no failure)") &&
                     !failure.startsWith(QLatin1String("The installer")) &&
                     !failure.startsWith(QLatin1String("Download failed")),
                 qPrintable(failure));
    }

    // Installs "myapp" from the fake Drive's file `drive_file`.
    void install_myapp_from(const char* drive_file) const
    {
        // A LauncherError is not caught here, so when this returns, the installation has succeeded
        // and the caller can go straight to the files it left.
        const AppManager manager(settings());
        manager.download_and_install(
            catalogue_entry("\"id\": \"myapp\", \"download_links\": [" + link(drive_file) + "],"),
            [](int) {});
    }

    // The file name comes from the entry's id: "myapp" gives myapp_setup.exe. The script of the
    // "held" file spells out the same path, so the two have to change together.
    QString installer_path() const
    {
        return path(QStringLiteral("home/Downloads/myapp_setup.exe"));
    }
    // Where the scripts of installer() put the program once USERPROFILE points at the test's home
    // folder.
    QString per_user_folder() const
    {
        return path(QStringLiteral("home/AppData/Local/Brixtane/My App"));
    }

    // An entry as the catalogue gives it, with `members` (JSON text, each followed by a comma)
    // added to the required ones.
    static AppInfo catalogue_entry(const QByteArray& members)
    {
        // Goes through the real decoder, so that wrongly typed or absent members reach the manager
        // just as a catalogue would deliver them. `members` is pasted in front of the required
        // members, which is why each one must bring its own comma; an empty `members` still gives
        // valid JSON.
        const Catalogue catalogue = decode_catalogue(
            "[{" + members +
                "\"title\": \"My App\", \"description\": \"\", \"icon\": \"i.png\","
                " \"install_dir_name\": \"My App\", \"executable_name\": \"MyApp.exe\"}]",
            "application/json");
        return catalogue.entries.at(0);
    }

private slots:
    void initTestCase()
    {
        // Before the tests move the working directory: under Wine the build's path is a Unix
        // one, which Windows reads on the current drive.
        print_install_roots = QFileInfo(QStringLiteral(PRINT_INSTALL_ROOTS)).absoluteFilePath();
        // Runs once, before the first init(). Everything served is fixed here, and the tests
        // choose among the files by name; drive_id pads each name with zeros to 28 characters, so
        // "good" is followed by 24 of them.
        drive = std::make_unique<FakeDriveService>(authority);
        drive->add_file(drive_id("good"), GOOD_INSTALLER);
        // No program is that small: at the limit the download is taken and fails to start.
        drive->add_file(drive_id("exactly1000"), QByteArray(1000, 'x'));
        // One byte under the limit. This download is refused as too small after progress 5, while
        // the 1000-byte one gets to 50 before it fails.
        drive->add_file(drive_id("of999"), QByteArray(999, 'x'));
        drive->add_file(drive_id("empty"), QByteArray());
        // The ending comes after the normal installation steps, so this installer puts the program
        // in place, leaves its "installer-ran" note and then reports failure. The same holds for
        // the killed one.
        drive->add_file(drive_id("exit3"), installer(ending("exit", {QStringLiteral("3")})));
        drive->add_file(drive_id("killed"), installer(ending("kill")));
        // Large enough to pass the size check, so what fails is starting it.
        drive->add_file(drive_id("notaprogram"), QByteArray(1500, 'x'));
        // Stands a folder in the installer's place once it has run, so it cannot be deleted.
        const FakeAppScript undeletable = ending("replace_self_with_folder");
        drive->add_file(drive_id("undeletable"), installer(undeletable));
        // Works on a copy of `undeletable`, so the exit status is added for this file alone.
        drive->add_file(drive_id("undeletable3"),
                        installer(FakeAppScript(undeletable).run("exit", {QStringLiteral("3")})));
        // Held open by another program, as a virus scanner holds a program that has just run,
        // for a moment after it has ended.
        const QString held = QStringLiteral("${USERPROFILE}/installer-held");
        // The installer starts its "holder" section as a second process and waits for the file
        // `held` before it ends. Without that wait it could be gone before the holder had opened
        // it, and the deletion would meet no resistance.
        drive->add_file(
            drive_id("held"),
            installer(ending("start", {QStringLiteral("holder"), QStringLiteral("${USERPROFILE}")})
                          .run("wait_for", {held, QStringLiteral("30")})
                          .section(QStringLiteral("holder"))
                          .run("hold", {QStringLiteral("${USERPROFILE}/Downloads/myapp_setup.exe"),
                                        held, QStringLiteral("700")})));
        // The same bytes as "good", so a failure with this file comes from how the service answers
        // and not from its content.
        drive->add_file(drive_id("private"), GOOD_INSTALLER,
                        FakeDriveService::Scenario::private_file);
    }

    void init()
    {
        // QTemporaryDir replaces the six X with random characters, which keeps runs apart.
        // Assigning here gives the test an empty tree.
        base = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                               QStringLiteral("/brixtane ops-XXXXXX"));
        QVERIFY(base->isValid());
        // Has to be set before a manager is constructed, because the installation roots come from
        // the environment. Child processes inherit these values too, and that is how the fake
        // installers find the same home folder.
        qputenv("ProgramFiles(x86)", path(QStringLiteral("programs")).toUtf8());
        qputenv("USERPROFILE", path(QStringLiteral("home")).toUtf8());
        install_root = path(QStringLiteral("programs/Brixtane"));
        install_folder = install_root + QStringLiteral("/My App");
        launcher_directory = path(QStringLiteral("launcher cwd"));
        record_folder = path(QStringLiteral("records"));
        QVERIFY(QDir().mkpath(path(QStringLiteral("home/Downloads"))));
        qputenv("USERPROFILE", path(QStringLiteral("home")).toUtf8());
        QVERIFY(QDir().mkpath(launcher_directory));
        QVERIFY(QDir().mkpath(record_folder));
        // Remembered before the move, so that cleanup() can return to it.
        saved_working_directory = QDir::currentPath();
        QVERIFY(QDir::setCurrent(launcher_directory));
    }
    void cleanup()
    {
        // Leaves the temporary tree before deleting it, since Windows does not remove a folder
        // that is a process's working directory.
        QDir::setCurrent(saved_working_directory);
        base.reset();
    }

    void install_runs_the_downloaded_installer()
    {
        const AppManager manager(settings());
        // The checksum is given in upper case, while sha256_of yields lower case, so the test
        // passes only if the comparison ignores case.
        const AppInfo app =
            catalogue_entry("\"id\": \"myapp\", \"download_links\": [" + link("good") +
                            "], \"sha256\": \"" + sha256_of(GOOD_INSTALLER).toUpper() + "\",");
        std::vector<int> progress;
        QThread* calling_thread = nullptr;
        manager.download_and_install(app, [&](int percent) {
            progress.push_back(percent);
            calling_thread = QThread::currentThread();
        });
        // 5 comes before the download, 50 once the file has been accepted, and 100 after the
        // installer has ended well. The list is compared whole, so a repeated or extra report
        // fails as well.
        QCOMPARE(progress, (std::vector<int>{5, 50, 100}));
        // The callback runs on the thread that called download_and_install, not on a helper
        // thread; had it not run at all, the pointer would still be null.
        QCOMPARE(calling_thread, QThread::currentThread());
        // The record holds the working directory and then the argument count: the installer was
        // started in the launcher's folder with no arguments.
        QCOMPARE(read_file(path(QStringLiteral("home/installer-ran"))),
                 launcher_directory.toUtf8() + "\n0\n");
        QVERIFY(!QFileInfo::exists(installer_path()));
        // The installer wrote "1.0\r\n" to version.txt, so the line ending has to be stripped for
        // the version to compare equal to "1.0".
        QCOMPARE(manager.get_app_status(app),
                 (AppStatus{QString::fromLatin1(STATUS_INSTALLED), QStringLiteral("1.0")}));
        QCOMPARE(manager._find_existing_install(app), per_user_folder());

        // The uninstaller the installer left removes the program again.
        manager.uninstall_app(app);
        // This uninstaller removes MyApp.exe alone. version.txt and unins000.exe stay behind, so
        // the status follows the program and not the folder.
        QCOMPARE(manager.get_app_status(app).status, QString::fromLatin1(STATUS_NOT_INSTALLED));
    }

    void install_waits_briefly_for_an_installer_held_open()
    {
        install_myapp_from("held");
        // Shows that the holder did take hold of the installer; without this the test could pass
        // with nothing in the way of the deletion.
        QVERIFY(QFileInfo::exists(path(QStringLiteral("home/installer-held"))));
        QVERIFY(!QFileInfo::exists(installer_path()));
    }

    void install_replaces_a_file_already_at_the_installer_path()
    {
        // The old content is plain text that could not run, so the "installer-ran" note below
        // proves that the downloaded bytes took its place.
        write_file(installer_path(), "left over from before");
        install_myapp_from("good");
        QVERIFY(QFileInfo::exists(path(QStringLiteral("home/installer-ran"))));
        QVERIFY(!QFileInfo::exists(installer_path()));
    }

    // `members` go into the catalogue entry; "{installer}" in the message stands for the
    // installer path as the user sees it. Whatever happens, no installer is left behind.
    void install_outcomes_data()
    {
        // `downloads` tells whether the service gets any request, and `runs` whether the installer
        // leaves its note. An empty `message` means the loose check of check_failure, or nothing
        // at all in a row that succeeds.
        QTest::addColumn<QByteArray>("members");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("downloads");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<std::vector<int>>("progress");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QString>("unused"); // a served file that must not be asked for

        // This and the text from `links` end with a comma, as catalogue_entry requires, so the
        // rows can join them freely.
        const QByteArray id = "\"id\": \"myapp\", ";
        const auto links = [](std::initializer_list<QByteArray> items) {
            return "\"download_links\": [" + QByteArrayList(items).join(", ") + "], ";
        };
        const QString no_link = QStringLiteral("No Google Drive download link found for My App.");
        const QString bad_id =
            QStringLiteral("Cannot install My App: its catalogue entry has no valid id.");
        const QString bad_sha256 =
            QStringLiteral("Cannot install My App: its catalogue entry has an invalid sha256.");
        const QString too_small =
            QStringLiteral("Download failed. The downloaded file is missing or empty.");
        // The four lists mark how far an install gets: refused before any download, failed while
        // downloading or checking, failed after the file was accepted, and run through to the end.
        const std::vector<int> none;
        const std::vector<int> started{5};
        const std::vector<int> downloaded{5, 50};
        const std::vector<int> all{5, 50, 100};

        QTest::newRow("links absent")
            << id << no_link << false << false << none << false << QString();
        QTest::newRow("links not an array")
            << id + "\"download_links\": " + link("good") + ", " << no_link << false << false
            << none << false << QString();
        QTest::newRow("links empty")
            << id + links({}) << no_link << false << false << none << false << QString();
        // The second address has a valid file id but its host in capitals, and it still does not
        // count as a Drive link. Naming "good" as unused proves that the file was not fetched by
        // way of it.
        QTest::newRow("only other hosts")
            << id + links({"{\"url\": \"https://example.com/setup.exe\"}",
                           "{\"url\": \"https://DRIVE.GOOGLE.COM/file/d/" +
                               drive_id("good").toUtf8() + "/view\"}"})
            << no_link << false << false << none << false << drive_id("good");
        // With both faults present the missing link is the one reported, which pins the order of
        // the checks: the link first, then the id.
        QTest::newRow("no link and no id")
            << QByteArray() << no_link << false << false << none << false << QString();
        // The first three items are a bare string, an object without a url and a url that is a
        // number; each is passed over. The fourth is the first usable link and is installed. The
        // fifth would fail with status 3 and must not be requested.
        QTest::newRow("links without url skipped")
            << id + links({"\"" + FakeDriveService::sharing_link(drive_id("exit3")).toUtf8() + "\"",
                           "{\"name\": \"mirror\"}", "{\"url\": 5}", link("good"), link("exit3")})
            << QString() << true << true << all << true << drive_id("exit3");
        // The choice of link is made once: when the chosen file cannot be downloaded, the next
        // link is not tried, even though it would work.
        QTest::newRow("first link only, even when it fails")
            << id + links({link("private"), link("good")}) << QString() << true << false << started
            << false << drive_id("good");
        QTest::newRow("id absent")
            << links({link("good")}) << bad_id << false << false << none << false << QString();
        QTest::newRow("id not text") << "\"id\": 7, " + links({link("good")}) << bad_id << false
                                     << false << none << false << QString();
        // The id becomes part of a file name, so this one would place the installer outside
        // Downloads. It is refused before any request is made.
        QTest::newRow("id with separator")
            << "\"id\": \"../myapp\", " + links({link("good")}) << bad_id << false << false << none
            << false << QString();
        // Refused on every system the tests run on, also where CON would be an ordinary file name.
        QTest::newRow("id a device name") << "\"id\": \"CON\", " + links({link("good")}) << bad_id
                                          << false << false << none << false << QString();
        QTest::newRow("id empty") << "\"id\": \"\", " + links({link("good")}) << bad_id << false
                                  << false << none << false << QString();
        // 63 digits of the right hash: a shortened checksum is refused as malformed and not
        // compared as a prefix.
        QTest::newRow("sha256 too short")
            << id + links({link("good")}) + "\"sha256\": \"" + sha256_of(GOOD_INSTALLER).left(63) +
                   "\", "
            << bad_sha256 << false << false << none << false << QString();
        QTest::newRow("sha256 not hexadecimal")
            << id + links({link("good")}) + "\"sha256\": \"" + QByteArray(64, 'g') + "\", "
            << bad_sha256 << false << false << none << false << QString();
        // A null is not treated as an absent checksum. Leaving the member out is accepted, as the
        // other rows show, while null stops the install.
        QTest::newRow("sha256 not text")
            << id + links({link("good")}) + "\"sha256\": null, " << bad_sha256 << false << false
            << none << false << QString();
        // Well formed, 64 hexadecimal digits, so it passes the first check and the file is
        // downloaded. The mismatch shows afterwards, at progress 5, and the installer is not
        // started.
        QTest::newRow("sha256 mismatch")
            << id + links({link("good")}) + "\"sha256\": \"" + QByteArray(64, 'a') + "\", "
            << QStringLiteral(
                   "Download failed. The downloaded file does not match its published checksum.")
            << true << false << started << false << QString();
        QTest::newRow("downloader fails") << id + links({link("private")}) << QString() << true
                                          << false << started << false << QString();
        QTest::newRow("missing file") << id + links({link("nosuchfile")}) << QString() << true
                                      << false << started << false << QString();
        QTest::newRow("empty download") << id + links({link("empty")}) << too_small << true << false
                                        << started << false << QString();
        QTest::newRow("999 bytes") << id + links({link("of999")}) << too_small << true << false
                                   << started << false << QString();
        QTest::newRow("1000 bytes") << id + links({link("exactly1000")}) << QString() << true
                                    << false << downloaded << false << QString();
        QTest::newRow("non-zero exit")
            << id + links({link("exit3")})
            << QStringLiteral("The installer {installer} exited with status 3.") << true << true
            << downloaded << false << QString();
        QTest::newRow("killed") << id + links({link("killed")})
                                << QStringLiteral(
                                       "The installer {installer} crashed or was killed.")
                                << true << true << downloaded << false << QString();
        QTest::newRow("not a program") << id + links({link("notaprogram")}) << QString() << true
                                       << false << downloaded << false << QString();
        // Progress reaches 100 and the call still fails, so the deletion of the installer comes
        // after the last report and its failure is not swallowed.
        QTest::newRow("cannot delete after success")
            << id + links({link("undeletable")}) << QString() << true << true << all << false
            << QString();
        // Two things go wrong here, exit status 3 and the deletion. The loose check rejects a text
        // that begins with "The installer", so the deletion's failure is the one that must be
        // reported.
        QTest::newRow("cannot delete after a failure")
            << id + links({link("undeletable3")}) << QString() << true << true << downloaded
            << false << QString();
    }
    void install_outcomes()
    {
        QFETCH(QByteArray, members);
        QFETCH(QString, message);
        QFETCH(bool, downloads);
        QFETCH(bool, runs);
        QFETCH(std::vector<int>, progress);
        QFETCH(bool, succeeds);
        QFETCH(QString, unused);
#ifdef Q_OS_WIN
        if (QByteArray(QTest::currentDataTag()).startsWith("cannot delete"))
            QSKIP("Windows does not let a running installer replace its own file with a folder.");
#endif

        const AppManager manager(settings());
        const AppInfo app = catalogue_entry(members);
        const qsizetype requests_before = drive->server().requests().size();
        const int unused_requests_before = unused.isEmpty() ? 0 : drive->request_count(unused);
        std::vector<int> reported;
        const QString failure = failure_of(
            [&] { manager.download_and_install(app, [&](int p) { reported.push_back(p); }); });
        // Derived from the row's name, as is the skip on Windows above, so a renamed row must keep
        // the "cannot delete" prefix.
        const bool blocked = QByteArray(QTest::currentDataTag()).startsWith("cannot delete");
        if (succeeds)
            QCOMPARE(failure, QStringLiteral("(no failure)"));
        else
            check_failure(failure,
                          QString(message).replace(QStringLiteral("{installer}"),
                                                   platform::native_path(installer_path())));
        QCOMPARE(drive->server().requests().size() > requests_before, downloads);
        if (!unused.isEmpty())
            QCOMPARE(drive->request_count(unused), unused_requests_before);
        QCOMPARE(QFileInfo::exists(path(QStringLiteral("home/installer-ran"))), runs);
        // Compared after failures too, so a row also fixes the point at which the install stopped.
        QCOMPARE(reported, progress);
        // Only the folder that stands in for an installer in use stays; no temporary file of
        // the download either.
        QCOMPARE(QFileInfo(installer_path()).isDir(), blocked);
        if (!blocked)
            QVERIFY(!QFileInfo::exists(installer_path()));
        // Hidden entries are counted, so a partial download under another name would show up as a
        // second entry, or as a first one where none is expected.
        QCOMPARE(QDir(path(QStringLiteral("home/Downloads")))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                     .size(),
                 blocked ? 1 : 0);
    }

#ifdef Q_OS_WIN
    // Windows refuses to start a program that needs administrator rights (740) for a caller
    // that is not elevated, and the launcher asks again through the consent prompt. Wine starts
    // such programs without asking, so the system's refusals are stood in for.
    void install_when_windows_refuses_the_start_data()
    {
        QTest::addColumn<unsigned long>("direct");
        // The answer to the attempt through the prompt, where 0 lets the start go ahead. The
        // "blocked" row sets 1223 here as a trap: had the prompt been tried, the message would be
        // about administrator rights and not the system's text for 1260.
        QTest::addColumn<unsigned long>("elevated");
        QTest::addColumn<QString>("message");
        QTest::newRow("prompt granted") << 740ul << 0ul << QStringLiteral("(no failure)");
        QTest::newRow("prompt declined")
            << 740ul << 1223ul
            << QStringLiteral("The installer needs administrator rights, and they were not "
                              "granted.");
        // Group policy: the system's own text, and no prompt.
        QTest::newRow("blocked") << 1260ul << 1223ul << qt_error_string(1260);
    }
    void install_when_windows_refuses_the_start()
    {
        QFETCH(unsigned long, direct);
        QFETCH(unsigned long, elevated);
        QFETCH(QString, message);
        LauncherSettings refusing = settings();
        int direct_starts = 0;
        refusing.start_refusals.direct = [&](const QString& program) {
            ++direct_starts;
            // Refuses the downloaded installer and nothing else; 0 lets other programs start as
            // usual.
            return QFileInfo(program) == QFileInfo(installer_path()) ? direct : 0ul;
        };
        refusing.start_refusals.elevated = [&](const QString&) {
            return elevated;
        };
        const AppManager manager(refusing);
        QCOMPARE(failure_of([&] { manager.download_and_install(my_app_entry("good"), [](int){}); }),
                 message);
        // One direct attempt in every row: after a granted prompt the installer is started through
        // it, without a second direct try.
        QCOMPARE(direct_starts, 1);
        QCOMPARE(QFileInfo::exists(path(QStringLiteral("home/installer-ran"))),
                 message == QLatin1String("(no failure)"));
        QVERIFY(!QFileInfo::exists(installer_path()));
    }

    // Outside the launcher's job only the uninstaller itself can be seen: the wait ends once
    // the program is gone.
    void uninstall_when_windows_asks_for_elevation()
    {
        install_recording_program();
        write_program(install_folder + QStringLiteral("/unins000.exe"),
                      FakeAppScript().run("remove", {QStringLiteral("${SELF_DIR}/MyApp.exe")}));
        LauncherSettings refusing = settings();
        refusing.start_refusals.direct = [](const QString&) {
            return 740ul;
        };
        // The lambda below captures this by reference, so changing it later alters how the same
        // manager's next prompt is answered.
        unsigned long prompt = 1223;
        refusing.start_refusals.elevated = [&](const QString&) {
            return prompt;
        };
        const AppManager manager(refusing);
        QCOMPARE(failure_of([&] { manager.uninstall_app(app_entry()); }),
                 QStringLiteral("The uninstaller needs administrator rights, and they were not "
                                "granted."));
        // A declined prompt leaves the program as it was, and the uninstall can be tried again
        // with the same manager.
        QCOMPARE(manager.get_app_status(app_entry()).status, QString::fromLatin1(STATUS_INSTALLED));
        prompt = 0;
        QCOMPARE(failure_of([&] { manager.uninstall_app(app_entry()); }),
                 QStringLiteral("(no failure)"));
        QCOMPARE(manager.get_app_status(app_entry()).status,
                 QString::fromLatin1(STATUS_NOT_INSTALLED));
    }
#endif

    void install_refuses_invalid_names()
    {
        const AppManager manager(settings());
        AppInfo app =
            catalogue_entry("\"id\": \"myapp\", \"download_links\": [" + link("good") + "],");
        // Set on the decoded entry, whose id and link are valid, so the program name is the one
        // thing left to refuse.
        app.executable_name = QStringLiteral("..");
        const qsizetype requests_before = drive->server().requests().size();
        QCOMPARE(
            failure_of([&] { manager.download_and_install(app, [](int) {}); }),
            QStringLiteral(
                "Cannot install My App: its catalogue entry names an invalid folder or program."));
        QCOMPARE(drive->server().requests().size(), requests_before);
    }

    void launch_runs_the_program_in_its_own_folder()
    {
        install_recording_program();
        const AppManager manager(settings());
        manager.launch_app(app_entry());
        // launch_app returns without waiting for the program, so the test has to wait for its
        // record.
        QVERIFY(wait_for_file(record_folder + QStringLiteral("/launched")));
        QCOMPARE(read_file(record_folder + QStringLiteral("/launched")),
                 install_folder.toUtf8() + "\n0\n");
        // The program ran in its own folder, but the launcher's working directory, which belongs
        // to the whole process, was not moved to get it there.
        QCOMPARE(QDir::currentPath(), launcher_directory);
    }

    void launch_failures_data()
    {
        QTest::addColumn<QString>("install");
        QTest::addColumn<QString>("executable_name");
        QTest::addColumn<QString>("message"); // empty: the system's message, whatever it says
        const QString not_found = QStringLiteral("Could not find installation for My App");
        QTest::newRow("nothing installed") << QString() << QStringLiteral("MyApp.exe") << not_found;
        // Where it can be planted, the file exists and is executable, so a failure must come from
        // the check of the name and not from a missing file.
        QTest::newRow("invalid program name")
            << QStringLiteral("program") << QStringLiteral("NUL") << not_found;
        // The file is found but lacks the execute permission, so the error arises at the start and
        // carries the system's own text.
        QTest::newRow("program cannot start")
            << QStringLiteral("not executable") << QStringLiteral("MyApp.exe") << QString();
    }
    void launch_failures()
    {
        QFETCH(QString, install);
        QFETCH(QString, executable_name);
        QFETCH(QString, message);
        // No script: Wine would start one through the Unix side. On Windows "NUL" is the
        // device in every folder, so there is nothing to plant.
#ifdef Q_OS_WIN
        const bool plantable = executable_name != QLatin1String("NUL");
#else
        const bool plantable = true;
#endif
        // "program" makes the planted file executable, any other non-empty value leaves it plain,
        // and an empty one plants nothing.
        if (!install.isEmpty() && plantable)
            write_file(install_folder + QLatin1Char('/') + executable_name, "not a program\n",
                       install == QLatin1String("program"));
        AppInfo app = app_entry();
        app.executable_name = executable_name;
        const AppManager manager(settings());
        check_failure(failure_of([&] { manager.launch_app(app); }), message);
    }

    // The uninstaller records where it ran, removes the program and fails with status 1;
    // the uninstall counts as done all the same.
    void uninstall_runs_in_the_launchers_folder()
    {
        install_recording_program();
        write_program(install_folder + QStringLiteral("/unins000.exe"),
                      FakeAppScript()
                          .run("record", {record_folder + QStringLiteral("/uninstaller")})
                          .run("remove", {install_folder + QStringLiteral("/MyApp.exe")})
                          .run("exit", {QStringLiteral("1")}));
        const AppManager manager(settings());
        manager.uninstall_app(app_entry());
        // The uninstaller is started in the launcher's folder with no arguments, unlike a launched
        // program, which gets its own folder.
        QCOMPARE(read_file(record_folder + QStringLiteral("/uninstaller")),
                 launcher_directory.toUtf8() + "\n0\n");
        QCOMPARE(manager.get_app_status(app_entry()).status,
                 QString::fromLatin1(STATUS_NOT_INSTALLED));
    }

    void uninstall_log_lines()
    {
        install_recording_program();
        write_program(install_folder + QStringLiteral("/unins000.exe"),
                      FakeAppScript()
                          .run("remove", {install_folder + QStringLiteral("/MyApp.exe")})
                          .run("exit", {QStringLiteral("1")}));
        // Run as a separate process so that its output can be captured whole. It inherits the
        // environment and working directory set in init(), and so chooses the same roots as a
        // manager built here.
        QProcess process;
        process.start(print_install_roots, {QStringLiteral("uninstall"), QStringLiteral("My App"),
                                            QStringLiteral("MyApp.exe")});
        QVERIFY(process.waitForFinished(WORK_WAIT_MS));
        const QStringList expected{
            QStringLiteral("Primary installation path: ") + platform::native_path(install_root),
            QStringLiteral("Running official uninstaller at: ") +
                platform::native_path(install_folder + QStringLiteral("/unins000.exe")),
            QStringLiteral("Uninstaller finished with exit code: 1")};
        QCOMPARE(output_lines(process.readAllStandardOutput()), expected);
        // The uninstaller's status 1 appears in the log, yet the helper exits with 0, because
        // uninstall_app did not throw.
        QCOMPARE(process.exitCode(), 0);
    }

    // The uninstall is over as soon as the uninstaller's work is: with nothing of it running
    // any more, nothing is waited for, however long the safety limit.
    void uninstall_ends_with_the_uninstallers_work_data()
    {
        QTest::addColumn<bool>("handed_off");
        QTest::newRow("cancelled in the uninstaller") << false;
        QTest::newRow("cancelled in the uninstaller's copy") << true;
    }
    void uninstall_ends_with_the_uninstallers_work()
    {
        QFETCH(bool, handed_off);
        install_recording_program();
        FakeAppScript uninstaller;
        if (handed_off)
            uninstaller.run("hand_off", {QStringLiteral("dialog"), record_folder})
                .section(QStringLiteral("dialog"))
                .run("write", {record_folder + QStringLiteral("/copy-ran"), QString()});
        write_program(install_folder + QStringLiteral("/unins000.exe"),
                      uninstaller.run("exit", {QStringLiteral("0")}));
        LauncherSettings patient = settings();
        // Ten minutes in place of the 30 seconds of settings(), so that a quick end cannot be the
        // limit running out.
        patient.uninstall_wait = std::chrono::minutes(10);
        const AppManager manager(patient);
        {
            // The inner block joins the thread before the files are checked and while the manager
            // still exists.
            const UninstallInBackground uninstall(manager, app_entry());
            QTRY_VERIFY_WITH_TIMEOUT(uninstall.is_over(), WORK_WAIT_MS);
            QCOMPARE(uninstall.failure, QStringLiteral("(no failure)"));
        }
        QCOMPARE(QFileInfo::exists(record_folder + QStringLiteral("/copy-ran")), handed_off);
        // Nothing removed the program, as when the user cancels: the uninstall reports no failure,
        // and the application still counts as installed.
        QCOMPARE(manager.get_app_status(app_entry()).status, QString::fromLatin1(STATUS_INSTALLED));
    }

    // Like the usual Windows uninstaller: a copy of it in the temporary folder goes on removing
    // files after the program that was started has exited. The uninstall is over once the
    // program is gone, even while the copy still runs.
    void uninstall_waits_for_a_handed_off_removal()
    {
        install_recording_program();
        const QString copy_runs = record_folder + QStringLiteral("/copy-runs");
        const QString go_on = record_folder + QStringLiteral("/go-on");
        const QString copy_may_end = copy_may_end_file();
        // The copy announces itself with copy-runs, waits for go-on, removes the program, waits
        // for copy-may-end and finally writes copy-ended. It reaches the program through
        // ${ORIGIN_DIR}, because it runs from another folder than the uninstaller it was made
        // from.
        write_program(install_folder + QStringLiteral("/unins000.exe"),
                      FakeAppScript()
                          .run("hand_off", {QStringLiteral("removal"), record_folder})
                          .section(QStringLiteral("removal"))
                          .run("write", {copy_runs, QString()})
                          .run("wait_for", {go_on})
                          .run("remove", {QStringLiteral("${ORIGIN_DIR}/MyApp.exe")})
                          .run("wait_for", {copy_may_end})
                          .run("write", {copy_ended(), QString()}));
        // Runs when the test is left, after a failed check as well, so the copy has been told to
        // end and waited for before cleanup() deletes the folders.
        const auto release_copy = qScopeGuard([&] { let_copy_end(); });
        LauncherSettings patient = settings();
        patient.uninstall_wait = std::chrono::minutes(10);
        const AppManager manager(patient);
        {
            const UninstallInBackground uninstall(manager, app_entry());
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(copy_runs), WORK_WAIT_MS);
            // The uninstaller has exited; its copy holds the program until it may go on.
            QVERIFY(!uninstall.is_over());
            write_file(go_on, QByteArray());
            // The copy is now held at copy-may-end, which has not been written yet. The uninstall
            // can therefore end on the program's disappearance alone, and not on the end of the
            // copy.
            QTRY_VERIFY_WITH_TIMEOUT(uninstall.is_over(), WORK_WAIT_MS);
            QCOMPARE(uninstall.failure, QStringLiteral("(no failure)"));
        }
        QVERIFY(!QFileInfo::exists(install_folder + QStringLiteral("/MyApp.exe")));
        QCOMPARE(manager.get_app_status(app_entry()).status,
                 QString::fromLatin1(STATUS_NOT_INSTALLED));
    }

    // A copy that runs on and never removes the program is waited for up to the safety limit.
    void uninstall_gives_up_waiting_quietly()
    {
        install_recording_program();
        const QString copy_may_end = copy_may_end_file();
        write_program(install_folder + QStringLiteral("/unins000.exe"),
                      FakeAppScript()
                          .run("hand_off", {QStringLiteral("lingering"), record_folder})
                          .section(QStringLiteral("lingering"))
                          .run("wait_for", {copy_may_end})
                          .run("write", {copy_ended(), QString()}));
        const auto release_copy = qScopeGuard([&] { let_copy_end(); });
        LauncherSettings short_wait = settings();
        // With a look every 20 ms, 300 ms leave room for about 15 of them before the manager gives
        // up.
        short_wait.uninstall_wait = std::chrono::milliseconds(300);
        const AppManager manager(short_wait);
        // Returning normally is part of the check: running out of time is not an error, and an
        // exception here would fail the test.
        manager.uninstall_app(app_entry());
        QCOMPARE(manager.get_app_status(app_entry()).status, QString::fromLatin1(STATUS_INSTALLED));
    }

    void uninstall_failures_data()
    {
        QTest::addColumn<QString>("install");
        QTest::addColumn<QString>("install_dir_name");
        QTest::addColumn<QString>("message"); // empty: the system's message, whatever it says
        const QString not_found = QStringLiteral("Installation directory for My App not found.");
        QTest::newRow("nothing installed") << QString() << QStringLiteral("My App") << not_found;
        // Any non-empty `install` plants the files, including a program and an uninstaller one
        // level above the root. A folder name of ".." taken at its word would find both, so the
        // expected message shows that the name itself was refused.
        QTest::newRow("invalid folder name")
            << QStringLiteral("no uninstaller") << QStringLiteral("..") << not_found;
        QTest::newRow("no uninstaller")
            << QStringLiteral("no uninstaller") << QStringLiteral("My App")
            << QStringLiteral("Official uninstaller (unins000.exe) not found for My App.");
        QTest::newRow("uninstaller cannot start") << QStringLiteral("uninstaller not executable")
                                                  << QStringLiteral("My App") << QString();
    }
    void uninstall_failures()
    {
        QFETCH(QString, install);
        QFETCH(QString, install_dir_name);
        QFETCH(QString, message);
        if (!install.isEmpty()) {
            install_recording_program();
            // With ".." the program would be found as install_root/../MyApp.exe.
            write_file(install_root + QStringLiteral("/../MyApp.exe"), "not a program\n", true);
            write_file(install_root + QStringLiteral("/../unins000.exe"), "not a program\n", true);
        }
        // Present but without the execute permission, so the uninstaller is found and the failure
        // comes from starting it.
        if (install == QLatin1String("uninstaller not executable"))
            write_file(install_folder + QStringLiteral("/unins000.exe"), "not a program\n");
        AppInfo app = app_entry();
        app.install_dir_name = install_dir_name;
        const AppManager manager(settings());
        check_failure(failure_of([&] { manager.uninstall_app(app); }), message);
    }
};

// Runs with a QCoreApplication and no display, which is enough for the event loop that the waits
// need. The moc file is included because the test class with Q_OBJECT is declared in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestAppOperations)
#include "tst_app_operations.moc"
