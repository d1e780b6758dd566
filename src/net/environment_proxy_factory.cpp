/*
 * Chooses the proxy for a request from environment variables and falls back to the system's
 * settings. queryProxy asks environment_proxy, which picks a variable by the URL's scheme, checks
 * the host against the no_proxy list and only then parses the value. The helpers read the
 * environment anew for a query and keep no state.
 */
#include "net/environment_proxy_factory.h"

#include <QHostAddress>
#include <QUrl>

namespace {

// A variable holding only spaces counts as unset, so the next name is tried.
QByteArray first_set(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const QByteArray value = qgetenv(name).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return {};
}

std::optional<QNetworkProxy> parse_proxy(const QByteArray& value)
{
    QString text = QString::fromUtf8(value);
    // Without a scheme, "proxy:3128" would be read as having the scheme "proxy", so http is put in
    // front.
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://"));
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    QNetworkProxy proxy;
    if (scheme == QLatin1String("socks5") || scheme == QLatin1String("socks5h")) {
        proxy.setType(QNetworkProxy::Socks5Proxy);
        proxy.setPort(quint16(url.port(1080)));
    } else if (scheme == QLatin1String("http")) {
        proxy.setType(QNetworkProxy::HttpProxy);
        proxy.setPort(quint16(url.port(80)));
    } else {
        return std::nullopt;
    }
    proxy.setHostName(url.host());
    proxy.setUser(url.userName());
    proxy.setPassword(url.password());
    return proxy;
}

bool covered_by_no_proxy(const QString& host, int port)
{
    const QByteArray list = first_set({"no_proxy", "NO_PROXY"});
    if (list.isEmpty())
        return false;
    const QString wanted = host.toLower();
    for (QByteArray entry : list.split(',')) {
        entry = entry.trimmed().toLower();
        if (entry.isEmpty())
            continue;
        if (entry == "*")
            return true;
        QString name = QString::fromUtf8(entry);
        // "host:port" and "[address]:port", but not the colons of a bare IPv6 address.
        qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
        // In "[::1]:8080" the colon is found at 5; "[::1]" has no "]:", so -1 + 1 gives 0 and no
        // port is read.
        if (name.startsWith(QLatin1Char('[')))
            colon = name.indexOf(QLatin1String("]:")) + 1;
        else if (name.indexOf(QLatin1Char(':')) != colon)
            colon = -1;
        if (colon > 0) {
            bool numeric = false;
            const int entry_port = name.mid(colon + 1).toInt(&numeric);
            if (!numeric)
                continue;
            if (entry_port != port)
                continue;
            name.truncate(colon);
        }
        // "*.example.com" becomes ".example.com" here and "example.com" in the next step.
        if (name.startsWith(QLatin1String("*.")))
            name.remove(0, 1);
        if (name.startsWith(QLatin1Char('.')))
            name.remove(0, 1);
        if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
            name = name.mid(1, name.size() - 2);
        // The added dot lets "example.com" cover "a.example.com" but not "myexample.com".
        if (wanted == name || wanted.endsWith(QLatin1Char('.') + name))
            return true;
        // Comparing as addresses matches different spellings, such as "::1" and "0:0:0:0:0:0:0:1";
        // a host name gives a null address and is passed over.
        const QHostAddress entry_address(name);
        if (!entry_address.isNull() && entry_address.isEqual(QHostAddress(wanted)))
            return true;
    }
    return false;
}

} // namespace

std::optional<QNetworkProxy>
EnvironmentProxyFactory::environment_proxy(const QNetworkProxyQuery& query)
{
    const QString scheme = query.url().scheme().toLower();
    QByteArray value;
    if (scheme == QLatin1String("https"))
        value = first_set({"https_proxy", "HTTPS_PROXY", "http_proxy"});
    else if (scheme == QLatin1String("http"))
        value = first_set({"http_proxy"});
    if (value.isEmpty())
        value = first_set({"all_proxy", "ALL_PROXY"});
    if (value.isEmpty())
        return std::nullopt;
    // A URL without a port is matched by its scheme's usual one, so the entry "example.com:443"
    // covers a plain https address on that host.
    const int default_port = scheme == QLatin1String("https") ? 443 : 80;
    if (covered_by_no_proxy(query.peerHostName(), query.url().port(default_port)))
        return QNetworkProxy(QNetworkProxy::NoProxy);
    // A value that names no usable proxy is passed over, as if unset.
    return parse_proxy(value);
}

QList<QNetworkProxy> EnvironmentProxyFactory::queryProxy(const QNetworkProxyQuery& query)
{
    // NoProxy is a value too, so a covered host doesn't go on to the system lookup.
    if (const std::optional<QNetworkProxy> proxy = environment_proxy(query))
        return {*proxy};
    return systemProxyForQuery(query);
}
