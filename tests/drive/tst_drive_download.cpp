/*
 * Downloads files with GoogleDriveDownloader from servers run by the test and checks the saved
 * file, the failure message and the requests that arrived. For each row init makes a new fake
 * Drive service and an empty folder, and download() turns a LauncherError into its message, so an
 * empty string means success. Tests that need an answer of their own making start a
 * LocalHttpsServer with a certificate from the same authority and point download_base at it.
 * Failure tests that first put an older file at the target check that it is unchanged and that
 * nothing lies beside it.
 */
#include "clear_proxy_environment.h"
#include "core/launcher_error.h"
#include "drive/google_drive_downloader.h"
#include "refused_certificates.h"
#include "support_servers/fake_drive_service.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <future>
#include <memory>

using namespace std::chrono_literals;
using Scenario = FakeDriveService::Scenario;

// Both types are columns of test data, which Qt Test stores by meta type, so they have to be
// declared to Qt.
Q_DECLARE_METATYPE(Scenario)
Q_DECLARE_METATYPE(ServerResponse)

namespace {

const QString ID = QStringLiteral("1FakeDriveFileForTheLauncher0001");
// Put at the target beforehand, so that an untouched file can be told from one that was emptied,
// replaced or removed.
const QByteArray PREVIOUS = "the installer that was here before";

// The value depends on the offset, so a resume that loses, repeats or shifts data is noticed. i *
// 31 alone repeats after 256 bytes; i / 977 moves the pattern along, so byte 1024 is 1 where byte
// 0 is 0.
QByteArray bytes_of(qint64 size)
{
    // The loop sets each byte, so nothing uninitialized is left; size 0 gives an empty array.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + i / 977) & 0xff);
    return bytes;
}

QByteArray read_all(const QString& path)
{
    QFile file(path);
    // An unreadable or missing file gives a marker instead of an empty array, which would pass for
    // a correct download in the row with an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void write_file(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // A failed check leaves only this helper: the row is marked as failed, but the calling test
    // goes on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

} // namespace

class TestDriveDownload : public QObject {
    Q_OBJECT

private:
    // One authority serves all rows. It issues the certificates of the extra servers and is handed
    // to each fake service, so the downloader's list from drive->ca_certificates() covers both.
    // Being declared first, it also outlives the service.
    TestCertificateAuthority authority;
    std::unique_ptr<FakeDriveService> drive;
    std::unique_ptr<QTemporaryDir> folder;

    QString target() const { return folder->filePath(QStringLiteral("app_setup.exe")); }

    // The download's failure message, or an empty string when it succeeded.
    QString download(const QString& link, std::optional<DriveSettings> settings = {})
    {
        // Only the settings can be replaced. The certificates come from the fake service in any
        // case, so drive must exist even when the request goes to another server.
        const GoogleDriveDownloader downloader(settings ? *settings : drive->drive_settings(),
                                               drive->ca_certificates());
        try {
            downloader.download(link, target());
            return {};
        } catch (const LauncherError& error) {
            // Other exceptions are not caught: a failure that is not a LauncherError breaks the
            // test instead of passing for a message.
            return error.message();
        }
    }

    // Files in the folder besides the target: a temporary file must never stay behind.
    QStringList leftovers() const
    {
        // Hidden files are listed too, so a temporary file whose name starts with a dot is found.
        QStringList names = QDir(folder->path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("app_setup.exe"));
        return names;
    }

private slots:
    void initTestCase() { clear_proxy_environment(); }

    void init()
    {
        // A new service for each row starts with no files and no recorded requests, which the
        // exact request counts below rely on.
        drive = std::make_unique<FakeDriveService>(authority);
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
    }

    void cleanup()
    {
        drive.reset();
        folder.reset();
    }

    void saves_the_file_data()
    {
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<qint64>("size");
        // streamed serves content generated by offset instead of a byte array registered with the
        // service; existing puts an older file at the target first.
        QTest::addColumn<bool>("streamed");
        QTest::addColumn<bool>("existing");

        QTest::newRow("direct") << Scenario::direct << qint64(1000) << false << false;
        QTest::newRow("direct over an old file")
            << Scenario::direct << qint64(999) << false << true;
        // The older file matters here: a download of zero bytes must still replace it, not leave
        // it in place as if nothing had come.
        QTest::newRow("empty") << Scenario::direct << qint64(0) << false << true;
        QTest::newRow("confirmation form")
            << Scenario::confirmation << qint64(5000) << false << true;
        QTest::newRow("confirmation post form")
            << Scenario::confirmation_post << qint64(5000) << false << true;
        QTest::newRow("older token and cookie")
            << Scenario::legacy_token << qint64(5000) << false << true;
        QTest::newRow("busy then fine")
            << Scenario::busy_then_fine << qint64(2000) << false << true;
        QTest::newRow("cut, resumed with Range")
            << Scenario::cut_with_range << qint64(100000) << false << true;
        QTest::newRow("cut, Range ignored")
            << Scenario::cut_without_range << qint64(100000) << false << true;
        // The 7 extra bytes make the size, 3145735, no multiple of a round buffer size, so a lost
        // last piece would show.
        QTest::newRow("streamed") << Scenario::direct << qint64(3 * 1024 * 1024 + 7) << true
                                  << false;
        QTest::newRow("streamed after confirmation")
            << Scenario::confirmation << qint64(3 * 1024 * 1024) << true << true;
        QTest::newRow("streamed, cut")
            << Scenario::cut_with_range << qint64(3 * 1024 * 1024) << true << true;
    }

    void saves_the_file()
    {
        QFETCH(Scenario, scenario);
        QFETCH(qint64, size);
        QFETCH(bool, streamed);
        QFETCH(bool, existing);

        const QByteArray content =
            streamed ? FakeDriveService::streamed_content(0, size) : bytes_of(size);
        // Both branches serve exactly the bytes in content, so the comparison below holds for
        // either.
        if (streamed)
            drive->add_streamed_file(ID, size, scenario);
        else
            drive->add_file(ID, content, scenario);
        if (existing)
            write_file(target(), PREVIOUS);

        // Comparing the message with an empty string, not just a flag, puts the reason into the
        // test's output when a download fails.
        QCOMPARE(download(FakeDriveService::sharing_link(ID)), QString());
        QVERIFY(read_all(target()) == content);
        QCOMPARE(leftovers(), QStringList());
    }

    void refuses_data()
    {
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<QString>("message");

        QTest::newRow("private") << Scenario::private_file
                                 << QStringLiteral("This Google Drive file is not shared "
                                                   "publicly. Ask the publisher to share it "
                                                   "with \"Anyone with the link\".");
        const QString missing = QStringLiteral("This Google Drive file does not exist: it was "
                                               "deleted or the link is wrong. Ask the publisher "
                                               "for a current link.");
        QTest::newRow("missing") << Scenario::missing << missing;
        // Shared by two rows: both forms of the quota refusal must give the user the same
        // explanation.
        const QString quota = QStringLiteral(
            "Google Drive is refusing this file for now because too many people downloaded it "
            "recently. Try again later (it can take up to 24 hours).");
        QTest::newRow("quota") << Scenario::quota << quota;
        QTest::newRow("quota, forbidden") << Scenario::quota_forbidden << quota;
        QTest::newRow("malware") << Scenario::malware
                                 << QStringLiteral("Google Drive has flagged this file as "
                                                   "harmful, so only its owner can download it. "
                                                   "Contact the publisher.");
        QTest::newRow("unknown page")
            << Scenario::unknown_page
            << QStringLiteral("Google Drive answered with a web page (\"Google Drive - We're "
                              "sorry\") instead of the file. Try again later or contact the "
                              "publisher.");
        QTest::newRow("confirmation comes back")
            << Scenario::confirmation_repeats
            << QStringLiteral("Google Drive asked again to confirm the download instead of "
                              "sending the file. Try again later.");
        // The number of attempts is part of the message, so a change to the retry limit shows up
        // here, as one to the number of interruptions does in the next row.
        QTest::newRow("always busy")
            << Scenario::always_busy
            << QStringLiteral("Google Drive is busy (503 Service Unavailable) and did not send "
                              "the file in 4 attempts. Try again later.");
        QTest::newRow("always cut")
            << Scenario::always_cut
            << QStringLiteral("The connection to Google Drive was interrupted 6 times during "
                              "the download. Check your connection and try again.");
        // Redirects are described by the network policy; only the start is ours.
        QTest::newRow("redirect to http")
            << Scenario::insecure_redirect
            << QStringLiteral("Could not download the file from Google Drive: ");
        QTest::newRow("endless redirects")
            << Scenario::redirect_loop
            << QStringLiteral("Could not download the file from Google Drive: ");
        QTest::newRow("not an attachment")
            << Scenario::not_an_attachment
            << QStringLiteral("Google Drive answered with \"application/octet-stream\" content "
                              "that is not the file. Try again later or contact the "
                              "publisher.");
    }

    // Every refusal leaves the target as it was and no temporary file.
    void refuses()
    {
        QFETCH(Scenario, scenario);
        QFETCH(QString, message);

        // The content is large enough to be cut part way, which the row that is interrupted each
        // time needs; the scenario decides what is sent.
        drive->add_file(ID, bytes_of(100000), scenario);
        write_file(target(), PREVIOUS);

        const QString failure = download(FakeDriveService::sharing_link(ID));
        // Only the start is compared, since the rows about redirects give no more than that.
        QVERIFY2(failure.startsWith(message), qPrintable(failure));
        // The message must stay on one line, also where it quotes the title of a web page.
        QVERIFY(!failure.contains(u'\n'));
        QCOMPARE(read_all(target()), PREVIOUS);
        if (scenario == Scenario::insecure_redirect)
            QVERIFY2(failure.contains(QLatin1String("unencrypted")), qPrintable(failure));
        if (scenario == Scenario::redirect_loop) {
            // A client may repeat a request on its own when a kept-alive connection closes
            // under it, so count the distinct steps of the chain.
            QSet<QString> hops;
            for (const ServerRequest& request : drive->requests(ID))
                hops.insert(request.query.queryItemValue(QStringLiteral("hop")));
            // The first request plus the redirects followed: a limit of 5 would give 6 distinct
            // values. A request without a hop item reads as an empty string and counts as one
            // value.
            QCOMPARE(hops.size(), drive->drive_settings().max_redirects + 1);
        }
        QCOMPARE(leftovers(), QStringList());
    }

    void refuses_without_a_file_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("message");
        // 0 means that the link itself must be refused, before a connection is made.
        QTest::addColumn<int>("requests");

        QTest::newRow("folder")
            << QStringLiteral("https://drive.google.com/drive/folders/%1?usp=sharing").arg(ID)
            << QStringLiteral("This download link points to a Google Drive folder, not to a "
                              "file that can be downloaded. Ask the publisher for a link to the "
                              "installer file itself.")
            << 0;
        QTest::newRow("document")
            << QStringLiteral("https://docs.google.com/document/d/%1/edit").arg(ID)
            << QStringLiteral("This download link points to a Google Docs document, not to a "
                              "file that can be downloaded. Ask the publisher for a link to the "
                              "installer file itself.")
            << 0;
        QTest::newRow("no identifier")
            << QStringLiteral("https://drive.google.com/drive/my-drive")
            << QStringLiteral("This download link does not name a Google Drive file. Ask the "
                              "publisher for a link to the installer file.")
            << 0;
        // The identifier is well formed, so only the server can tell that the file does not exist;
        // hence the one request.
        QTest::newRow("nobody's identifier")
            << FakeDriveService::sharing_link(QStringLiteral("1NobodyRegisteredThisIdentifier00"))
            << QStringLiteral("This Google Drive file does not exist: it was deleted or the link "
                              "is wrong. Ask the publisher for a current link.")
            << 1;
    }

    void refuses_without_a_file()
    {
        QFETCH(QString, link);
        QFETCH(QString, message);
        QFETCH(int, requests);

        QCOMPARE(download(link), message);
        // Counts the requests to the whole server, not those for one identifier, so a request for
        // something else would be noticed too.
        QCOMPARE(drive->server().requests().size(), requests);
        // No older file is written in this test, so a refusal must not create the target either.
        QVERIFY(!QFile::exists(target()));
        QCOMPARE(leftovers(), QStringList());
    }

    // The host written in the link is never asked: only the identifier (and resource key)
    // travel, to the download host.
    void asks_only_the_download_host_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("resource_key");

        QTest::newRow("viewer on another host")
            << QStringLiteral("https://files.example.invalid/file/d/%1/view?usp=sharing").arg(ID)
            << QString();
        // The resource key has to be taken out of the link and sent along with the identifier.
        QTest::newRow("uc with a resource key")
            << QStringLiteral("https://drive.google.com/uc?export=download&id=%1"
                              "&resourcekey=0-AbCdEfGhIjKlMnOpQrStUv")
                   .arg(ID)
            << QStringLiteral("0-AbCdEfGhIjKlMnOpQrStUv");
    }

    void asks_only_the_download_host()
    {
        QFETCH(QString, link);
        QFETCH(QString, resource_key);

        drive->add_file(ID, bytes_of(1500));
        QCOMPARE(download(link), QString());
        QCOMPARE(read_all(target()), bytes_of(1500));

        const QList<ServerRequest> requests = drive->server().requests();
        // One request is enough here: it already carries confirm=t, and a plain file needs no
        // second round.
        QCOMPARE(requests.size(), 1);
        const ServerRequest& request = requests.front();
        QCOMPARE(request.path, QByteArray("/download"));
        QCOMPARE(request.query.queryItemValue(QStringLiteral("id")), ID);
        QCOMPARE(request.query.queryItemValue(QStringLiteral("export")),
                 QStringLiteral("download"));
        QCOMPARE(request.query.queryItemValue(QStringLiteral("confirm")), QStringLiteral("t"));
        // An absent item reads as an empty string, which is what the row without a key expects.
        QCOMPARE(request.query.queryItemValue(QStringLiteral("resourcekey")), resource_key);
        // A first request must ask for the whole file; Range belongs to a resume.
        QVERIFY(!request.headers.contains("range"));
    }

    void resumes_a_cut_download_data()
    {
        QTest::addColumn<Scenario>("scenario");
        QTest::newRow("Range honoured") << Scenario::cut_with_range;
        QTest::newRow("Range ignored") << Scenario::cut_without_range;
    }

    // The second request asks for the rest; a 206 is appended, a 200 starts over.
    void resumes_a_cut_download()
    {
        QFETCH(Scenario, scenario);
        constexpr qint64 size = 200000;
        drive->add_file(ID, bytes_of(size), scenario);

        QCOMPARE(download(FakeDriveService::sharing_link(ID)), QString());
        QCOMPARE(read_all(target()), bytes_of(size));

        const QList<ServerRequest> requests = drive->requests(ID);
        // The cut request and its continuation; anything more would mean that the download was
        // tried again without need.
        QCOMPARE(requests.size(), 2);
        QCOMPARE(drive->file_answers(ID), 2);
        const QByteArray range = requests[1].headers.value("range");
        // The range must be open at its end, as in bytes=65536-, to ask for all that is left.
        QVERIFY2(range.startsWith("bytes=") && range.endsWith('-'), range.constData());
        // Six characters stand before the number and one after it: bytes=65536- has 12 characters,
        // so 5 are taken from position 6, giving 65536. Malformed digits give 0 and fail the next
        // check.
        const qint64 offset = range.mid(6, range.size() - 7).toLongLong();
        // Above 0, because the part that arrived must be put to use; at most 100000, half the
        // file, because the cut comes by then and a later start would skip bytes that never
        // arrived.
        QVERIFY2(offset > 0 && offset <= size / 2, range.constData());
    }

    void retries_a_busy_answer()
    {
        drive->add_file(ID, bytes_of(1200), Scenario::busy_then_fine);
        QCOMPARE(download(FakeDriveService::sharing_link(ID)), QString());
        // The busy answer and the one that brought the file.
        QCOMPARE(drive->request_count(ID), 2);
    }

    void confirms_once_only()
    {
        drive->add_file(ID, bytes_of(1200), Scenario::confirmation_repeats);
        QVERIFY(!download(FakeDriveService::sharing_link(ID)).isEmpty());
        // The first request and one confirmation. When the form comes back, the download ends with
        // an error instead of confirming for ever.
        QCOMPARE(drive->request_count(ID), 2);
        // The file itself was never sent, so the failure cannot come from its content.
        QCOMPARE(drive->file_answers(ID), 0);
    }

    void gives_up_on_silence()
    {
        drive->add_file(ID, bytes_of(1200), Scenario::stalls);
        write_file(target(), PREVIOUS);
        DriveSettings settings = drive->drive_settings();
        // Shortened so that the silent server is given up on quickly; the other settings stay
        // those of the fake service.
        settings.data_timeout = 300ms;

        const QString failure = download(FakeDriveService::sharing_link(ID), settings);
        // The text goes on with the server that stayed silent, so only the part before it is
        // compared.
        QVERIFY2(failure.startsWith(QStringLiteral(
                     "Could not download the file from Google Drive: No answer from ")),
                 qPrintable(failure));
        QCOMPARE(read_all(target()), PREVIOUS);
        QCOMPARE(leftovers(), QStringList());
    }

    // Answers that would never end, or end only after filling the disk, are stopped for good:
    // no resume, the target as it was and nothing left beside it.
    void stops_hostile_answers_data()
    {
        QTest::addColumn<ServerResponse>("answer");
        QTest::addColumn<QString>("message");

        // The headers of an ordinary file download, copied into the answers below so that each is
        // refused for its one peculiarity and not for failing to be an attachment.
        ServerResponse attachment;
        attachment.headers = {{"Content-Type", "application/octet-stream"},
                              {"Content-Disposition", "attachment; filename=\"setup.exe\""}};

        // A byte every 20 ms is about 50 bytes a second. The pauses are too short to count as
        // silence, yet the 60000 bytes would take 20 minutes, so only a rule about speed can end
        // this.
        ServerResponse trickle = attachment;
        trickle.body = bytes_of(60000);
        trickle.trickle = 20ms;
        QTest::newRow("one byte at a time")
            << trickle
            << QStringLiteral("The download from Google Drive stalled: less than 1 KiB/s arrived "
                              "over 3 seconds. Check your connection and try again.");

        // The Content-Range announces 1000 bytes in all while the body has 300000, so the bytes
        // that arrive must be counted against the announcement.
        ServerResponse overlong = attachment;
        overlong.status = 206;
        overlong.headers.append({QByteArray("Content-Range"), QByteArray("bytes 0-999/1000")});
        overlong.body = bytes_of(300000);
        QTest::newRow("longer than its announced size")
            << overlong
            << QStringLiteral("Google Drive sent more than the 1000 bytes it announced for the "
                              "file, so the download was stopped. Try again later or contact the "
                              "publisher.");

        // Chunked, so no length is announced, and the generator has bytes for whatever offset it
        // is asked for. Only the limit on the file's size can stop this download.
        ServerResponse endless = attachment;
        endless.chunked = true;
        endless.stream = [](qint64 offset, qint64 max) {
            return FakeDriveService::streamed_content(offset, max);
        };
        // The body is not real gzip data: the Content-Encoding header alone must lead to the
        // refusal.
        ServerResponse compressed = attachment;
        compressed.headers.append({QByteArray("Content-Encoding"), QByteArray("gzip")});
        compressed.body = bytes_of(5000);
        QTest::newRow("compressed")
            << compressed
            << QStringLiteral("Google Drive sent the file compressed (\"gzip\") although it was "
                              "asked for the file as it is, so the download was stopped. Try "
                              "again later or contact the publisher.");

        QTest::newRow("endless without a length")
            << endless
            << QStringLiteral("Google Drive sent more than 64 KiB without announcing the file's "
                              "size, so the download was stopped. Try again later or contact "
                              "the publisher.");
    }

    void stops_hostile_answers()
    {
        QFETCH(ServerResponse, answer);
        QFETCH(QString, message);

        LocalHttpsServer server(authority.issue_server_identity());
        // The answer is captured by value, so the handler has its own copy to return.
        server.route("/download", [answer](const ServerRequest&) { return answer; });
        DriveSettings settings = drive->drive_settings();
        settings.download_base = server.url(QStringLiteral("/download"));
        // Together with the window below this asks for 3 * 1024 = 3072 bytes in 3 seconds; the
        // trickled answer brings about 150.
        settings.min_speed = 1024;
        // Longer than a TLS connection takes under Wine on a busy machine.
        settings.speed_window = 3s;
        // 65536 bytes, above the 60000 of the trickled answer, so that row can end only through
        // the speed rule. The endless answer runs into this limit.
        settings.max_file_size = 64 * 1024;
        write_file(target(), PREVIOUS);

        QCOMPARE(download(FakeDriveService::sharing_link(ID), settings), message);
        QCOMPARE(server.request_count("/download"), 1);
        QCOMPARE(read_all(target()), PREVIOUS);
        QCOMPARE(leftovers(), QStringList());
    }

    // Nothing is asked of a server whose certificate browsers refuse.
    void refuses_certificates_browsers_refuse_data() { refused_certificates::add_rows(); }

    void refuses_certificates_browsers_refuse()
    {
        QFETCH(CertificateShape, shape);
        QFETCH(QString, reason);

        LocalHttpsServer server(authority.issue_server_identity(shape));
        // The route would serve a proper attachment, so the certificate is the only reason to
        // refuse: a downloader that overlooked it would succeed and fail this test.
        server.route("/download", [](const ServerRequest&) {
            ServerResponse answer = ServerResponse::text(200, "application/octet-stream", "file");
            answer.headers.append({QByteArray("Content-Disposition"),
                                   QByteArray("attachment; filename=\"setup.exe\"")});
            return answer;
        });
        DriveSettings settings = drive->drive_settings();
        settings.download_base = server.url(QStringLiteral("/download"));
        write_file(target(), PREVIOUS);

        const QString message = download(FakeDriveService::sharing_link(ID), settings);
        // Compared up to the question mark that begins the query; the parameters after it are left
        // out of the comparison.
        const QString expected =
            QStringLiteral("Could not download the file from Google Drive: %1 (%2?")
                .arg(reason, settings.download_base.toDisplayString());
        QVERIFY2(message.startsWith(expected), qPrintable(message));
        // The connection must be given up during the TLS handshake, before the file's identifier
        // is sent.
        QCOMPARE(server.request_count("/download"), 0);
        QCOMPARE(read_all(target()), PREVIOUS);
        QCOMPARE(leftovers(), QStringList());
    }

    // An announced length past the limit, or past the free space of the download folder, is
    // refused from the head alone: nothing is written.
    void refuses_announced_sizes_it_cannot_take_data()
    {
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("message");
        QTest::newRow("past the limit")
            << qint64(1024 * 1024) << qint64(64 * 1024)
            << QStringLiteral("Google Drive announced 1 MiB for the file, more than the 64 KiB a "
                              "download may bring, so the download was not started. Contact "
                              "the publisher.");
        // No disk of a test machine holds a pebibyte.
        const qint64 pebibyte = qint64(1) << 50;
        // The limit is twice the announced size, so the size rule lets it pass and only the free
        // space can refuse it. 2^50 bytes are 2^20 GiB, the 1048576 of the message. The %1 waits
        // for the test, which knows the folder.
        QTest::newRow("past the free space")
            << pebibyte << 2 * pebibyte
            << QStringLiteral("There is not enough free space in %1 for the download of "
                              "1048576 GiB. Free some space and try again.");
    }
    void refuses_announced_sizes_it_cannot_take()
    {
        QFETCH(qint64, announced);
        QFETCH(qint64, limit);
        QFETCH(QString, message);

        ServerResponse huge;
        // Content-Length is set by hand to the announced size while the body has only 1000 bytes,
        // so the refusal can come only from what the header says.
        huge.headers = {{"Content-Type", "application/octet-stream"},
                        {"Content-Disposition", "attachment; filename=\"setup.exe\""},
                        {"Content-Length", QByteArray::number(announced)}};
        huge.body = bytes_of(1000);
        LocalHttpsServer server(authority.issue_server_identity());
        server.route("/download", [huge](const ServerRequest&) { return huge; });
        DriveSettings settings = drive->drive_settings();
        settings.download_base = server.url(QStringLiteral("/download"));
        settings.max_file_size = limit;
        write_file(target(), PREVIOUS);

        // The row about the limit has no %1, so arg leaves its text unchanged. The other gets the
        // target's folder, written with the system's separators.
        QCOMPARE(download(FakeDriveService::sharing_link(ID), settings),
                 message.arg(QDir::toNativeSeparators(QFileInfo(target()).absolutePath())));
        // The server was asked once and its answer settled the matter: trying again would bring
        // the same size.
        QCOMPARE(server.request_count("/download"), 1);
        QCOMPARE(read_all(target()), PREVIOUS);
        QCOMPARE(leftovers(), QStringList());
    }

    void reports_a_target_it_cannot_write()
    {
        drive->add_file(ID, bytes_of(1200));
        const QString missing_folder = folder->filePath(QStringLiteral("no such folder"));
        // Calls the downloader directly, because the helper download() writes to target() only,
        // and that folder exists.
        const GoogleDriveDownloader downloader(drive->drive_settings(), drive->ca_certificates());
        try {
            downloader.download(FakeDriveService::sharing_link(ID),
                                missing_folder + QStringLiteral("/app_setup.exe"));
            // Reached only when nothing was thrown.
            QFAIL("the download succeeded");
        } catch (const LauncherError& error) {
            QVERIFY2(error.message().startsWith(QStringLiteral("Cannot write the download to ")),
                     qPrintable(error.message()));
        }
        // The downloader must not create the folder that is missing, not even on its way to the
        // error.
        QVERIFY(!QFileInfo::exists(missing_folder));
    }

    // Installs call the downloader from worker threads.
    void downloads_on_a_worker_thread()
    {
        constexpr qint64 size = 2 * 1024 * 1024;
        // With a confirmation step, the worker has to make more than one request before the file
        // arrives.
        drive->add_streamed_file(ID, size, Scenario::confirmation);
        // The outcome comes back through a promise, which orders the worker's write before
        // this thread's read for the sanitizer too (it cannot see QThread::wait's).
        std::promise<QString> outcome;
        // Taken before the worker starts, so this thread holds its end of the promise from the
        // beginning.
        std::future<QString> failure = outcome.get_future();
        std::unique_ptr<QThread> worker(QThread::create(
            [&] { outcome.set_value(download(FakeDriveService::sharing_link(ID))); }));
        worker->start();
        // This thread only waits and leaves the service and the folder alone while the worker uses
        // them. After a successful wait the outcome is set, so get() returns at once.
        QVERIFY(worker->wait(60000));
        QCOMPARE(failure.get(), QString());
        QVERIFY(read_all(target()) == FakeDriveService::streamed_content(0, size));
    }
};

QTEST_GUILESS_MAIN(TestDriveDownload)
#include "tst_drive_download.moc"
