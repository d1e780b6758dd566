#pragma once

#include "net/http_result.h"
#include "net/transfer_limits.h"
#include "net/transfer_watchdog.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QNetworkReply;

// One request at a time on a network manager of its own, its answer read as it arrives within
// the transfer limits. Lives and is used on one thread; every reply is deleted on that thread.
// The replies' signals reach its slots as every reply is followed (reply_connections.h).
class RequestLane : public QObject {
    Q_OBJECT

public:
    RequestLane();
    ~RequestLane() override;

    // request_finished is called once, with the result, on this object's thread. One request
    // at a time.
    void start(const QNetworkRequest& request, const TransferLimits& request_limits,
               std::function<void(HttpResult)> request_finished);
    // Stops the request in flight, whose end is still reported, as a failure.
    void abort();

private slots:
    void _read_body();
    void _note_head();
    void _note_redirect();
    void _check_certificate();
    void _weigh_refused_certificate();
    void _finish(QNetworkReply* finished);
    void _finish_stopped();

private:
    void _fail(const QString& message);
    void _refuse_certificate(const QString& refusal);
    HttpResult _take_result();

    TransferLimits limits;
    std::function<void(HttpResult)> on_finished;
    QNetworkAccessManager manager;
    TransferWatchdog watchdog;
    QNetworkReply* reply = nullptr;
    // The last finished reply, deleted once the next one has finished (never inside its own
    // signal).
    std::unique_ptr<QNetworkReply> finished_reply;
    bool connection_unfit = false; // the last reply was stopped or failed
    bool head_checked = false;
    bool failure_status = false; // 400 to 599: the body is not kept
    bool in_tls_signal = false;  // stopping the reply from one of its TLS signals
    qint64 discarded = 0;
    QByteArray body;
    QString failure; // set when this side stopped the reply
};
