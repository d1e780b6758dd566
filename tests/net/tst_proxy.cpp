#include "core/launcher_error.h"
#include "net/environment_proxy_factory.h"
#include "net/http_client.h"
#include "support_servers/connect_proxy.h"
#include "support_servers/local_https_server.h"
#include "support_servers/test_certificate_authority.h"

#include <QNetworkProxy>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

const char* const PROXY_VARIABLES[] = {"http_proxy",  "https_proxy", "all_proxy", "HTTP_PROXY",
                                       "HTTPS_PROXY", "ALL_PROXY",   "no_proxy",  "NO_PROXY"};

// Sets the proxy variables from "NAME=value" items for one test and puts them back afterwards.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const QStringList& assignments)
    {
        for (const char* name : PROXY_VARIABLES) {
            saved.append({name, qEnvironmentVariableIsSet(name)
                                    ? std::optional<QByteArray>(qgetenv(name))
                                    : std::nullopt});
            qunsetenv(name);
        }
        for (const QString& assignment : assignments) {
            const qsizetype equals = assignment.indexOf(QLatin1Char('='));
            qputenv(assignment.left(equals).toLatin1().constData(),
                    assignment.mid(equals + 1).toUtf8());
        }
    }
    ~ProxyEnvironment()
    {
        for (const auto& [name, value] : saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

private:
    QList<QPair<const char*, std::optional<QByteArray>>> saved;
};

// "http proxy.example:3128", "socks5 ...", "none" (NoProxy) or "system" (the environment
// leaves it to the system), with "user:password@" when set.
QString describe(const std::optional<QNetworkProxy>& proxy)
{
    if (!proxy)
        return QStringLiteral("system");
    if (proxy->type() == QNetworkProxy::NoProxy)
        return QStringLiteral("none");
    const QString credentials = proxy->user().isEmpty() ? QString()
                                                        : proxy->user() + QLatin1Char(':') +
                                                              proxy->password() + QLatin1Char('@');
    return (proxy->type() == QNetworkProxy::Socks5Proxy ? QStringLiteral("socks5 ")
                                                        : QStringLiteral("http ")) +
           credentials + proxy->hostName() + QLatin1Char(':') + QString::number(proxy->port());
}

} // namespace

class TestProxy : public QObject {
    Q_OBJECT

private slots:
    void environment_decides_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        const QString https = QStringLiteral("https://files.example.com/app.json");
        const QString http = QStringLiteral("http://files.example.com/app.json");
        const auto row = [](const char* tag, std::initializer_list<const char*> assignments,
                            const QString& url, const char* expected) {
            QStringList environment;
            for (const char* assignment : assignments)
                environment << QString::fromLatin1(assignment);
            QTest::newRow(tag) << environment << url << QString::fromLatin1(expected);
        };
        row("nothing set", {}, https, "system");
        row("https_proxy", {"https_proxy=http://proxy.example:3128"}, https,
            "http proxy.example:3128");
        row("HTTPS_PROXY", {"HTTPS_PROXY=proxy.example:8080"}, https, "http proxy.example:8080");
        row("https falls back to http_proxy", {"http_proxy=proxy.example:3128"}, https,
            "http proxy.example:3128");
        row("https_proxy before http_proxy",
            {"http_proxy=other.example:1", "https_proxy=proxy.example:2"}, https,
            "http proxy.example:2");
        row("http_proxy for http", {"http_proxy=proxy.example:3128"}, http,
            "http proxy.example:3128");
#ifndef Q_OS_WIN
        // Windows has one variable for both spellings.
        row("HTTP_PROXY is not taken", {"HTTP_PROXY=proxy.example:3128"}, http, "system");
#endif
        row("https_proxy is not for http", {"https_proxy=proxy.example:3128"}, http, "system");
        row("all_proxy", {"all_proxy=socks5://proxy.example"}, https, "socks5 proxy.example:1080");
        row("ALL_PROXY", {"ALL_PROXY=socks5h://proxy.example:9050"}, http,
            "socks5 proxy.example:9050");
        row("default port", {"https_proxy=http://proxy.example"}, https, "http proxy.example:80");
        row("credentials", {"https_proxy=http://me:secret@proxy.example:3128"}, https,
            "http me:secret@proxy.example:3128");
        row("unusable value", {"https_proxy=ftp://proxy.example:21"}, https, "system");
        row("no_proxy host", {"https_proxy=proxy.example:3128", "no_proxy=files.example.com"},
            https, "none");
        row("no_proxy domain", {"https_proxy=proxy.example:3128", "no_proxy=example.com"}, https,
            "none");
        row("no_proxy leading dot", {"https_proxy=proxy.example:3128", "no_proxy=.example.com"},
            https, "none");
        row("no_proxy wildcard domain",
            {"https_proxy=proxy.example:3128", "no_proxy=*.example.com"}, https, "none");
        row("no_proxy list, upper case",
            {"https_proxy=proxy.example:3128", "NO_PROXY=localhost, FILES.example.com"}, https,
            "none");
        row("no_proxy star", {"https_proxy=proxy.example:3128", "no_proxy=*"}, https, "none");
        row("no_proxy other host",
            {"https_proxy=proxy.example:3128", "no_proxy=ample.com,other.example.com"}, https,
            "http proxy.example:3128");
        row("no_proxy with the port",
            {"https_proxy=proxy.example:3128", "no_proxy=files.example.com:443"}, https, "none");
        row("no_proxy with another port",
            {"https_proxy=proxy.example:3128", "no_proxy=files.example.com:8443"}, https,
            "http proxy.example:3128");
        row("no_proxy address", {"https_proxy=proxy.example:3128", "no_proxy=192.0.2.7"},
            QStringLiteral("https://192.0.2.7/app.json"), "none");
        const QString ipv6 = QStringLiteral("https://[2001:db8::7]/app.json");
        row("no_proxy IPv6 address", {"https_proxy=proxy.example:3128", "no_proxy=2001:db8::7"},
            ipv6, "none");
        row("no_proxy IPv6 address in brackets",
            {"https_proxy=proxy.example:3128", "no_proxy=[2001:db8::7]"}, ipv6, "none");
        row("no_proxy IPv6 address with the port",
            {"https_proxy=proxy.example:3128", "no_proxy=[2001:db8::7]:443"}, ipv6, "none");
        row("no_proxy IPv6 address with another port",
            {"https_proxy=proxy.example:3128", "no_proxy=[2001:db8::7]:8443"}, ipv6,
            "http proxy.example:3128");
    }
    void environment_decides()
    {
        QFETCH(QStringList, environment);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        const ProxyEnvironment set(environment);
        QCOMPARE(
            describe(EnvironmentProxyFactory::environment_proxy(QNetworkProxyQuery(QUrl(url)))),
            expected);
    }

    // A request goes through the proxy the environment names, on every system: the proxy sees
    // the CONNECT, and the server's certificate is still checked for the host asked for.
    void requests_go_through_the_environments_proxy()
    {
        const TestCertificateAuthority authority;
        const QString host = QStringLiteral("files.example.test");
        LocalHttpsServer server(authority.issue_server_identity({host}, {}));
        server.route("/apps_remote.json", [](const ServerRequest&) {
            return ServerResponse::text(200, "application/json", "[]");
        });
        const ConnectProxy proxy(server.port());
        const ProxyEnvironment set(
            {QStringLiteral("https_proxy=http://127.0.0.1:%1").arg(proxy.port()),
             QStringLiteral("no_proxy=127.0.0.1,localhost")});
        const HttpClient client({authority.certificate()});
        const QUrl url(
            QStringLiteral("https://%1:%2/apps_remote.json").arg(host).arg(server.port()));
        QString failure;
        HttpResponse response;
        try {
            response = client.get(url, TransferLimits{30s});
        } catch (const LauncherError& error) {
            failure = error.message();
        }
        QCOMPARE(failure, QString());
        QCOMPARE(response.body, QByteArray("[]"));
        QCOMPARE(
            proxy.targets(),
            QList<QByteArray>{(host + QLatin1Char(':') + QString::number(server.port())).toUtf8()});
        QCOMPARE(server.request_count("/apps_remote.json"), 1);
    }
};

QTEST_GUILESS_MAIN(TestProxy)
#include "tst_proxy.moc"
