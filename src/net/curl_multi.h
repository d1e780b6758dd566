#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <vector>

class CurlTransfer;

// A set of transfers that share connections (and, over HTTP/2, one connection per server),
// driven by libcurl on the thread that calls run(). Every transfer of a set runs on that thread,
// its callbacks included: the data is taken where it arrives.
class CurlMulti {
public:
    CurlMulti();
    ~CurlMulti();
    CurlMulti(const CurlMulti&) = delete;
    CurlMulti& operator=(const CurlMulti&) = delete;

    // Runs the transfers until `done` holds, calling `between` after every wait for the network,
    // which lasts no longer than `longest_wait`.
    void run(const std::function<bool()>& done, const std::function<void()>& between = {},
             std::chrono::milliseconds longest_wait = std::chrono::milliseconds(1000));

    // What the launcher's certificate check found for a connection ("" when it passed), by the
    // connection's addresses; none for a connection not checked.
    const QString* connection_verdict(const QByteArray& connection) const;
    void set_connection_verdict(const QByteArray& connection, const QString& verdict);
    void forget_connection_verdict(const QByteArray& connection);

private:
    friend class CurlTransfer;
    void _add(CurlTransfer* transfer);
    void _remove(CurlTransfer* transfer);
    void _take_ended();
    void _watch();
    std::chrono::milliseconds _wait_time(std::chrono::milliseconds longest) const;

    CURLM* multi;
    std::vector<CurlTransfer*> running;
    QHash<QByteArray, QString> verdicts;
};
