#include "app_manager/app_manager.h"
#include "core/launcher_error.h"
#include "drive/drive_rules.h"
#include "platform/platform.h"
#include "support_servers/fake_drive_service.h"
#include "support_servers/local_https_server.h"
#include "support_servers/test_certificate_authority.h"

#include "hostile_answers.h"
#include "install_test_support.h"
#include "refused_certificates.h"
#include "server_faults.h"
#include "work_wait.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <optional>
#include <variant>

using namespace install_test_support;
using namespace std::chrono_literals;
using Scenario = FakeDriveService::Scenario;

namespace {

// The faults of the download itself, beside those of the server it comes from.
enum class DownloadFault {
    web_page,
    truncated_every_time,
    checksum_mismatch,
    downloads_missing,
    installer_path_is_a_folder,
    disk_full,
    disk_full_without_length,
    stalls,
    longer_than_announced,
    endless_without_length,
};
using Fault = std::variant<ServerFault, DownloadFault>;

const QByteArray GOOD_INSTALLER = installer();

// The installer answered as Drive sends a file, from the offset a Range request asks for.
ServerResponse attachment(const QByteArray& content, const ServerRequest& request)
{
    ServerResponse response;
    response.headers = {{"Content-Type", "application/octet-stream"},
                        {"Content-Disposition", "attachment; filename=\"setup.exe\""},
                        {"Accept-Ranges", "bytes"}};
    const QByteArray range = request.headers.value("range");
    qint64 first = 0;
    if (range.startsWith("bytes=") && range.endsWith('-'))
        first = range.mid(6, range.size() - 7).toLongLong();
    if (first > 0) {
        response.status = 206;
        response.headers.append({"Content-Range", "bytes " + QByteArray::number(first) + '-' +
                                                      QByteArray::number(content.size() - 1) + '/' +
                                                      QByteArray::number(content.size())});
    }
    response.body = content.mid(first);
    return response;
}

// A thread for one install, waited for once it has ended (or when it goes). A QThread, not a
// std::thread: Qt on Windows adopts a foreign thread that runs an event loop and tears its data
// down later on a watcher thread of its own, racing with whatever the test does next. The flag,
// set last on the worker, orders its results before the test reads them for ThreadSanitizer.
class Worker {
public:
    ~Worker()
    {
        if (thread)
            thread->wait();
    }

    template <typename Task> void start(Task task)
    {
        thread.reset(QThread::create([this, task] {
            task();
            finished = true;
        }));
        thread->start();
    }
    bool ended() const { return finished; }
    bool wait_for_end()
    {
        // The worker ends once its task has returned.
        return thread->wait(QDeadlineTimer(WORK_WAIT)) && finished;
    }

private:
    std::unique_ptr<QThread> thread;
    std::atomic<bool> finished{false};
};

} // namespace

Q_DECLARE_METATYPE(Fault)

// Every test runs with a home folder and a Program Files folder of its own inside one temporary
// folder. Fake installers and programs note that they ran in the home folder, so a test can tell
// that nothing it refused was started.
class TestInstallFaults : public QObject {
    Q_OBJECT

private:
    TestCertificateAuthority authority;
    std::unique_ptr<FakeDriveService> drive;
    std::unique_ptr<LocalHttpsServer> own_server; // a server a test sets up for its case
    std::unique_ptr<QTemporaryDir> base;
    QString mount_point; // a small file system the test mounted, to unmount afterwards

    QString path(const QString& relative) const { return base->filePath(relative); }
    QString downloads() const { return path(QStringLiteral("home/Downloads")); }
    QString installer_path() const { return downloads() + QStringLiteral("/myapp_setup.exe"); }
    QString installer_marker() const { return path(QStringLiteral("home/installer-ran")); }
    QString program_marker() const { return path(QStringLiteral("home/program-ran")); }

    LauncherSettings settings() const
    {
        LauncherSettings result;
        result.drive = drive->drive_settings();
        result.extra_ca_certificates = drive->ca_certificates();
        result.uninstall_wait = 100ms;
        result.uninstall_poll_interval = 20ms;
        return result;
    }

    // Settings that fetch the file from own_server instead of the fake Drive service.
    LauncherSettings settings_for_own_server(std::optional<ServerIdentity> identity,
                                             ServerHandler handler)
    {
        own_server = std::make_unique<LocalHttpsServer>(std::move(identity));
        own_server->route("/download", std::move(handler));
        LauncherSettings result = settings();
        result.drive.download_base = own_server->url(QStringLiteral("/download"));
        return result;
    }

    static AppInfo app_entry(const char* file = "good") { return my_app_entry(file); }

    // What the system says when a file is saved into a folder that is not there.
    static QString missing_folder_words()
    {
        const QTemporaryDir folder;
        QSaveFile file(folder.filePath(QStringLiteral("missing/file")));
        if (file.open(QIODevice::WriteOnly))
            return QStringLiteral("(the system saved into a missing folder)");
        return file.errorString();
    }

    // Mounts a file system of `size` bytes over `folder`, or says why it cannot.
    QString mount_small_file_system(const QString& folder, const QString& size)
    {
#ifdef Q_OS_WIN
        Q_UNUSED(folder);
        Q_UNUSED(size);
        return QStringLiteral("Windows has no small file system (tmpfs) to mount over a folder.");
#endif
        QProcess mount;
        mount.start(QStringLiteral("mount"),
                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                     QStringLiteral("size=") + size, QStringLiteral("tmpfs"), folder});
        if (!mount.waitForFinished(30000) || mount.exitStatus() != QProcess::NormalExit ||
            mount.exitCode() != 0)
            return QStringLiteral("cannot mount a small file system here (needs root): ") +
                   QString::fromLocal8Bit(mount.readAllStandardError()).trimmed() +
                   mount.errorString();
        mount_point = folder;
        return {};
    }

    // Installs the app whose published hash is GOOD_INSTALLER's through `chosen`, in at least
    // `requests` requests, and leaves nothing in the Downloads folder.
    void installs_the_published_installer(const LauncherSettings& chosen, int requests)
    {
        AppInfo app = app_entry();
        app.sha256 = QString::fromLatin1(sha256_of(GOOD_INSTALLER));
        const AppManager manager(chosen);
        QCOMPARE(failure_of([&] { manager.download_and_install(app, [](int) {}); }),
                 QStringLiteral("(no failure)"));
        QVERIFY(own_server->request_count("/download") >= requests);
        QVERIFY(QFileInfo::exists(installer_marker()));
        QCOMPARE(entries_of(downloads()), QStringList());
    }

private slots:
    void initTestCase()
    {
        drive = std::make_unique<FakeDriveService>(authority);
        drive->add_file(drive_id("good"), GOOD_INSTALLER);
        drive->add_file(drive_id("alwayscut"), GOOD_INSTALLER, Scenario::always_cut);
        drive->add_streamed_file(drive_id("large"), 4 * 1024 * 1024);
    }

    void init()
    {
        base = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                               QStringLiteral("/brixtane faults-XXXXXX"));
        QVERIFY(base->isValid());
        qputenv("ProgramFiles(x86)", path(QStringLiteral("programs")).toUtf8());
        qputenv("USERPROFILE", path(QStringLiteral("home")).toUtf8());
        QVERIFY(QDir().mkpath(downloads()));
    }

    void cleanup()
    {
        if (!mount_point.isEmpty()) {
            QProcess::execute(QStringLiteral("umount"), {mount_point});
            mount_point.clear();
        }
        own_server.reset();
        base.reset();
    }

    // Each fault ends the install with a clear one-line message; nothing runs, and the
    // Downloads folder holds what it held before: no partial or temporary file.
    void download_faults_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("message"); // a pattern the whole message matches

        const QString transfer = QStringLiteral("Could not download the file from Google Drive: ");
        // Two resumes are allowed; a resumed request that brings nothing new ends it sooner.
        const QString interrupted =
            QStringLiteral("The connection to Google Drive was interrupted [23] times during the "
                           "download\\. Check your connection and try again\\.");
        const QString handshake = transfer + QStringLiteral("SSL handshake failed: ");
        const QString cannot_write = QStringLiteral("Cannot write the download to .*: ");
        // Whether the client still reads the bytes before the reset arrives is up to its
        // network stack: the download is then resumed until it gives up or a resume brings
        // nothing, or it fails at once.
        QTest::newRow("connection reset mid-body, every time")
            << Fault(ServerFault::reset_mid_body)
            << QStringLiteral("(%1|%2Connection closed .*)").arg(interrupted, transfer);
        QTest::newRow("accepts and never answers")
            << Fault(ServerFault::never_answers)
            << transfer + QStringLiteral("No answer from .* within 0.3 seconds");
        QTest::newRow("untrusted certificate")
            << Fault(ServerFault::untrusted_certificate)
            << handshake + QStringLiteral("The issuer certificate.* could not be found.*");
        QTest::newRow("wrong host name")
            << Fault(ServerFault::wrong_host_name)
            << handshake + QStringLiteral("The host name did not match .*");
        QTest::newRow("expired certificate")
            << Fault(ServerFault::expired_certificate)
            << handshake + QStringLiteral("The certificate has expired .*");
        QTest::newRow("redirect from HTTPS to HTTP")
            << Fault(ServerFault::redirect_to_http)
            << transfer + QStringLiteral("Refused the redirect of https://.* to the unencrypted "
                                         "address http://.*");
        QTest::newRow("redirect loop") << Fault(ServerFault::redirect_loop)
                                       << transfer + QStringLiteral("Too many redirects for .*");
        QTest::newRow("web page holding a script")
            << Fault(DownloadFault::web_page)
            << QStringLiteral("Google Drive answered with a web page instead of the file\\..*");
        QTest::newRow("truncated every time")
            << Fault(DownloadFault::truncated_every_time) << interrupted;
        QTest::newRow("published checksum differs")
            << Fault(DownloadFault::checksum_mismatch)
            << QStringLiteral("Download failed\\. The downloaded file does not match its "
                              "published checksum\\.");
        // The reason is the system's own words for a missing folder, as the user's system
        // says it ("No such file or directory", "The system cannot find the path specified.").
        QTest::newRow("Downloads folder missing")
            << Fault(DownloadFault::downloads_missing)
            << cannot_write + QRegularExpression::escape(missing_folder_words());
        QTest::newRow("installer path is a folder")
            << Fault(DownloadFault::installer_path_is_a_folder)
            << cannot_write + QStringLiteral("Filename refers to a directory");
        QTest::newRow("slower than the speed floor")
            << Fault(DownloadFault::stalls)
            << QStringLiteral("The download from Google Drive stalled: less than 1 KiB/s arrived "
                              "over 0\\.3 seconds\\. Check your connection and try again\\.");
        const QString stopped = QStringLiteral(", so the download was stopped\\. Try again later "
                                               "or contact the publisher\\.");
        QTest::newRow("longer than announced")
            << Fault(DownloadFault::longer_than_announced)
            << QStringLiteral("Google Drive sent more than the \\d+ bytes it announced for the "
                              "file") +
                   stopped;
        QTest::newRow("endless without a length")
            << Fault(DownloadFault::endless_without_length)
            << QStringLiteral("Google Drive sent more than 64 KiB without announcing the file's "
                              "size") +
                   stopped;
        // An announced length is weighed against the free space before anything is written;
        // without one, the write that finds the disk full says so.
        QTest::newRow("disk full")
            << Fault(DownloadFault::disk_full)
            << QStringLiteral("There is not enough free space in .* for the download of 4 MiB. "
                              "Free some space and try again.");
        QTest::newRow("disk full, length not announced")
            << Fault(DownloadFault::disk_full_without_length)
            << cannot_write + QStringLiteral("No space left on device");
    }
    void download_faults()
    {
        QFETCH(Fault, fault);
        QFETCH(QString, message);

        LauncherSettings chosen = settings();
        AppInfo app = app_entry();
        const auto serve_installer = [](const ServerRequest& request) {
            return attachment(GOOD_INSTALLER, request);
        };
        // Chunked, so that no length is announced, and without end.
        const auto serve_endless_stream = [](const ServerRequest& request) {
            ServerResponse response = attachment(GOOD_INSTALLER, request);
            response.chunked = true;
            response.stream = [](qint64, qint64 max) {
                return QByteArray(max, 'z');
            };
            return response;
        };
        QStringList leftovers; // what the Downloads folder holds afterwards
        std::unique_ptr<FaultyServer> faulty_server;
        if (const auto* server_fault = std::get_if<ServerFault>(&fault)) {
            faulty_server = std::make_unique<FaultyServer>(*server_fault, authority, "/download",
                                                           serve_installer);
            chosen.drive.download_base = faulty_server->url();
            if (*server_fault == ServerFault::reset_mid_body)
                chosen.drive.max_resumes = 2;
            if (*server_fault == ServerFault::never_answers)
                chosen.drive.data_timeout = 300ms;
        } else {
            switch (std::get<DownloadFault>(fault)) {
            case DownloadFault::web_page:
                chosen = settings_for_own_server(
                    authority.issue_server_identity(), [](const ServerRequest&) {
                        return ServerResponse::text(200, "text/html; charset=utf-8",
                                                    GOOD_INSTALLER);
                    });
                break;
            case DownloadFault::stalls:
                chosen = settings_for_own_server(
                    authority.issue_server_identity(), [](const ServerRequest& request) {
                        ServerResponse response = attachment(GOOD_INSTALLER, request);
                        response.trickle = 20ms;
                        return response;
                    });
                chosen.drive.speed_window = 300ms;
                break;
            case DownloadFault::longer_than_announced:
                chosen = settings_for_own_server(
                    authority.issue_server_identity(), [](const ServerRequest& request) {
                        ServerResponse response = attachment(GOOD_INSTALLER, request);
                        const QByteArray size = QByteArray::number(GOOD_INSTALLER.size());
                        response.status = 206;
                        response.headers.append({QByteArray("Content-Range"),
                                                 "bytes 0-" +
                                                     QByteArray::number(GOOD_INSTALLER.size() - 1) +
                                                     '/' + size});
                        response.body += QByteArray(1024 * 1024, 'z');
                        return response;
                    });
                break;
            case DownloadFault::endless_without_length:
                chosen = settings_for_own_server(authority.issue_server_identity(),
                                                 serve_endless_stream);
                chosen.drive.max_file_size = 64 * 1024;
                break;
            case DownloadFault::truncated_every_time:
                app = app_entry("alwayscut");
                chosen.drive.max_resumes = 2;
                break;
            case DownloadFault::checksum_mismatch: {
                QByteArray tampered = GOOD_INSTALLER;
                tampered.back() = ' ';
                app.sha256 = QString::fromLatin1(sha256_of(tampered));
                break;
            }
            case DownloadFault::downloads_missing:
                QVERIFY(QDir(downloads()).removeRecursively());
                break;
            case DownloadFault::installer_path_is_a_folder:
                write_file(installer_path() + QStringLiteral("/keep.txt"), "the user's");
                leftovers = QStringList{QStringLiteral("myapp_setup.exe")};
                break;
            case DownloadFault::disk_full:
            case DownloadFault::disk_full_without_length:
                if (const QString why =
                        mount_small_file_system(downloads(), QStringLiteral("256k"));
                    !why.isEmpty())
                    QSKIP(qPrintable(why));
                app = app_entry("large");
                if (fault == Fault(DownloadFault::disk_full_without_length))
                    chosen = settings_for_own_server(authority.issue_server_identity(),
                                                     serve_endless_stream);
                break;
            }
        }

        const AppManager manager(chosen);
        std::vector<int> progress;
        const QString failure = failure_of(
            [&] { manager.download_and_install(app, [&](int p) { progress.push_back(p); }); });
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(message))
                     .match(failure)
                     .hasMatch(),
                 qPrintable(failure));
        QVERIFY2(!failure.contains(QLatin1Char('\n')), qPrintable(failure));
        QVERIFY(!QFileInfo::exists(installer_marker()));
        QCOMPARE(progress, (std::vector<int>{5}));
        if (fault == Fault(DownloadFault::downloads_missing)) {
            QVERIFY(!QFileInfo::exists(downloads()));
        } else {
            QCOMPARE(entries_of(downloads()), leftovers);
        }
        if (fault == Fault(DownloadFault::installer_path_is_a_folder))
            QCOMPARE(read_file(installer_path() + QStringLiteral("/keep.txt")),
                     QByteArray("the user's"));
    }

    // Neither a certificate that browsers refuse nor an installer sent compressed gets as far as
    // a file in the Downloads folder, let alone a run.
    void refuses_certificates_browsers_refuse_data()
    {
        refused_certificates::add_rows();
    }

    void refuses_certificates_browsers_refuse()
    {
        QFETCH(CertificateShape, shape);
        QFETCH(QString, reason);

        const AppManager manager(settings_for_own_server(
            authority.issue_server_identity(shape),
            [](const ServerRequest& request) { return attachment(GOOD_INSTALLER, request); }));
        const QString failure =
            failure_of([&] { manager.download_and_install(app_entry(), [](int) {}); });
        const QString expected =
            QStringLiteral("Could not download the file from Google Drive: %1 (%2?")
                .arg(reason, own_server->url(QStringLiteral("/download")).toDisplayString());
        QVERIFY2(failure.startsWith(expected), qPrintable(failure));
        QCOMPARE(own_server->request_count("/download"), 0);
        QVERIFY(!QFileInfo::exists(installer_marker()));
        QCOMPARE(entries_of(downloads()), QStringList());
    }

    // Past a bound on the bytes around the body, the download ends at once with the bound's
    // reason: no resume, nothing saved, nothing run.
    void bounds_answers_around_their_body_data()
    {
        hostile_answers::add_rows();
    }

    void bounds_answers_around_their_body()
    {
        QFETCH(ServerResponse, answer);
        QFETCH(BoundReason, reason);
        const AppManager manager(settings_for_own_server(
            authority.issue_server_identity(), [answer](const ServerRequest&) { return answer; }));
        const QString failure =
            failure_of([&] { manager.download_and_install(app_entry(), [](int) {}); });
        const QUrl address = drive_rules::download_url(own_server->url(QStringLiteral("/download")),
                                                       {drive_id("good"), {}});
        QCOMPARE(failure, drive_rules::messages::transfer_failed(reason(address)));
        QCOMPARE(own_server->request_count("/download"), 1);
        QVERIFY(!QFileInfo::exists(installer_marker()));
        QCOMPARE(entries_of(downloads()), QStringList());
    }

    void refuses_a_compressed_installer()
    {
        const AppManager manager(
            settings_for_own_server(authority.issue_server_identity(), [](const ServerRequest&) {
                ServerResponse response = attachment(GOOD_INSTALLER, ServerRequest());
                response.headers.append({QByteArray("Content-Encoding"), QByteArray("gzip")});
                return response;
            }));
        const QString failure =
            failure_of([&] { manager.download_and_install(app_entry(), [](int) {}); });
        QCOMPARE(failure,
                 QStringLiteral("Google Drive sent the file compressed (\"gzip\") although it was "
                                "asked for the file as it is, so the download was stopped. Try "
                                "again later or contact the publisher."));
        QVERIFY(!QFileInfo::exists(installer_marker()));
        QCOMPARE(entries_of(downloads()), QStringList());
    }

    // A connection reset half-way through is resumed where it stopped, and the pieces make up
    // the published file exactly.
    void resumes_after_a_connection_reset()
    {
        int answers = 0;
        const LauncherSettings chosen = settings_for_own_server(
            authority.issue_server_identity(), [&answers](const ServerRequest& request) {
                ServerResponse response = attachment(GOOD_INSTALLER, request);
                if (answers++ == 0)
                    response.cut_after = response.body.size() / 2;
                return response;
            });
        installs_the_published_installer(chosen, 2);
    }

    // A resumed answer of unknown total ("*") that brings less than the rest is resumed again:
    // the file keeps the size it was announced with, and is not run short.
    void resumes_again_after_a_short_range()
    {
        int answers = 0;
        const LauncherSettings chosen = settings_for_own_server(
            authority.issue_server_identity(), [&answers](const ServerRequest& request) {
                ServerResponse response = attachment(GOOD_INSTALLER, request);
                if (answers++ == 0) {
                    // The head and half the body, then the end of the connection.
                    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: " +
                                      QByteArray::number(GOOD_INSTALLER.size()) + "\r\n";
                    for (const auto& [name, value] : response.headers)
                        head += name + ": " + value + "\r\n";
                    response.raw = head + "\r\n" + GOOD_INSTALLER.left(GOOD_INSTALLER.size() / 2);
                } else if (response.status == 206) {
                    const qint64 first = GOOD_INSTALLER.size() - response.body.size();
                    if (answers == 2)
                        response.body = response.body.left(10);
                    const qint64 last = first + response.body.size() - 1;
                    for (auto& [name, value] : response.headers)
                        if (name == "Content-Range")
                            value = "bytes " + QByteArray::number(first) + '-' +
                                    QByteArray::number(last) + "/*";
                }
                return response;
            });
        installs_the_published_installer(chosen, 3);
    }

    // The client stops at the declared length: what it runs is exactly the declared bytes, and
    // whatever the server sends beyond them goes nowhere.
    void ignores_a_body_beyond_its_declared_length()
    {
        const QByteArray installer = install_test_support::installer(
            ending("record_size", {QStringLiteral("${USERPROFILE}/size")}));
        const QByteArray surplus(8 * 1024 * 1024, 'z');
        const LauncherSettings chosen =
            settings_for_own_server(authority.issue_server_identity(), [&](const ServerRequest&) {
                ServerResponse response;
                response.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                               "Content-Disposition: attachment; filename=\"setup.exe\"\r\n"
                               "Content-Length: " +
                               QByteArray::number(installer.size()) + "\r\n\r\n" + installer +
                               surplus;
                return response;
            });
        AppInfo app = app_entry();
        app.sha256 = QString::fromLatin1(sha256_of(installer));
        const AppManager manager(chosen);
        QCOMPARE(failure_of([&] { manager.download_and_install(app, [](int) {}); }),
                 QStringLiteral("(no failure)"));
        QCOMPARE(read_file(path(QStringLiteral("home/size"))).trimmed(),
                 QByteArray::number(installer.size()));
        QCOMPARE(entries_of(downloads()), QStringList());
    }

    // Downloads that the system will not start, or that end badly, fail with one line and
    // leave nothing behind. "{installer}" stands for the installer path as the user sees it;
    // an empty message for the system's own, whatever it says.
    void installer_faults_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("runs");

        QByteArray random_bytes = "MZ";
        QRandomGenerator generator(20261221);
        while (random_bytes.size() < 4096)
            random_bytes.append(static_cast<char>(generator.bounded(256)));
        // What a shell would run, but it is no program, and the launcher uses no shell.
        QByteArray without_interpreter = "echo ran > \"$USERPROFILE/installer-ran\"\n";
        without_interpreter.append(QByteArray(1200, '\n'));

        QTest::newRow("random bytes") << random_bytes << QString() << false;
        QTest::newRow("script without an interpreter line")
            << without_interpreter << QString() << false;
        QTest::newRow("crashes") << installer(ending("crash"))
                                 << QStringLiteral("The installer {installer} crashed or was "
                                                   "killed.")
                                 << true;
    }
    void installer_faults()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QFETCH(bool, runs);

        drive->add_file(drive_id("fault"), content);
        const AppManager manager(settings());
        const QString failure =
            failure_of([&] { manager.download_and_install(app_entry("fault"), [](int) {}); });
        QVERIFY2(!failure.contains(QLatin1Char('\n')), qPrintable(failure));
        if (message.isEmpty()) {
            QVERIFY2(!failure.isEmpty() && failure != QLatin1String("(no failure)") &&
                         !failure.startsWith(QLatin1String("The installer")),
                     qPrintable(failure));
        } else {
            QCOMPARE(failure, QString(message).replace(QStringLiteral("{installer}"),
                                                       platform::native_path(installer_path())));
        }
        QCOMPARE(QFileInfo::exists(installer_marker()), runs);
        QCOMPARE(entries_of(downloads()), QStringList());
    }

    // One manager serves every card: an installer that never ends holds up its own install
    // only. Another install completes meanwhile, and ending the first fails only that one.
    void a_hanging_installer_holds_up_only_its_own_install()
    {
        // The hanging installer ends itself as a killed program once the test lets it.
        const QString running = path(QStringLiteral("home/hanging-runs"));
        const QString end_file = path(QStringLiteral("home/end-hanging"));
        drive->add_file(drive_id("hangs"),
                        installer(FakeAppScript()
                                      .run("write", {running, QString()})
                                      .run("wait_for", {end_file, QStringLiteral("600")})
                                      .run("kill")));
        drive->add_file(drive_id("other"),
                        installer({}, QStringLiteral("Other"), QStringLiteral("Other.exe")));
        AppInfo hanging = app_entry("hangs");
        hanging.id = QStringLiteral("hanging");
        AppInfo other = app_entry("other");
        other.id = QStringLiteral("other");
        other.title = QStringLiteral("Other");
        other.install_dir_name = QStringLiteral("Other");
        other.executable_name = QStringLiteral("Other.exe");
        const AppManager manager(settings());

        QString hanging_failure = QStringLiteral("not run");
        QString other_failure = QStringLiteral("not run");
        Worker first;
        Worker second;
        bool killed = false;
        const auto end_hanging_installer = [&] {
            if (!killed) {
                QFile file(end_file);
                killed = file.open(QIODevice::WriteOnly);
            }
        };
        // Also on an early return, before the workers are joined.
        const auto cleanup = qScopeGuard(end_hanging_installer);
        first.start([&] {
            hanging_failure =
                failure_of([&] { manager.download_and_install(hanging, [](int) {}); });
        });
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(running), WORK_WAIT_MS);

        second.start([&] {
            other_failure = failure_of([&] { manager.download_and_install(other, [](int) {}); });
        });
        QVERIFY(second.wait_for_end());
        QCOMPARE(other_failure, QStringLiteral("(no failure)"));
        QCOMPARE(manager.get_app_status(other).status, QString::fromLatin1(STATUS_INSTALLED));
        QVERIFY(!first.ended());
        QCOMPARE(entries_of(downloads()), QStringList{QStringLiteral("hanging_setup.exe")});

        end_hanging_installer();
        QVERIFY(killed);
        QVERIFY(first.wait_for_end());
        QCOMPARE(hanging_failure, QStringLiteral("The installer %1 crashed or was killed.")
                                      .arg(platform::native_path(
                                          downloads() + QStringLiteral("/hanging_setup.exe"))));
        QCOMPARE(entries_of(downloads()), QStringList());
    }

    // A name that is not one plain file-name part never leads outside the install roots: each
    // operation refuses it before anything is downloaded or started, even where this system
    // would accept the name (a folder "C:" or "CON" is fine here, not on Windows). Programs
    // planted where the name points note it if they run.
    void name_rules_hold_for_every_operation_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("name");

        const QStringList names{
            QStringLiteral("a/b"),   QStringLiteral("a\\b"),      QStringLiteral(".."),
            QStringLiteral("."),     QStringLiteral("../My App"), QStringLiteral("C:"),
            QStringLiteral("C:App"), QStringLiteral("CON"),       QStringLiteral("nul.txt"),
            QStringLiteral("com1"),  QStringLiteral("LPT9.log"),  QStringLiteral("aux "),
            QStringLiteral("")};
        for (const char* operation : {"install", "launch", "uninstall"}) {
            for (const char* field : {"id", "install_dir_name", "executable_name"}) {
                // Launch and uninstall never use the id.
                if (QByteArray(operation) != "install" && QByteArray(field) == "id")
                    continue;
                for (const QString& name : names)
                    QTest::addRow("%s, %s \"%s\"", operation, field, qPrintable(name))
                        << QString::fromLatin1(operation) << QString::fromLatin1(field) << name;
            }
        }
    }
    void name_rules_hold_for_every_operation()
    {
        QFETCH(QString, operation);
        QFETCH(QString, field);
        QFETCH(QString, name);

        AppInfo app = app_entry();
        if (field == QLatin1String("id"))
            app.id = name;
        else if (field == QLatin1String("install_dir_name"))
            app.install_dir_name = name;
        else
            app.executable_name = name;

        // Plants the program and uninstaller where the names would point in every root. (With
        // a bad id the names are good, and such an install would simply be found.)
        const FakeAppScript planted =
            FakeAppScript().run("append", {program_marker(), QStringLiteral("ran")});
        for (const QString& root : {path(QStringLiteral("programs/Brixtane")),
                                    path(QStringLiteral("home/AppData/Local/Brixtane"))}) {
            if (field == QLatin1String("id"))
                break;
            const QString folder = root + QLatin1Char('/') + app.install_dir_name;
            const bool made = QDir().mkpath(folder);
            for (const QString& file : {app.executable_name, QStringLiteral("unins000.exe")}) {
                const QString target = folder + QLatin1Char('/') + file;
                if (target.endsWith(QLatin1Char('/')) || QFileInfo(target).isDir())
                    continue;
#ifdef Q_OS_WIN
                // May fail: there the name may be a device or a drive.
                if (made)
                    planted.write_to(target);
#else
                QVERIFY(made);
                write_program(target, planted);
#endif
            }
#ifdef Q_OS_WIN
            // Why the rule matters there: these names are devices, never files, so
            // nothing of that name appears, whatever a write to it did.
            // (Wine keeps "C:" and "C:App" as plain names, Windows does not: not checked.)
            const QStringList not_files{QStringLiteral("CON"), QStringLiteral("nul.txt"),
                                        QStringLiteral("com1"), QStringLiteral("LPT9.log"),
                                        QStringLiteral("aux ")};
            if (not_files.contains(name)) {
                const QStringList names_in_root = entries_of(root);
                const QStringList names_in_folder = made ? entries_of(folder) : QStringList();
                QVERIFY2(!names_in_root.contains(name.trimmed(), Qt::CaseInsensitive) &&
                             !names_in_folder.contains(name.trimmed(), Qt::CaseInsensitive),
                         qPrintable((names_in_root + names_in_folder).join(QLatin1Char(','))));
            }
#endif
        }

        const AppManager manager(settings());
        const qsizetype requests_before = drive->server().requests().size();
        QString failure;
        QString expected;
        if (operation == QLatin1String("install")) {
            failure = failure_of([&] { manager.download_and_install(app, [](int) {}); });
            expected =
                field == QLatin1String("id")
                    ? QStringLiteral("Cannot install My App: its catalogue entry has no valid id.")
                    : QStringLiteral("Cannot install My App: its catalogue entry names an invalid "
                                     "folder or program.");
        } else if (operation == QLatin1String("launch")) {
            failure = failure_of([&] { manager.launch_app(app); });
            expected = QStringLiteral("Could not find installation for My App");
        } else {
            failure = failure_of([&] { manager.uninstall_app(app); });
            expected = QStringLiteral("Installation directory for My App not found.");
        }
        QCOMPARE(failure, expected);
        QCOMPARE(manager.get_app_status(app).status, QString::fromLatin1(STATUS_NOT_INSTALLED));
        QCOMPARE(drive->server().requests().size(), requests_before);
        // Installers and uninstallers are waited for, so their markers tell at once; a launched
        // program is not, so for a launch the refusal shows in the lookup that finds nothing to
        // start although a program sits where the name points.
        QVERIFY(!QFileInfo::exists(program_marker()));
        QVERIFY(!QFileInfo::exists(installer_marker()));
        QVERIFY(!manager._find_existing_install(app));
    }
};

QTEST_GUILESS_MAIN(TestInstallFaults)
#include "tst_install_faults.moc"
