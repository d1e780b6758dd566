#pragma once

#include "net/network_policy.h"
#include "support_servers/local_https_server.h"

#include <QtTest>

// The reason the client gives for an answer, naming its address.
using BoundReason = QString (*)(const QUrl& address);
Q_DECLARE_METATYPE(ServerResponse)
Q_DECLARE_METATYPE(BoundReason)

// Answers that never end, or end far too late, in the bytes around their body, each with the
// bound that must stop it.
namespace hostile_answers {

// `opening`, then `filler` repeated (without end when `filler_size` is negative), then
// `closing`: sent in pieces, so that the server's memory stays flat.
inline ServerResponse repeating(const QByteArray& opening, const QByteArray& filler,
                                qint64 filler_size = -1, const QByteArray& closing = {})
{
    const QByteArray piece = filler.repeated(qMax(qsizetype(1), 64 * 1024 / filler.size()));
    ServerResponse answer;
    answer.raw_stream = [=](qint64 offset) -> QByteArray {
        if (offset == 0)
            return opening;
        const qint64 into = offset - opening.size();
        if (filler_size < 0)
            return piece;
        if (into < filler_size)
            return piece.left(qMin(qint64(piece.size()), filler_size - into));
        return into == filler_size ? closing : QByteArray();
    };
    return answer;
}

inline void add_rows()
{
    QTest::addColumn<ServerResponse>("answer");
    QTest::addColumn<BoundReason>("reason");

    // A head that the installer download takes for the file.
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                            "Content-Disposition: attachment; filename=\"setup.exe\"\r\n";
    const QByteArray chunked = head + "Transfer-Encoding: chunked\r\n\r\n";

    QTest::newRow("endless chunk size")
        << repeating(chunked, "0") << &network_policy::chunk_size_too_long;
    QTest::newRow("endless chunk extension")
        << repeating(chunked + "1;", "a") << &network_policy::chunk_framing_too_long;
    QTest::newRow("status line of 24 MiB")
        << repeating("HTTP/1.1 200 ", "R", qint64(24) * 1024 * 1024,
                     "\r\nContent-Length: 0\r\n\r\n")
        << &network_policy::header_line_too_long;
    QTest::newRow("endless header line")
        << repeating(head + "X-Long: ", "h") << &network_policy::header_line_too_long;
    QTest::newRow("header flood") << repeating(head, "X-Flood: 0123456789abcdef\r\n")
                                  << &network_policy::headers_too_large;
    // Each looks like the start of a new answer, which must not start the count again.
    QTest::newRow("flood of lines like status lines")
        << repeating(head, "HTTP/1.1 200 OK: x\r\n") << &network_policy::headers_too_large;
    QTest::newRow("endless trailers")
        << repeating(chunked + "1\r\nx\r\n0\r\n", "X-Trailer: 0123456789abcdef\r\n")
        << &network_policy::trailers_too_large;
    QTest::newRow("endless trailers like status lines")
        << repeating(chunked + "1\r\nx\r\n0\r\n", "HTTP/1.1 200 OK: x\r\n")
        << &network_policy::trailers_too_large;
    QTest::newRow("endless trailer line") << repeating(chunked + "1\r\nx\r\n0\r\nX-Trailer: ", "t")
                                          << &network_policy::trailers_too_large;
}

} // namespace hostile_answers
