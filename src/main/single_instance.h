#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

// At most one launcher for each user. The first copy holds a lock file and listens on a local
// socket, both named after `name` and the user; a later start finds the lock taken, asks that
// copy to come to the front and ends. A copy that crashed or was killed leaves a lock that the
// next start takes over, because the lock names a process that no longer runs.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Whether another copy runs: it has been asked to come to the front.
    bool handed_over() const { return handed; }

signals:
    // A later start asked this copy to come to the front.
    void activation_requested();

private:
    void _listen();
    bool _ask_running_copy() const;
    void _read_request();

    const QString key;
    QLockFile lock;
    std::unique_ptr<QLocalServer> server;
    bool handed = false;
};
