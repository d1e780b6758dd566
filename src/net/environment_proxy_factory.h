#pragma once

#include <QNetworkProxyFactory>

#include <optional>

// The proxy for each request from the environment first, then from the system's settings, the
// same way on every system: Qt's system lookup reads the environment on Linux but only the
// system's (WinHTTP/Internet Options) settings on Windows.
//
// https: https_proxy, HTTPS_PROXY, then http_proxy; http: http_proxy (only in lower case:
// HTTP_PROXY may be set by a web server for the programs it starts); both then all_proxy,
// ALL_PROXY. A value is "[scheme://][user:password@]host[:port]", http (port 80) unless the
// scheme is socks5 or socks5h (port 1080). no_proxy (or NO_PROXY) lists host names, domains
// ("example.com" and ".example.com" both cover its subdomains), addresses, each optionally
// with ":port", or "*" for all; a host it covers goes without a proxy.
class EnvironmentProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override;

    // What the environment decides for `query`: a proxy, NoProxy for a host no_proxy covers,
    // or nothing when it names no proxy for the scheme (the system decides then).
    static std::optional<QNetworkProxy> environment_proxy(const QNetworkProxyQuery& query);
};
