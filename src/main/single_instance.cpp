#include "main/single_instance.h"

#include "platform/desktop_window.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <chrono>

namespace {

const QByteArray ACTIVATE_REQUEST = QByteArrayLiteral("activate\n");
// The first copy takes the lock a moment before it listens; a start in that moment waits.
constexpr std::chrono::milliseconds CONNECT_PATIENCE{3000};
constexpr std::chrono::milliseconds CONNECT_PAUSE{50};
constexpr int WRITE_WAIT_MS = 2000;

// Local sockets and the temporary folder may be shared between the users of one machine.
QString user_key(const QString& name)
{
    const QByteArray home = QDir::homePath().toUtf8();
    const QByteArray hash = QCryptographicHash::hash(home, QCryptographicHash::Sha256).toHex();
    return name + QLatin1Char('-') + QString::fromLatin1(hash.left(16));
}

} // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent)
    , key(user_key(name))
    , lock(QDir(QDir::tempPath()).filePath(key + QStringLiteral(".lock")))
{
    // Only a lock whose process has gone is taken over, however old it is.
    lock.setStaleLockTime(0);
    if (lock.tryLock(0)) {
        _listen();
        return;
    }
    // A copy that holds the lock but cannot be reached is stuck: this one then runs beside it
    // rather than not at all.
    handed = _ask_running_copy();
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::_listen()
{
    // A socket file left by a copy that was killed would keep the name taken.
    QLocalServer::removeServer(key);
    server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server.get(), &QLocalServer::newConnection, this, &SingleInstance::_read_request);
    server->listen(key);
}

bool SingleInstance::_ask_running_copy() const
{
    QLocalSocket socket;
    const QDeadlineTimer patience(CONNECT_PATIENCE);
    for (;;) {
        socket.connectToServer(key);
        if (socket.waitForConnected(int(CONNECT_PAUSE.count())))
            break;
        if (patience.hasExpired())
            return false;
        QThread::msleep(static_cast<unsigned long>(CONNECT_PAUSE.count()));
    }
    // This start is the user's doing, so it may hand the foreground on to the copy it wakes.
    platform::allow_foreground(platform::local_server_process(socket.socketDescriptor()));
    socket.write(ACTIVATE_REQUEST);
    socket.waitForBytesWritten(WRITE_WAIT_MS);
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::_read_request()
{
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > ACTIVATE_REQUEST.size())
                    socket->disconnectFromServer();
                return;
            }
            if (socket->readLine(ACTIVATE_REQUEST.size() + 1) == ACTIVATE_REQUEST)
                emit activation_requested();
            socket->disconnectFromServer();
        });
    }
}
