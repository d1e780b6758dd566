#pragma once

#include <QObject>
#include <QUrl>

#include <functional>

class QNetworkReply;

// Hands the progress of one reply to code that is no QObject of its own, on the reply's thread,
// in the one way replies are followed (see reply_connections.h). Lives no longer than the
// handlers' owner.
class ReplyFollower : public QObject {
    Q_OBJECT

public:
    struct Handlers {
        std::function<void()> encrypted;      // the TLS session is up, nothing is sent yet
        std::function<void()> refused_by_tls; // the TLS library found the certificate wanting
        std::function<void()> head;
        std::function<void()> data;
        std::function<void(const QUrl&)> redirect;
        std::function<void()> finished;
    };

    ReplyFollower(QNetworkReply* reply, Handlers handlers);

private slots:
    void _encrypted();
    void _refused_by_tls();
    void _head();
    void _data();
    void _redirect(const QUrl& to);
    void _finished();

private:
    Handlers handlers;
};
