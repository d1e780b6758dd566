/*
 * Builds a TLS hello by hand, sends it over a plain TCP socket and reads the version from the
 * first bytes that come back. The message is nested from the inside out: extensions go into the
 * hello's body, the body into a handshake message and that into a record, each with its own length
 * in front. An empty string covers every other outcome, a failed connection included.
 */
#include "net/tls_version_probe.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkProxyFactory>
#include <QRandomGenerator>
#include <QTcpSocket>

namespace tls_version_probe {

namespace {

constexpr quint8 HANDSHAKE_RECORD = 0x16;
constexpr quint8 CLIENT_HELLO = 0x01;
constexpr quint8 SERVER_HELLO = 0x02;
constexpr int TLS_1_2 = 0x0303;
// Record header (5 bytes), handshake header (4) and the server's version (2).
constexpr int ANSWER_NEEDED = 11;

// High byte first, as TLS orders its numbers; bits above the low 16 are dropped, so lengths must
// stay below 65536.
void append_u16(QByteArray& bytes, int value)
{
    bytes += static_cast<char>((value >> 8) & 0xff);
    bytes += static_cast<char>(value & 0xff);
}

QByteArray with_u16_length(const QByteArray& body)
{
    QByteArray bytes;
    append_u16(bytes, static_cast<int>(body.size()));
    return bytes + body;
}

QByteArray extension(int type, const QByteArray& body)
{
    QByteArray bytes;
    append_u16(bytes, type);
    return bytes + with_u16_length(body);
}

QByteArray u16_list(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int value : values)
        append_u16(bytes, value);
    return bytes;
}

QByteArray extensions_for(const QString& host)
{
    QByteArray extensions;
    // The server_name extension carries DNS names only, so an address literal goes without it. For
    // a host of 9 characters the name entry takes 12 bytes, its list 14 and the whole extension
    // 18.
    if (QHostAddress(host).isNull()) {
        QByteArray name(1, '\0');
        name += with_u16_length(host.toLatin1());
        extensions += extension(0x0000, with_u16_length(name)); // server_name
    }
    // Elliptic curves and signature schemes that servers of every age take.
    extensions += extension(0x000a, with_u16_length(u16_list({0x001d, 0x0017, 0x0018})));
    extensions += extension(0x000b, QByteArray("\x01\x00", 2));
    extensions += extension(0x000d, with_u16_length(u16_list({0x0403, 0x0503, 0x0804, 0x0805,
                                                              0x0401, 0x0501, 0x0201, 0x0203})));
    return extensions;
}

// A TLS 1.2 hello without the extension that offers newer versions, so that a server picks the
// newest version it has up to TLS 1.2 and says so in its answer.
QByteArray client_hello(const QString& host)
{
    QByteArray body;
    append_u16(body, TLS_1_2);
    // Eight 4-byte values make up the 32 random bytes the hello requires.
    for (int i = 0; i < 8; ++i) {
        const quint32 random = QRandomGenerator::global()->generate();
        body.append(reinterpret_cast<const char*>(&random), sizeof random);
    }
    body += '\0'; // no session to resume
    body += with_u16_length(u16_list({0xc02b, 0xc02f, 0xc02c, 0xc030, 0xc009, 0xc013, 0xc00a,
                                      0xc014, 0x009c, 0x009d, 0x002f, 0x0035, 0x000a, 0x00ff}));
    body += QByteArray("\x01\x00", 2); // no compression
    body += with_u16_length(extensions_for(host));

    QByteArray handshake(1, static_cast<char>(CLIENT_HELLO));
    // A handshake length has three bytes: this zero is the top one, so a body of 200 bytes is
    // written as 00 00 c8.
    handshake += '\0';
    append_u16(handshake, static_cast<int>(body.size()));
    handshake += body;

    QByteArray record(1, static_cast<char>(HANDSHAKE_RECORD));
    append_u16(record, 0x0301); // what old servers expect in the first record
    return record + with_u16_length(handshake);
}

QString version_name(int version)
{
    switch (version) {
    case 0x0300:
        return QStringLiteral("SSL 3.0");
    case 0x0301:
        return QStringLiteral("TLS 1.0");
    case 0x0302:
        return QStringLiteral("TLS 1.1");
    default:
        return version < TLS_1_2 ? QStringLiteral("an old TLS version") : QString();
    }
}

QString old_version_in(const QByteArray& answer)
{
    const auto byte = [&answer](int index) {
        return static_cast<quint8>(answer[index]);
    };
    // A short answer, or one that opens with an alert instead of a server hello, tells no version.
    if (answer.size() < ANSWER_NEEDED || byte(0) != HANDSHAKE_RECORD || byte(5) != SERVER_HELLO)
        return {};
    // Bytes 03 01 give 0x0301, hence "TLS 1.0"; 03 03 gives an empty string.
    return version_name(byte(9) << 8 | byte(10));
}

} // namespace

QString old_version_of(const QUrl& address, std::chrono::milliseconds timeout)
{
    // One deadline spans connecting and reading, so a slow connection leaves less time for the
    // answer.
    const QDeadlineTimer deadline(timeout);
    QTcpSocket socket;
    socket.setProxy(QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(address))
                        .value(0, QNetworkProxy(QNetworkProxy::NoProxy)));
    const QString host = address.host(QUrl::FullyEncoded);
    socket.connectToHost(host, static_cast<quint16>(address.port(443)));
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
        return {};
    socket.write(client_hello(host));
    QByteArray answer;
    // TCP may deliver the answer in pieces, so reading goes on until the version bytes are in,
    // time runs out or the connection ends.
    while (answer.size() < ANSWER_NEEDED && !deadline.hasExpired() &&
           socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
        answer += socket.readAll();
    socket.abort();
    return old_version_in(answer);
}

} // namespace tls_version_probe
