/*
 * Runs nghttpd as a child process and learns what it did by reading its log. The constructor
 * writes certificate chain, key and MIME table into a temporary folder and keeps a failure for
 * start() to report. start() tries one port after another until the log shows the server
 * listening, and only then does url() give a usable address. tls_handshakes() and sessions() read
 * the log file afresh on each call, so their results grow while the server runs.
 */
#include "support_servers/nghttpd_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMap>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>

namespace {

constexpr int START_ATTEMPTS = 5;
constexpr int START_WAIT_MS = 10000;

const QString DOCUMENTS = QStringLiteral("htdocs");
const QString LOG = QStringLiteral("nghttpd.log");

bool write_file(const QString& path, const QByteArray& body)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as failure too, so a true result means the whole body was accepted.
    return file.open(QIODevice::WriteOnly) && file.write(body) == body.size();
}

// A port nothing listens on now. Another program may take it before nghttpd does, which then
// fails to listen and is started again on another one.
quint16 free_port()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    // The probe closes as it goes out of scope, which releases the port for nghttpd. A 0 from here
    // becomes an error text in _start_on().
    return probe.serverPort();
}

} // namespace

QString NghttpdServer::program()
{
    const QString name = QStringLiteral("nghttpd");
    const QString on_path = QStandardPaths::findExecutable(name);
    // Debian installs it among the administrator's programs, which a user's PATH may lack.
    return on_path.isEmpty() ? QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin")})
                             : on_path;
}

NghttpdServer::NghttpdServer(const TestCertificateAuthority& authority)
{
    const ServerIdentity identity = authority.issue_server_identity();
    // The server's own certificate has to come first in the PEM file, followed by its
    // intermediates.
    QByteArray chain = identity.certificate.toPem();
    for (const QSslCertificate& intermediate : identity.intermediates)
        chain += intermediate.toPem();
    // Only the types of the files served here, whatever the machine's own list holds.
    const QByteArray types = "application/json json\nimage/png png\n";
    if (!folder.isValid() || !write_file(folder.filePath(QStringLiteral("cert.pem")), chain) ||
        !write_file(folder.filePath(QStringLiteral("key.pem")), identity.private_key.toPem()) ||
        !write_file(folder.filePath(QStringLiteral("mime.types")), types) ||
        !QDir(folder.path()).mkpath(DOCUMENTS))
        identity_error = QStringLiteral("cannot write the server's files in %1").arg(folder.path());
}

NghttpdServer::~NghttpdServer()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    // Waiting here lets the child end before the members go: `process` is destroyed first, then
    // `folder` with the files the child uses.
    process.waitForFinished(5000);
}

void NghttpdServer::put_file(const QString& path, const QByteArray& body)
{
    write_file(folder.filePath(DOCUMENTS + path), body);
}

QString NghttpdServer::start()
{
    if (!identity_error.isEmpty())
        return identity_error;
    if (program().isEmpty())
        return QStringLiteral("nghttpd is not installed (Debian's package nghttp2-server)");
    QString failure;
    // Each attempt asks for a new port, and only the last failure is returned.
    for (int attempt = 0; attempt < START_ATTEMPTS; ++attempt) {
        failure = _start_on(free_port());
        if (failure.isEmpty())
            return {};
    }
    return failure;
}

QString NghttpdServer::_start_on(quint16 candidate)
{
    if (candidate == 0)
        return QStringLiteral("no free port on 127.0.0.1");
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Truncating gives each attempt an empty log, so a listening line or handshake from an earlier
    // process is never counted. Merged channels put error output in the same file.
    process.setStandardOutputFile(folder.filePath(LOG), QIODevice::Truncate);
    process.start(
        program(),
        {QStringLiteral("--verbose"), QStringLiteral("--address=127.0.0.1"),
         QStringLiteral("--htdocs=") + folder.filePath(DOCUMENTS),
         QStringLiteral("--mime-types-file=") + folder.filePath(QStringLiteral("mime.types")),
         QString::number(candidate), folder.filePath(QStringLiteral("key.pem")),
         folder.filePath(QStringLiteral("cert.pem"))});
    if (!process.waitForStarted())
        return QStringLiteral("cannot start %1: %2").arg(program(), process.errorString());
    const QByteArray listening = "listen 127.0.0.1:" + QByteArray::number(candidate);
    const QDeadlineTimer deadline(START_WAIT_MS);
    while (!_log().contains(listening)) {
        // A server that could not listen ends at once.
        process.waitForFinished(20);
        if (process.state() == QProcess::NotRunning || deadline.hasExpired()) {
            // The process must have ended before the next attempt can start it again; killing one
            // that has already ended does nothing.
            process.kill();
            process.waitForFinished();
            return QStringLiteral("nghttpd did not listen on port %1: %2")
                .arg(candidate)
                .arg(QString::fromLocal8Bit(_log().trimmed()));
        }
    }
    port = candidate;
    return {};
}

QUrl NghttpdServer::url(const QString& path) const
{
    // The path goes in last, so a "%20" in it is not taken for a placeholder.
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port).arg(path));
}

QByteArray NghttpdServer::_log() const
{
    QFile log(folder.filePath(LOG));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

int NghttpdServer::tls_handshakes() const
{
    return int(_log().count("SSL/TLS handshake completed"));
}

// Every line of a connection starts with "[id=N]"; a request's path is logged as it arrives,
// as "[id=N] [  0.012] recv (stream_id=1) :path: /icons/A.png".
QList<NghttpdServer::Session> NghttpdServer::sessions() const
{
    // The request part is optional: "[id=3] [  0.012] recv (stream_id=1) :path: /a.png" gives 3
    // and "/a.png", while another line of connection 3 gives just the number. A connection without
    // requests is therefore still listed, with no paths.
    static const QRegularExpression line(
        QStringLiteral(
            "^\\[id=(\\d+)\\] \\[[ 0-9.]+\\] (?:recv \\(stream_id=\\d+\\) :path: (.*))?"),
        QRegularExpression::MultilineOption);
    QMap<int, Session> found;
    const QString log = QString::fromUtf8(_log());
    for (QRegularExpressionMatchIterator lines = line.globalMatch(log); lines.hasNext();) {
        const QRegularExpressionMatch match = lines.next();
        // The first line of a connection creates its entry, later ones add to it. The map is
        // ordered by key, so sessions come out by ascending id.
        Session& session = found[match.captured(1).toInt()];
        session.id = match.captured(1).toInt();
        if (match.hasCaptured(2))
            session.paths.append(match.captured(2).trimmed().toUtf8());
    }
    return found.values();
}
