/*
 * Runs HttpClient against HTTPS servers inside the test process and checks what comes back: the
 * answer and the request the server recorded, or the exact reason for a failure. Each test gives
 * the server a route or fallback, calls the client, then looks at the result and often at the
 * server's request count, which shows whether a refusal came before or after a request went out.
 * Routes have to be set before the client is called. Data slots describe answers as ServerResponse
 * values, so a new case is mostly a new row. The last test covers the decoding of body text and
 * needs no server.
 */
#include "clear_proxy_environment.h"
#include "core/launcher_error.h"
#include "hostile_answers.h"
#include "net/http_client.h"
#include "net/text_decoding.h"
#include "refused_certificates.h"
#include "result_check.h"
#include "server_faults.h"
#include "support_servers/local_https_server.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <thread>

#include <array>
#include <future>
#include <memory>
#include <utility>

using namespace std::chrono_literals;

// QTest keeps the values of a data table by metatype; this lets hostile_answers_data() use
// TransferLimits as a column. It has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(TransferLimits)

namespace {

// The wait for data in requests that should end for another reason. A request that does run into
// it fails with a text about time, which the expected fragments do not match.
constexpr std::chrono::milliseconds TIMEOUT = 5s;
#ifdef Q_OS_WIN
constexpr std::chrono::milliseconds DEADLINE = 10s; // TLS handshakes are slow under Wine
#else
// Has to leave room for a TLS connection and the "/quick" answer, or get_each would hand over
// nothing. One row waits it out in full and the late-result test sleeps for twice as long, so a
// larger value slows the run.
constexpr std::chrono::milliseconds DEADLINE = 2s;
#endif
// A limit that a fault must reach: longer than a TLS connection takes under Wine on a busy
// machine, so that the request has reached the server by then.
constexpr std::chrono::milliseconds SHORT_LIMIT = 3s;
// The size limit is inclusive: bodies of exactly 65536 bytes must pass and bodies of 65537 must
// fail. The texts expected in hostile_answers_data() spell it as 64 KiB, so both change together.
constexpr qint64 LIMIT = 64 * 1024;

// The error text of a request that must fail.
QString failure_of(const HttpClient& client, const QUrl& url, const TransferLimits& limits)
{
    // A success is turned into a text as well, so the caller's comparison fails and shows the
    // status. Exceptions other than LauncherError are not caught here.
    try {
        const HttpResponse response = client.get(url, limits);
        return QStringLiteral("unexpected success with status %1").arg(response.status);
    } catch (const LauncherError& error) {
        return error.message();
    }
}

// Bytes whose value depends on their offset, so a misplaced piece shows.
QByteArray pattern(qint64 offset, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // Times 7 alone repeats every 256 bytes, so a piece moved by 4096 would look right. The
    // quotient adds one after each 4093 bytes: offset 0 gives 0, while offset 4096 gives (28672 +
    // 1) & 0xff = 1.
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(((offset + i) * 7 + (offset + i) / 4093) & 0xff);
    return bytes;
}

// The CRC-32 that ends a gzip stream.
quint32 crc32_of(const QByteArray& data)
{
    // Built on the first call and kept. Each entry is the effect of one byte, worked out low bit
    // first: 128 is shifted seven times down to 1, and the eighth step turns that into 0xEDB88320,
    // so this is entry 128.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> values{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 value = n;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? 0xEDB88320u ^ (value >> 1) : value >> 1;
            values[n] = value;
        }
        return values;
    }();
    // Starting from all ones makes leading zero bytes change the result; from zero they would
    // leave it at zero. With the inversion at the end, empty data gives 0.
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data)
        crc = table[(crc ^ static_cast<quint8>(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// An answer whose body is `plain` packed with that Content-Encoding. qCompress gives the zlib
// format that "deflate" stands for, after a length of its own; gzip wraps the same deflate data
// in another header and trailer.
ServerResponse packed_answer(const QByteArray& encoding, const QByteArray& plain)
{
    // Drops the four length bytes that qCompress puts in front, which are no part of the zlib
    // format. For "deflate" the rest is sent as it is.
    const QByteArray zlib = qCompress(plain, 9).mid(4);
    QByteArray body = zlib;
    if (encoding == "gzip") {
        // The explicit length of 10 is needed because the header contains zero bytes, at which a
        // plain C string would end. The zlib data loses its 2-byte header and its 4-byte checksum,
        // 6 bytes in all, which leaves the bare deflate data.
        body = QByteArray("\x1f\x8b\x08\0\0\0\0\0\0\xff", 10) + zlib.mid(2, zlib.size() - 6);
        // The trailer is the checksum and then the unpacked size, each as four bytes with the
        // lowest first. A plain size of 65535 is written as FF FF 00 00. Both describe the
        // unpacked data, not the packed body.
        for (const quint32 value : {crc32_of(plain), static_cast<quint32>(plain.size())})
            for (int shift = 0; shift < 32; shift += 8)
                body += static_cast<char>((value >> shift) & 0xFF);
    }
    ServerResponse answer = ServerResponse::text(200, "application/json", body);
    answer.headers.append({QByteArray("Content-Encoding"), encoding});
    return answer;
}

} // namespace

// QTest runs each private slot as a test and feeds it the rows of the slot with the same name plus
// "_data". The helpers stand outside the slots section, so they are not taken for tests.
class TestHttpClient : public QObject {
    Q_OBJECT

private:
    // Shared by all tests: init() has it sign the server's identity and gives its certificate to
    // the client. Tests that need a broken or unknown identity make a server of their own.
    TestCertificateAuthority authority;
    std::unique_ptr<LocalHttpsServer> server;
    std::unique_ptr<HttpClient> client;

    // The message must be a single line and contain every fragment, in whatever case. A failed
    // QVERIFY2 returns from this helper and not from the test, so the checks after a call still
    // run; the test is marked as failed all the same.
    void expect_failure(const QUrl& url, const QStringList& fragments,
                        const TransferLimits& limits = TransferLimits{TIMEOUT})
    {
        const QString message = failure_of(*client, url, limits);
        QVERIFY2(!message.contains(QLatin1Char('\n')), qPrintable(message));
        for (const QString& fragment : fragments)
            QVERIFY2(message.contains(fragment, Qt::CaseInsensitive),
                     qPrintable(QStringLiteral("\"%1\" lacks \"%2\"").arg(message, fragment)));
    }

    // "/quick" answers at once, "/silent" never.
    void serve_quick_and_silent()
    {
        // Routes set here last for one test or data row, since init() makes a new server for the
        // next.
        server->route("/quick", [](const ServerRequest&) {
            return ServerResponse::text(200, "image/png", "quick");
        });
        server->route("/silent", [](const ServerRequest&) {
            ServerResponse silent;
            silent.never_answer = true;
            return silent;
        });
    }

private slots:
    // QTest calls this once, ahead of the first init(), so that no client is built before the
    // proxy settings have been dealt with.
    void initTestCase() { clear_proxy_environment(); }

    void init()
    {
        // Runs before each data row as well as before each plain test. Request lists and counts
        // therefore start from zero, and no connection or limit carries over from the row before.
        server = std::make_unique<LocalHttpsServer>(authority.issue_server_identity());
        client = std::make_unique<HttpClient>(QList<QSslCertificate>{authority.certificate()});
    }

    void cleanup()
    {
        // The client goes before the server it talks to. The server may already be gone, as after
        // server_stops_with_connections_open(); reset() on an empty pointer does nothing.
        client.reset();
        server.reset();
    }

    void success_data()
    {
        QTest::addColumn<ServerResponse>("answer");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("content_type");
        QTest::addColumn<qint64>("max_body_size");

        QTest::newRow("small body")
            << ServerResponse::text(200, "application/json; charset=utf-8", "[1, 2]")
            << QByteArray("[1, 2]") << QByteArray("application/json; charset=utf-8") << LIMIT;

        // 3145745 bytes: far above LIMIT, and 17 bytes past a round size so that the last piece is
        // a short one.
        const qint64 size = 3 * 1024 * 1024 + 17;
        ServerResponse streamed;
        streamed.headers.append(
            {QByteArray("Content-Type"), QByteArray("application/octet-stream")});
        streamed.streamed_length = size;
        // Makes each piece from its own offset, so the joined pieces equal pattern(0, size) only
        // if none is lost, doubled or out of place.
        streamed.stream = [](qint64 offset, qint64 max) {
            return pattern(offset, max);
        };
        // A max_body_size of 0 means no size limit, as this row shows with about 3 MiB. The value
        // needs the exact type of its column, hence qint64(0).
        QTest::newRow("streamed body")
            << streamed << pattern(0, size) << QByteArray("application/octet-stream") << qint64(0);

        // The client must pass over the 103 head and report the status, type and body of the one
        // after it. The row sets no status, so success() compares with the default of
        // ServerResponse, which has to match the 200 in the raw text.
        ServerResponse after_interim;
        after_interim.raw = "HTTP/1.1 103 Early Hints\r\nLink: </style.css>\r\n\r\n"
                            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                            "Content-Length: 2\r\n\r\nok";
        QTest::newRow("after an interim answer")
            << after_interim << QByteArray("ok") << QByteArray("text/plain") << LIMIT;

        // A 204 has no body, but the content type from its head must still be reported.
        ServerResponse empty = ServerResponse::text(204, "text/plain", {});
        QTest::newRow("no content") << empty << QByteArray() << QByteArray("text/plain") << LIMIT;

        const QByteArray full = pattern(0, LIMIT);
        QTest::newRow("body of exactly the size limit")
            << ServerResponse::text(200, "image/png", full) << full << QByteArray("image/png")
            << LIMIT;
        // A chunked answer announces no total, so the client has to count the bytes as they come;
        // a count that stops at the limit instead of past it would fail here.
        ServerResponse chunked = ServerResponse::text(200, "image/png", full);
        chunked.chunked = true;
        QTest::newRow("chunked body of exactly the size limit")
            << chunked << full << QByteArray("image/png") << LIMIT;

        // The client unpacks these itself; the size limit applies to what they unpack to.
        const QByteArray under = pattern(0, LIMIT - 1);
        QTest::newRow("gzip body just under the size limit")
            << packed_answer("gzip", under) << under << QByteArray("application/json") << LIMIT;
        QTest::newRow("deflate body of exactly the size limit")
            << packed_answer("deflate", full) << full << QByteArray("application/json") << LIMIT;
    }

    void success()
    {
        QFETCH(ServerResponse, answer);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, content_type);
        QFETCH(qint64, max_body_size);
        // The handler holds its own copy of the answer, because it runs on the server's thread.
        server->route("/file", [answer](const ServerRequest&) { return answer; });

        // The route matches the path without the query. The address must come back in the response
        // unchanged, while the server reads the "%20" of the query as a space.
        const QUrl url = server->url(QStringLiteral("/file?name=a%20b"));
        // The members are the longest wait for data, the limit for the whole transfer and the
        // largest body. The empty second one sets no limit on the whole transfer.
        const HttpResponse response = client->get(url, TransferLimits{TIMEOUT, {}, max_body_size});
        QCOMPARE(response.url, url);
        QCOMPARE(response.status, answer.status);
        QCOMPARE(response.content_type, content_type);
        // Sizes are compared first because a mismatch then prints two numbers. The bodies go
        // through QVERIFY, which does not print their content.
        QCOMPARE(response.body.size(), body.size());
        QVERIFY(response.body == body);

        const QList<ServerRequest> requests = server->requests();
        // Exactly one request: the client must not ask again for an answer it already has.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.front().method, QByteArray("GET"));
        QCOMPARE(requests.front().path, QByteArray("/file"));
        QCOMPARE(requests.front().query.queryItemValue(QStringLiteral("name")),
                 QStringLiteral("a b"));
    }

    void followed_redirect()
    {
        // The handler runs on the server's thread: it gets the address, not the test's pointer.
        const QUrl target = server->url(QStringLiteral("/new"));
        server->route("/old", [target](const ServerRequest&) {
            return ServerResponse::redirect(302, target);
        });
        server->route("/new", [](const ServerRequest&) {
            return ServerResponse::text(200, "text/plain", "moved here");
        });

        const HttpResponse response =
            client->get(server->url(QStringLiteral("/old")), TransferLimits{TIMEOUT});
        // The response carries the address that gave the body, not the one that was asked for.
        QCOMPARE(response.url, server->url(QStringLiteral("/new")));
        QCOMPARE(response.status, 200);
        QCOMPARE(response.body, QByteArray("moved here"));
    }

    void failures_data()
    {
        QTest::addColumn<ServerResponse>("answer");
        QTest::addColumn<QStringList>("fragments");
        QTest::addColumn<int>("timeout_ms");

        QTest::newRow("404 with the standard reason")
            << ServerResponse::text(404, "text/html", "<html>missing</html>")
            << QStringList{QStringLiteral("404"), QStringLiteral("Not Found")} << 5000;

        // When the server sends a reason of its own, the message must quote that and not the
        // standard text for 503.
        ServerResponse own_reason = ServerResponse::text(503, "text/plain", "later");
        own_reason.reason = "Down For Maintenance";
        QTest::newRow("503 with its own reason")
            << own_reason << QStringList{QStringLiteral("503 Down For Maintenance")} << 5000;

        ServerResponse silent;
        silent.never_answer = true;
        // The 300 ms must appear as "0.3 seconds", so the message may not round the limit to whole
        // seconds.
        QTest::newRow("never answers")
            << silent << QStringList{QStringLiteral("No answer"), QStringLiteral("0.3 seconds")}
            << 300;

        // The connection ends after 50000 of the 200000 bytes. The part that did arrive must not
        // be returned as a success.
        ServerResponse cut =
            ServerResponse::text(200, "application/octet-stream", QByteArray(200000, 'x'));
        cut.cut_after = 50000;
        QTest::newRow("connection reset mid-body") << cut << QStringList{} << 5000;

        ServerResponse dropped;
        dropped.drop_connection = true;
        QTest::newRow("connection dropped") << dropped << QStringList{} << 5000;

        // The relative address leads back to the "/item" route that failures() sets, so each
        // redirect ends in the same one until the client gives up.
        ServerResponse loop = ServerResponse::redirect(302, QUrl(QStringLiteral("/item")));
        QTest::newRow("redirect loop") << loop << QStringList{QStringLiteral("redirects")} << 5000;
    }

    void failures()
    {
        QFETCH(ServerResponse, answer);
        QFETCH(QStringList, fragments);
        QFETCH(int, timeout_ms);
        server->route("/item", [answer](const ServerRequest&) { return answer; });

        const QUrl url = server->url(QStringLiteral("/item"));
        // The address is added to the fragments of each row. Rows with an empty list thus still
        // check something: the text failure_of() makes for a success has no address in it and
        // would not match.
        expect_failure(url, fragments << url.toDisplayString(),
                       TransferLimits{std::chrono::milliseconds(timeout_ms)});
    }

    // Answers that would hold the client for ever or fill its memory are stopped as they
    // arrive, each with its own one-line reason.
    void hostile_answers_data()
    {
        QTest::addColumn<ServerResponse>("answer");
        QTest::addColumn<TransferLimits>("limits");
        QTest::addColumn<QStringList>("fragments");

        // The 60 seconds are far more than these rows take, so an end by size is told from an end
        // by time through the text.
        const TransferLimits bounded{TIMEOUT, 60s, LIMIT};
        const QStringList too_large{QStringLiteral("is larger than the limit of 64 KiB")};
        const QByteArray oversized(LIMIT + 1, 'x');

        QTest::newRow("Content-Length past the limit")
            << ServerResponse::text(200, "application/json", oversized) << bounded << too_large;
        ServerResponse chunked = ServerResponse::text(200, "application/json", oversized);
        chunked.chunked = true;
        QTest::newRow("chunked body past the limit") << chunked << bounded << too_large;

        // Chunked and with no streamed_length, the body has no end. The stream ignores the offset
        // and always fills the piece it is asked for.
        ServerResponse endless = ServerResponse::text(200, "application/json", {});
        endless.chunked = true;
        endless.stream = [](qint64, qint64 max) {
            return QByteArray(max, ' ');
        };
        QTest::newRow("endless chunked body") << endless << bounded << too_large;

        // Zeros pack about a thousand to one: a few kilobytes that unpack past the limit, and
        // past 10 MiB.
        const QByteArray zeros(16 * 1024 * 1024, '\0');
        // 16 MiB is 256 times LIMIT, yet packed it takes about 16 KB and stays below LIMIT. A
        // check on the received bytes alone would let it through; the unpacked bytes have to be
        // counted.
        QTest::newRow("gzip bomb past the limit")
            << packed_answer("gzip", zeros) << bounded << too_large;
        QTest::newRow("deflate bomb past the limit")
            << packed_answer("deflate", zeros) << bounded << too_large;
        // The same followed by a megabyte that does not pack, so that more arrives than the
        // client reads ahead of the reader.
        QByteArray noise(1024 * 1024, Qt::Uninitialized);
        // A fixed seed gives the same bytes, and so the same packed size, on every run.
        QRandomGenerator generator(20260412);
        // fillRange writes whole 4-byte numbers: 1048576 / 4 = 262144 of them, with no remainder.
        // With a size that is not a multiple of 4 the last bytes would stay uninitialized.
        generator.fillRange(reinterpret_cast<quint32*>(noise.data()),
                            noise.size() / qsizetype(sizeof(quint32)));
        QTest::newRow("gzip bomb longer than the client reads ahead")
            << packed_answer("gzip", zeros + noise) << bounded << too_large;

        // 1000 bytes at 20 ms each take about 20 seconds. Each gap is far below the 5 second wait
        // for data, so it is the 3 second limit on the whole transfer that must end the request.
        ServerResponse trickle =
            ServerResponse::text(200, "application/json", QByteArray(1000, 'x'));
        trickle.trickle = 20ms;
        QTest::newRow("one byte at a time past the deadline")
            << trickle << TransferLimits{TIMEOUT, SHORT_LIMIT, LIMIT}
            << QStringList{QStringLiteral("did not complete within 3 seconds")};
        // At 20 ms a byte, 64 KiB would take over 20 minutes, so the size limit cannot end this
        // row ahead of the time limit.
        ServerResponse chunked_trickle = endless;
        chunked_trickle.trickle = 20ms;
        QTest::newRow("endless chunks one byte at a time past the deadline")
            << chunked_trickle << TransferLimits{TIMEOUT, SHORT_LIMIT, LIMIT}
            << QStringList{QStringLiteral("did not complete within 3 seconds")};

        // Each silence is a little longer than the wait for data allows: the first one counts,
        // from the head's last byte.
        ServerResponse pauses = ServerResponse::text(200, "application/json", "[1]");
        // 3000 ms plus a tenth is 3300 ms between pieces, against an allowed silence of 3000 ms.
        // The 60 seconds for the whole transfer are not reached.
        pauses.trickle = SHORT_LIMIT + SHORT_LIMIT / 10;
        QTest::newRow("pauses between pieces a little past the wait for data")
            << pauses << TransferLimits{SHORT_LIMIT, 60s, LIMIT}
            << QStringList{QStringLiteral("No answer from"), QStringLiteral("3 seconds")};

        ServerResponse silent;
        silent.never_answer = true;
        // The wait for data also covers the time before the first byte of an answer, and gives the
        // same "No answer from" text as a silence within the body.
        QTest::newRow("no answer before the deadline")
            << silent << TransferLimits{SHORT_LIMIT, 60s, LIMIT}
            << QStringList{QStringLiteral("No answer from"), QStringLiteral("3 seconds")};

        // A failure status outranks the body: the message must name the status, not the size, even
        // though this body would also pass the limit.
        ServerResponse failed_endless = endless;
        failed_endless.status = 404;
        QTest::newRow("failure status with an endless body")
            << failed_endless << bounded << QStringList{QStringLiteral("404 Not Found")};
        QTest::newRow("failure status with a body past the limit")
            << ServerResponse::text(503, "text/html", oversized) << bounded
            << QStringList{QStringLiteral("503 Service Unavailable")};
    }

    void hostile_answers()
    {
        QFETCH(ServerResponse, answer);
        QFETCH(TransferLimits, limits);
        QFETCH(QStringList, fragments);
        server->route("/item", [answer](const ServerRequest&) { return answer; });

        const QUrl url = server->url(QStringLiteral("/item"));
        expect_failure(url, fragments << url.toDisplayString(), limits);
        // A stopped answer is final: the client must not send the request again.
        QCOMPARE(server->requests().size(), 1);
    }

    // Past a bound on the bytes around the body, the catalogue and the icons end at once with
    // the bound's reason, long before any limit of time would.
    void bounds_answers_around_their_body_data() { hostile_answers::add_rows(); }

    void bounds_answers_around_their_body()
    {
        QFETCH(ServerResponse, answer);
        QFETCH(BoundReason, reason);
        server->set_fallback([answer](const ServerRequest&) { return answer; });
        // With 30 seconds for both times, an answer that slips past its bound shows up as a
        // different text or a long wait.
        const TransferLimits patient{30s, 30s, LIMIT};

        const QUrl catalogue = server->url(QStringLiteral("/apps.json"));
        QCOMPARE(failure_of(*client, catalogue, patient), reason(catalogue));
        const QUrl icon = server->url(QStringLiteral("/icons/app.png"));
        // get_all() does not throw for a failed request but puts the text into that address's
        // result. It must be the same text that get() throws.
        const std::vector<HttpResult> icons = client->get_all({icon}, patient, 4);
        QVERIFY(!icons.front().response);
        QCOMPARE(icons.front().error, reason(icon));
        // One request for the catalogue and one for the icon, neither of them repeated.
        QCOMPARE(server->requests().size(), 2);
    }

    // A percent sign in the address must not be taken for a placeholder of the message.
    void timeout_message_keeps_percent_signs_of_the_address()
    {
        ServerResponse silent;
        silent.never_answer = true;
        server->route("/stall", [silent](const ServerRequest&) { return silent; });

        // The "%2" in "%2B" looks like a placeholder of QString::arg(). If the address were
        // inserted before a second argument, that argument would replace it and the address would
        // come out garbled.
        const QUrl url = server->url(QStringLiteral("/stall?name=a%2Bb"));
        expect_failure(url, {url.toDisplayString(), QStringLiteral("3 seconds")},
                       TransferLimits{SHORT_LIMIT});
    }

    void connection_refused()
    {
        // Port 0 lets the system pick a free port. Once the listener is closed, nothing answers
        // there and the connection is refused.
        QTcpServer closed_port;
        QVERIFY(closed_port.listen(QHostAddress::LocalHost, 0));
        // The address is built before close(), since serverPort() returns 0 when the server is not
        // listening.
        const QUrl url(
            QStringLiteral("https://127.0.0.1:%1/apps.json").arg(closed_port.serverPort()));
        closed_port.close();

        expect_failure(url, {QStringLiteral("refused"), url.toDisplayString()});
    }

    void tls_failures_data()
    {
        QTest::addColumn<ServerFault>("fault");
        QTest::addColumn<QString>("problem");
        // The second value is a piece of the TLS library's own wording, so a library that words
        // its errors differently needs other texts here.
        QTest::newRow("untrusted authority")
            << ServerFault::untrusted_certificate << QStringLiteral("issuer certificate");
        QTest::newRow("wrong host name")
            << ServerFault::wrong_host_name << QStringLiteral("host name did not match");
        QTest::newRow("expired") << ServerFault::expired_certificate
                                 << QStringLiteral("certificate has expired");
    }

    void tls_failures()
    {
        QFETCH(ServerFault, fault);
        QFETCH(QString, problem);

        const FaultyServer broken(fault, authority, "/apps.json", [](const ServerRequest&) {
            return ServerResponse::text(200, "text/plain", "no");
        });
        expect_failure(broken.url(), {QStringLiteral("SSL handshake failed"), problem,
                                      broken.url().toDisplayString()});
        // The handshake fails before anything is sent, so the server behind the fault must have
        // seen no request.
        QCOMPARE(broken.server_behind_the_fault()->requests().size(), 0);
    }

    // An authority the system does not know is trusted by the client it is given to, and by
    // that client only.
    void trusts_the_authorities_it_is_given()
    {
        // This authority is unknown to the fixture's client. The local server hides the member of
        // the same name for the rest of the test.
        const TestCertificateAuthority own(TestCertificateAuthority::Trust::stranger);
        LocalHttpsServer server(own.issue_server_identity());
        server.set_fallback(
            [](const ServerRequest&) { return ServerResponse::text(200, "text/plain", "ok"); });
        const QUrl address = server.url(QStringLiteral("/apps.json"));

        const HttpClient trusting({own.certificate()});
        QCOMPARE(trusting.get(address, TransferLimits{TIMEOUT}).body, QByteArray("ok"));
        QVERIFY(failure_of(*client, address, TransferLimits{TIMEOUT})
                    .startsWith(QStringLiteral("SSL handshake failed")));
        // The one request is from the trusting client; the other client must break off before it
        // sends its own.
        QCOMPARE(server.requests().size(), 1);
    }

    // Whatever the TLS library lets through, the catalogue and the icons are not read.
    void refuses_certificates_browsers_refuse_data() { refused_certificates::add_rows(); }

    void refuses_certificates_browsers_refuse()
    {
        QFETCH(CertificateShape, shape);
        QFETCH(QString, reason);

        LocalHttpsServer broken(authority.issue_server_identity(shape));
        broken.set_fallback(
            [](const ServerRequest&) { return ServerResponse::text(200, "text/plain", "[]"); });

        const QUrl catalogue = broken.url(QStringLiteral("/apps.json"));
        // The whole text is compared, not just fragments. Passing both values to a single arg()
        // call replaces them in one pass, so a percent sign in the address is left alone.
        QCOMPARE(failure_of(*client, catalogue, TransferLimits{TIMEOUT}),
                 QStringLiteral("%1 (%2)").arg(reason, catalogue.toDisplayString()));
        const QUrl icon = broken.url(QStringLiteral("/icons/app.png"));
        const std::vector<HttpResult> icons = client->get_all({icon}, TransferLimits{TIMEOUT}, 4);
        QCOMPARE(icons.front().error,
                 QStringLiteral("%1 (%2)").arg(reason, icon.toDisplayString()));
        // Neither request may reach the server: the certificate is refused before the request goes
        // out, not after the answer has come.
        QCOMPARE(broken.requests().size(), 0);
    }

    void https_to_http_redirect_refused()
    {
        const FaultyServer redirecting(
            ServerFault::redirect_to_http, authority, "/apps.json", [](const ServerRequest&) {
                return ServerResponse::text(200, "application/json", "[]");
            });
        // The server behind this fault speaks plain HTTP and is the target of the redirect. It
        // would answer with a valid list, so following the redirect would show as a success.
        const LocalHttpsServer& plain = *redirecting.server_behind_the_fault();
        const QUrl target = plain.url(QStringLiteral("/apps.json"));
        QCOMPARE(target.scheme(), QStringLiteral("http"));

        expect_failure(redirecting.url(), {QStringLiteral("unencrypted"), target.toDisplayString(),
                                           redirecting.url().toDisplayString()});
        // The target must not even be contacted, as the request itself would already travel
        // unencrypted.
        QCOMPARE(plain.requests().size(), 0);
    }

    void get_all_keeps_order_and_bounds_requests_in_flight()
    {
        const int count = 12;
        const int max_in_flight = 3;
        // The handler reads count without capturing it, which works because count is a const int
        // with a constant value. As an ordinary variable it would need a capture.
        server->set_fallback([](const ServerRequest& request) {
            ServerResponse answer = request.path == "/icons/5.png"
                                        ? ServerResponse::text(404, "text/plain", "gone")
                                        : ServerResponse::text(200, "image/png", request.path);
            // Later requests answer sooner, so completion order differs from input order.
            answer.delay =
                std::chrono::milliseconds(50 + 10 * (count - request.path.mid(7).toInt()));
            return answer;
        });
        std::vector<QUrl> urls;
        for (int i = 0; i < count; ++i)
            urls.push_back(server->url(QStringLiteral("/icons/%1.png").arg(i)));

        const std::vector<HttpResult> results =
            client->get_all(urls, TransferLimits{TIMEOUT}, max_in_flight);

        QCOMPARE(results.size(), urls.size());
        for (int i = 0; i < count; ++i) {
            const HttpResult& result = results[static_cast<size_t>(i)];
            // One failed address in the middle must keep its place with an error and leave the
            // results around it untouched.
            if (i == 5) {
                QVERIFY(!result.response);
                QVERIFY2(result.error.contains(QStringLiteral("404")), qPrintable(result.error));
                continue;
            }
            QVERIFY2(result.response, qPrintable(result.error));
            // The server sends the request's path as the body, so this proves that result i
            // belongs to address i.
            QCOMPARE(result.response->body, QStringLiteral("/icons/%1.png").arg(i).toUtf8());
        }
        QCOMPARE(server->requests().size(), count);
        // The peak may not pass the bound, and it must reach at least 2: a client that sent one
        // request after the other would keep the bound too.
        QCOMPARE_LE(server->peak_requests_in_progress(), max_in_flight);
        QCOMPARE_GE(server->peak_requests_in_progress(), 2);
    }

    void get_each_hands_over_each_result_as_it_finishes_data()
    {
        QTest::addColumn<bool>("valid_address");
        QTest::addColumn<ServerResponse>("answer");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");

        // The test allows 1000 bytes, so these 500 fit and the 2000 of the row for the size limit
        // do not.
        const QByteArray small(500, 's');
        QTest::newRow("body") << true << ServerResponse::text(200, "image/png", small) << small
                              << QString();
        QTest::newRow("failure status") << true << ServerResponse::text(404, "text/plain", "gone")
                                        << QByteArray() << QStringLiteral("404");
        QTest::newRow("past the size limit")
            << true << ServerResponse::text(200, "image/png", QByteArray(2000, 'x')) << QByteArray()
            << QStringLiteral("larger than the limit of 1000 bytes");
        // An invalid address gets its error without a request, so the answer in this row is never
        // sent. The result must still be handed over like the others.
        QTest::newRow("invalid address")
            << false << ServerResponse() << QByteArray() << QStringLiteral("Invalid address");
    }

    // The first request's answer is held back by its server until the second one's result has
    // been handed over: each result leaves while others are still on their way, and the held
    // one follows with its body, all before the call returns.
    void get_each_hands_over_each_result_as_it_finishes()
    {
        QFETCH(bool, valid_address);
        QFETCH(ServerResponse, answer);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);

        std::promise<void> release;
        // The handler is stored as a copyable function, and a plain future cannot be copied; a
        // shared one can.
        std::shared_future<void> released = release.get_future().share();
        // A server of its own, because the waiting handler blocks that server's thread and the
        // second answer has to get out meanwhile.
        LocalHttpsServer holding(authority.issue_server_identity());
        holding.route("/held", [released](const ServerRequest&) {
            // The wait has an end so that a client which hands over nothing early cannot block the
            // server's thread for good. The body then reads "never released" and fails the last
            // check.
            const bool in_time = released.wait_for(TIMEOUT) == std::future_status::ready;
            return ServerResponse::text(200, "image/png", in_time ? "held" : "never released");
        });
        server->route("/answer", [answer](const ServerRequest&) { return answer; });
        const std::vector<QUrl> urls = {holding.url(QStringLiteral("/held")),
                                        valid_address ? server->url(QStringLiteral("/answer"))
                                                      : QUrl()};
        TransferLimits limits{TIMEOUT};
        limits.max_body_size = 1000;

        std::vector<std::pair<size_t, HttpResult>> handed_over;
        bool returned = false;
        // Two lanes put both requests on their way at once; with one, the held request would keep
        // the second from starting. The returned flag catches a result handed over after the call
        // has ended.
        client->get_each(urls, limits, 2, [&](size_t index, HttpResult result) {
            QVERIFY(!returned);
            handed_over.emplace_back(index, std::move(result));
            // Only the first result may release the held answer, since a second set_value() on the
            // same promise throws.
            if (handed_over.size() == 1)
                release.set_value();
        });
        returned = true;

        QCOMPARE(handed_over.size(), size_t(2));
        QCOMPARE(handed_over[0].first, size_t(1));
        verify_result(handed_over[0].second, body, error);
        // A failed check inside verify_result() leaves that function only, so the test has to stop
        // itself.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(handed_over[1].first, size_t(0));
        const HttpResult& held = handed_over[1].second;
        QVERIFY2(held.response, qPrintable(held.error));
        QCOMPARE(held.response->body, QByteArray("held"));
    }

    void get_each_gives_up_at_its_deadline_data()
    {
        QTest::addColumn<QStringList>("paths"); // an empty one stands for an invalid address
        QTest::addColumn<int>("deadline_ms");
        QTest::addColumn<QList<size_t>>("handed_over");
        // Two lanes: the silent requests hold both when the deadline comes.
        QTest::newRow("lanes busy at the deadline")
            << QStringList{QStringLiteral("/quick"), QStringLiteral("/silent"),
                           QStringLiteral("/silent"), QStringLiteral("/queued"),
                           QStringLiteral("/queued")}
            << int(DEADLINE.count()) << QList<size_t>{0};
        // A deadline of 0 ms has passed before the call starts, so not even the first address may
        // be asked for.
        QTest::newRow("deadline already past")
            << QStringList{QStringLiteral("/quick"), QStringLiteral("/queued")} << 0
            << QList<size_t>();
        // Invalid addresses need no lane and no answer. Both are handed over, in input order, and
        // the call ends without waiting for the deadline to matter.
        QTest::newRow("invalid addresses only")
            << QStringList{QString(), QString()} << int(DEADLINE.count()) << QList<size_t>{0, 1};
    }
    // What is not known by the deadline is never handed over nor asked for, and the client
    // serves its next call as before.
    void get_each_gives_up_at_its_deadline()
    {
        QFETCH(QStringList, paths);
        QFETCH(int, deadline_ms);
        QFETCH(QList<size_t>, handed_over);
        serve_quick_and_silent();
        server->route("/queued", [](const ServerRequest&) {
            return ServerResponse::text(200, "image/png", "queued");
        });
        std::vector<QUrl> urls;
        for (const QString& path : paths)
            urls.push_back(path.isEmpty() ? QUrl() : server->url(path));
        // Ten times the deadline, so that a request's own limits cannot end it first. If they did,
        // its error would be handed over and the list of indexes would not match.
        const TransferLimits limits{10 * DEADLINE, 10 * DEADLINE};

        QList<size_t> handed;
        // In the first row "/quick" and one "/silent" start. "/quick" ends and hands over 0, the
        // second "/silent" takes its lane, and both lanes stay busy until the deadline. The
        // "/queued" addresses never get a turn.
        client->get_each(
            urls, limits, 2, [&](size_t index, const HttpResult&) { handed.append(index); },
            QDeadlineTimer(deadline_ms));
        QCOMPARE(handed, handed_over);
        QCOMPARE(server->request_count("/queued"), 0);
        if (deadline_ms == 0)
            QCOMPARE(server->request_count("/quick"), 0);

        // Two requests over two lanes: requests given up in the call before must not go on holding
        // a lane or spoil the new answers.
        const std::vector<HttpResult> after = client->get_all(
            {server->url(QStringLiteral("/quick")), server->url(QStringLiteral("/quick"))}, limits,
            2);
        for (const HttpResult& result : after)
            QVERIFY2(result.response && result.response->body == "quick", qPrintable(result.error));
    }

    // A result handed over after the deadline has passed does not keep the requests still in
    // flight going: they end with the deadline, though they have no limit of their own.
    void get_each_ends_at_its_deadline_after_a_late_result()
    {
        serve_quick_and_silent();
        QList<size_t> handed;
        // The limits are empty, so the deadline is the one thing that can end "/silent"; a client
        // that missed it would hang here.
        client->get_each(
            {server->url(QStringLiteral("/quick")), server->url(QStringLiteral("/silent")),
             server->url(QStringLiteral("/quick"))},
            TransferLimits{}, 2,
            [&](size_t index, const HttpResult&) {
                handed.append(index);
                // By the end of this sleep the deadline has passed. The client must then notice
                // it, drop "/silent" and not start the third address, which is why "/quick" is
                // counted once.
                std::this_thread::sleep_for(2 * DEADLINE);
            },
            QDeadlineTimer(DEADLINE));
        QCOMPARE(handed, QList<size_t>{0});
        QCOMPARE(server->request_count("/quick"), 1);
    }

    // A redirect's body is not read, and a long one ends the request.
    void refuses_a_redirect_with_an_endless_body()
    {
        server->route("/moved", [this](const ServerRequest&) {
            ServerResponse moved =
                ServerResponse::redirect(302, server->url(QStringLiteral("/after")));
            moved.chunked = true;
            moved.stream = [](qint64, qint64 max) {
                return QByteArray(int(std::min<qint64>(max, 4096)), 'r');
            };
            return moved;
        });
        const QUrl moved = server->url(QStringLiteral("/moved"));
        // No size limit is passed here, so the 64 KiB is the client's own bound for the body of a
        // redirect. It is not taken from LIMIT, though the number is the same.
        QCOMPARE(failure_of(*client, moved, TransferLimits{TIMEOUT}),
                 QStringLiteral("The answer from %1 is larger than the limit of 64 KiB")
                     .arg(moved.toDisplayString()));
        // A redirect whose body breaks the bound is not followed, even though its target is known
        // from the head.
        QCOMPARE(server->request_count("/after"), 0);
    }

    // A client keeps its connections between calls; each call still has its own limits.
    void later_calls_have_their_own_limits()
    {
        server->route("/body", [](const ServerRequest&) {
            return ServerResponse::text(200, "text/plain", QByteArray(1000, 'x'));
        });
        server->route("/silent", [](const ServerRequest&) {
            ServerResponse silent;
            silent.never_answer = true;
            return silent;
        });
        const QUrl body = server->url(QStringLiteral("/body"));
        QCOMPARE(client->get(body, TransferLimits{TIMEOUT}).body.size(), 1000);

        // The same 1000-byte body that the first call accepted must now fail at 100 bytes, on a
        // client that has already been used.
        TransferLimits small{TIMEOUT};
        small.max_body_size = 100;
        for (const HttpResult& result : client->get_all({body, body}, small, 2)) {
            QVERIFY(!result.response);
            QVERIFY2(result.error.contains(QStringLiteral("larger than the limit of 100 bytes")),
                     qPrintable(result.error));
        }
        const TransferLimits short_wait{SHORT_LIMIT};
        const QUrl silent = server->url(QStringLiteral("/silent"));
        for (const HttpResult& result : client->get_all({silent, silent}, short_wait, 2))
            QVERIFY2(result.error.contains(QStringLiteral("within 3 seconds")),
                     qPrintable(result.error));
        // Neither the 100-byte limit nor the short wait may stick to the client or to the
        // connections it keeps.
        QCOMPARE(client->get(body, TransferLimits{TIMEOUT}).body.size(), 1000);
    }

    void server_stops_with_connections_open()
    {
        // Without an identity the server speaks plain HTTP, so a bare socket can send it the start
        // of a request. The line is never finished, which leaves the server waiting for the rest.
        auto plain = std::make_unique<LocalHttpsServer>(std::nullopt);
        QTcpSocket half_request;
        half_request.connectToHost(QHostAddress::LocalHost, plain->port());
        QVERIFY(half_request.waitForConnected(5000));
        half_request.write("GET /half");
        QVERIFY(half_request.waitForBytesWritten(5000));
        // Connects to the TLS server but never begins the handshake, a second state in which a
        // connection can be open when its server stops.
        QTcpSocket no_handshake;
        no_handshake.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(no_handshake.waitForConnected(5000));
        // A request that has not arrived in full must not be listed.
        QTRY_COMPARE(plain->requests().size(), 0);

        plain.reset();
        server.reset();
        // Stopping a server must close its open connections. The state is looked at first because
        // waitForDisconnected() returns false on a socket that is already unconnected.
        for (QTcpSocket* socket : {&half_request, &no_handshake})
            QVERIFY(socket->state() == QAbstractSocket::UnconnectedState ||
                    socket->waitForDisconnected(5000));
    }

    void decode_body_text_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("content_type");
        QTest::addColumn<bool>("decodable");
        QTest::addColumn<QString>("text");

        QTest::newRow("declared windows-1252")
            << QByteArray("\x93quoted\x94") << QByteArray("application/json; charset=windows-1252")
            << true << QStringLiteral("\u201Cquoted\u201D");
        // The length is given because the bytes contain zeros: 2 for the byte order mark and 2 for
        // each of the 5 characters make 12.
        QTest::newRow("UTF-16LE with BOM, no charset")
            << QByteArray("\xFF\xFE[\0\"\0\xE9\0\"\0]\0", 12)
            << QByteArray("application/octet-stream") << true << QStringLiteral("[\"\u00E9\"]");
        QTest::newRow("UTF-16BE with BOM, no content type")
            << QByteArray("\xFE\xFF\0[\0\"\0\xE9\0\"\0]", 12) << QByteArray() << true
            << QStringLiteral("[\"\u00E9\"]");
        // With neither a mark nor a charset, the byte order shows only in where the zeros stand:
        // after each character here, before it in the next row.
        QTest::newRow("UTF-16LE without BOM")
            << QByteArray("[\0{\0}\0]\0", 8) << QByteArray("application/octet-stream") << true
            << QStringLiteral("[{}]");
        QTest::newRow("UTF-16BE without BOM")
            << QByteArray("\0[\0{\0}\0]", 8) << QByteArray("binary/octet-stream") << true
            << QStringLiteral("[{}]");
        QTest::newRow("UTF-8 BOM, no charset")
            << QByteArray("\xEF\xBB\xBF[\"\xC3\xA9\"]") << QByteArray("application/octet-stream")
            << true << QStringLiteral("[\"\u00E9\"]");
        QTest::newRow("UTF-8 BOM under JSON")
            << QByteArray("\xEF\xBB\xBF[\"\xC3\xA9\"]") << QByteArray("application/json") << true
            << QStringLiteral("[\"\u00E9\"]");
        // The media type is matched whatever its case. The bytes C3 A9 are one character here and
        // two in the next row, so the content type alone makes the difference.
        QTest::newRow("JSON without charset is UTF-8")
            << QByteArray("[\"\xC3\xA9\"]") << QByteArray("Application/JSON") << true
            << QStringLiteral("[\"\u00E9\"]");
        QTest::newRow("text without charset is ISO-8859-1")
            << QByteArray("[\"\xC3\xA9\"]") << QByteArray("text/plain") << true
            << QStringLiteral("[\"\u00C3\u00A9\"]");
        // Covers a parameter name with a capital, quotes around the value and another parameter
        // after it.
        QTest::newRow("quoted charset")
            << QByteArray("\xE9t\xE9") << QByteArray("text/plain; Charset=\"ISO-8859-15\"; q=1")
            << true << QStringLiteral("\u00E9t\u00E9");
        QTest::newRow("declared UTF-8 under text")
            << QByteArray("[\"\xC3\xA9\"]") << QByteArray("text/plain;charset=UTF-8") << true
            << QStringLiteral("[\"\u00E9\"]");
        // A charset that is declared but not known must give no text at all rather than a guess,
        // even for bytes that are plain ASCII.
        QTest::newRow("unknown charset")
            << QByteArray("[]") << QByteArray("application/json; charset=x-no-such-set") << false
            << QString();
    }

    void decode_body_text()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, content_type);
        QFETCH(bool, decodable);
        QFETCH(QString, text);

        // The leading "::" is needed: inside the class the plain name means this slot, which hides
        // the function under test.
        const std::optional<QString> decoded = ::decode_body_text(body, content_type);
        QCOMPARE(decoded.has_value(), decodable);
        // Guards the row without a text, where there is nothing to dereference. An unexpected
        // empty result has already failed at the check above.
        if (decoded)
            QCOMPARE(*decoded, text);
    }
};

// A QCoreApplication is enough for sockets and timers, so the tests run without a display. The
// .moc file is included below because a class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_http_client.moc"
