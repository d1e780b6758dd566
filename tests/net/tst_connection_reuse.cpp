#include "net/http_client.h"
#include "net/network_policy.h"
#include "result_check.h"
#include "support_servers/connect_proxy.h"
#include "support_servers/local_https_server.h"

#include <QEventLoop>
#include <QNetworkProxy>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(ServerResponse)
Q_DECLARE_METATYPE(TransferLimits)

namespace {

#ifdef Q_OS_WIN
// Under Wine a 2 MiB body through the proxy can pause for seconds on a busy machine.
constexpr std::chrono::milliseconds TIMEOUT = 30s;
#else
constexpr std::chrono::milliseconds TIMEOUT = 5s;
#endif
// Long enough for a TLS connection under Wine on a busy machine to reach the server first.
constexpr std::chrono::milliseconds SHORT_LIMIT = 3s;
constexpr qint64 LIMIT = 1000;
// Far more than the connection and the client's buffers hold: a reply stopped at its start cannot
// have been received whole, so its connection is given up with it.
constexpr qint64 ENDLESS = 64 * 1024 * 1024;

// Reached only through the proxy: a loopback address would bypass it.
const QString HOST = QStringLiteral("lane.example.test");

// The connections the three requests of a row ran on.
enum class Connections {
    one,    // the first one, kept fit
    fresh,  // others as well, after the first was left unfit
    either, // the client's choice
};

ServerResponse streamed(int status, bool chunked)
{
    ServerResponse answer = ServerResponse::text(status, "application/octet-stream", {});
    answer.streamed_length = ENDLESS;
    answer.stream = [](qint64, qint64 max) {
        return QByteArray(max, 'x');
    };
    answer.chunked = chunked;
    return answer;
}

TransferLimits limited(std::chrono::milliseconds data_timeout, qint64 max_body_size)
{
    TransferLimits limits{data_timeout};
    limits.max_body_size = max_body_size;
    return limits;
}

} // namespace

Q_DECLARE_METATYPE(Connections)

// Every request goes through a CONNECT proxy in front of the server, which sees one CONNECT
// for each connection the lane opens.
class TestConnectionReuse : public QObject {
    Q_OBJECT

private:
    struct Request {
        QString path;
        TransferLimits limits;
    };

    TestCertificateAuthority authority;
    std::unique_ptr<LocalHttpsServer> server;
    std::unique_ptr<ConnectProxy> proxy;

    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("https://%1:%2%3").arg(HOST).arg(server->port()).arg(path));
    }

    int connections_opened() const { return static_cast<int>(proxy->targets().size()); }

    // Runs the requests one after another on one lane of `client`, and returns their results
    // in order.
    std::vector<HttpResult> in_turn(const HttpClient& client, const std::vector<Request>& requests)
    {
        std::vector<HttpResult> results;
        for (const Request& request : requests)
            results.push_back(
                std::move(client.get_all({url(request.path)}, request.limits, 1).front()));
        return results;
    }

private slots:
    void initTestCase()
    {
        // The client's own proxy lookup is set up first, so that the proxy set for these tests
        // replaces it.
        network_policy::use_system_proxies();
    }

    void init()
    {
        server = std::make_unique<LocalHttpsServer>(authority.issue_server_identity({HOST}, {}));
        proxy = std::make_unique<ConnectProxy>(server->port());
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy->port()));
    }

    void cleanup()
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy());
        proxy.reset();
        server.reset();
    }

    // Bodies of several sizes, one beyond what the client reads at a time, each in full
    // and in its place, one request at a time on the one connection.
    void requests_in_turn_share_one_connection()
    {
        const std::vector<qint64> sizes = {0, 1, 300 * 1024, 2 * 1024 * 1024 + 3, 10};
        server->set_fallback([](const ServerRequest& request) {
            const int index = request.path.mid(1).toInt();
            const qint64 size = request.query.queryItemValue(QStringLiteral("size")).toLongLong();
            return ServerResponse::text(200, "application/octet-stream",
                                        QByteArray(size, static_cast<char>('a' + index)));
        });
        std::vector<Request> requests;
        for (size_t i = 0; i < sizes.size(); ++i)
            requests.push_back({QStringLiteral("/%1?size=%2").arg(i).arg(sizes[i]),
                                limited(TIMEOUT, 4 * 1024 * 1024)});

        const HttpClient client({authority.certificate()});
        const std::vector<HttpResult> results = in_turn(client, requests);

        QCOMPARE(results.size(), sizes.size());
        for (size_t i = 0; i < sizes.size(); ++i) {
            const HttpResult& result = results[i];
            QVERIFY2(result.response, qPrintable(result.error));
            QCOMPARE(result.response->status, 200);
            QCOMPARE(result.response->url, url(requests[i].path));
            QCOMPARE(result.response->body, QByteArray(sizes[i], static_cast<char>('a' + i)));
        }
        const QList<ServerRequest> received = server->requests();
        QCOMPARE(received.size(), static_cast<qsizetype>(sizes.size()));
        for (size_t i = 0; i < sizes.size(); ++i)
            QCOMPARE(received[static_cast<qsizetype>(i)].path,
                     QByteArray("/") + QByteArray::number(static_cast<qint64>(i)));
        QCOMPARE(server->peak_requests_in_progress(), 1);
        QCOMPARE(proxy->targets(),
                 QList<QByteArray>{
                     (HOST + QLatin1Char(':') + QString::number(server->port())).toUtf8()});
    }

    void a_request_after_any_end_starts_afresh_data()
    {
        QTest::addColumn<ServerResponse>("answer");
        QTest::addColumn<TransferLimits>("limits");
        QTest::addColumn<QByteArray>("body"); // of a success
        QTest::addColumn<QString>("error");   // a part of a failure's message
        QTest::addColumn<Connections>("connections");

        const TransferLimits limits = limited(TIMEOUT, LIMIT);
        const QByteArray kept(LIMIT, 'k');
        QTest::newRow("body kept") << ServerResponse::text(200, "text/plain", kept) << limits
                                   << kept << QString() << Connections::one;
        QTest::newRow("redirect followed")
            << ServerResponse::redirect(302, QUrl(QStringLiteral("/after"))) << limits
            << QByteArray("after") << QString() << Connections::either;
        // Drained to its end, which leaves the connection fit for the next request.
        QTest::newRow("failure status")
            << ServerResponse::text(404, "text/plain", QByteArray(LIMIT - 1, 'e')) << limits
            << QByteArray() << QStringLiteral("404 Not Found") << Connections::one;
        QTest::newRow("failure status with a body past the limit")
            << streamed(503, false) << limits << QByteArray()
            << QStringLiteral("503 Service Unavailable") << Connections::fresh;
        QTest::newRow("announced body past the limit")
            << streamed(200, false) << limits << QByteArray()
            << QStringLiteral("larger than the limit of 1000 bytes") << Connections::fresh;
        QTest::newRow("unannounced body past the limit")
            << streamed(200, true) << limits << QByteArray()
            << QStringLiteral("larger than the limit of 1000 bytes") << Connections::fresh;
        ServerResponse cut = ServerResponse::text(200, "text/plain", QByteArray(5000, 'c'));
        cut.cut_after = 100;
        QTest::newRow("connection cut mid-body")
            << cut << limits << QByteArray() << QStringLiteral("/first") << Connections::fresh;
        ServerResponse silent;
        silent.never_answer = true;
        QTest::newRow("no answer within the data timeout")
            << silent << limited(SHORT_LIMIT, LIMIT) << QByteArray()
            << QStringLiteral("within 3 seconds") << Connections::fresh;
    }

    // Whatever ended a request, the next one on the lane has only its own limits and its own
    // answer (a body larger than the first one's limit arrives whole), and the first request,
    // made again after that, ends as it did.
    void a_request_after_any_end_starts_afresh()
    {
        QFETCH(ServerResponse, answer);
        QFETCH(TransferLimits, limits);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(Connections, connections);

        server->route("/first", [answer](const ServerRequest&) { return answer; });
        server->route("/after", [](const ServerRequest&) {
            return ServerResponse::text(200, "text/plain", "after");
        });
        const QByteArray next_body(5 * LIMIT, 'n');
        server->route("/next", [next_body](const ServerRequest&) {
            return ServerResponse::text(200, "text/plain", next_body);
        });

        const HttpClient client({authority.certificate()});
        const std::vector<HttpResult> results =
            in_turn(client, {{QStringLiteral("/first"), limits},
                             {QStringLiteral("/next"), limited(TIMEOUT, 0)},
                             {QStringLiteral("/first"), limits}});

        QCOMPARE(results.size(), size_t(3));
        for (const HttpResult& first : {results[0], results[2]}) {
            verify_result(first, body, error);
            if (QTest::currentTestFailed())
                return;
        }
        const HttpResult& next = results[1];
        QVERIFY2(next.response, qPrintable(next.error));
        QCOMPARE(next.error, QString());
        QCOMPARE(next.response->status, 200);
        QCOMPARE(next.response->url, url(QStringLiteral("/next")));
        QCOMPARE(next.response->body, next_body);
        QCOMPARE(server->request_count("/next"), 1);
        // A request stopped or cut part-way leaves its connection unfit, and the client opens
        // another one; after a redirect, whether the connection is kept depends on how the
        // redirect's body ended.
        if (connections == Connections::one)
            QCOMPARE(connections_opened(), 1);
        else if (connections == Connections::fresh)
            QCOMPARE_GE(connections_opened(), 2);
    }
};

QTEST_GUILESS_MAIN(TestConnectionReuse)
#include "tst_connection_reuse.moc"
