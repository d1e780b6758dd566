#include "net/request_lane.h"

#include "net/network_policy.h"
#include "net/reply_connections.h"

#include <QNetworkReply>

namespace {

// How much of a body Qt holds for us at a time: it stops reading the connection beyond this,
// so a fast server cannot run ahead of the size check.
constexpr qint64 READ_BUFFER_SIZE = qint64(256) * 1024;

} // namespace

using reply_connections::connect_to_slot;

RequestLane::RequestLane()
    : watchdog(limits, [this](TransferWatchdog::Verdict) { reply->abort(); })
{
    connect_to_slot(&manager, &QNetworkAccessManager::finished, this, "_finish(QNetworkReply*)");
}

RequestLane::~RequestLane() = default;

void RequestLane::start(const QNetworkRequest& request, const TransferLimits& request_limits,
                        std::function<void(HttpResult)> request_finished)
{
    limits = request_limits;
    on_finished = std::move(request_finished);
    head_checked = false;
    failure_status = false;
    discarded = 0;
    body = QByteArray();
    failure.clear();
    // Qt unpacks gzip and deflate answers itself and counts what they unpack to as they arrive,
    // so the size limit below applies to the unpacked body. Qt's own check of packed answers
    // would stop a dense one first, with an error that gives no reason, and a reply that waits
    // for the time-out instead of finishing when more of the answer is still to come. Under a
    // limit of ours, the check is ours alone.
    QNetworkRequest limited = request;
    if (limits.max_body_size > 0)
        limited.setDecompressedSafetyCheckThreshold(-1);
    // A reply that was stopped or broke off may leave its connection in the cache, where Qt
    // could still hand it to this request before it sees that the connection is gone. Clearing
    // the cache also ends the manager's network thread, which this waits for; it happens only
    // after such a failure.
    if (connection_unfit)
        manager.clearConnectionCache();
    connection_unfit = false;
    reply = manager.get(limited);
    reply->setReadBufferSize(READ_BUFFER_SIZE);
    connect_to_slot(reply, &QNetworkReply::readyRead, this, "_read_body()");
    connect_to_slot(reply, &QNetworkReply::metaDataChanged, this, "_note_head()");
    connect_to_slot(reply, &QNetworkReply::redirected, this, "_note_redirect()");
    connect_to_slot(reply, &QNetworkReply::encrypted, this, "_check_certificate()");
    connect_to_slot(reply, &QNetworkReply::sslErrors, this, "_weigh_refused_certificate()");
    watchdog.start(limits);
}

void RequestLane::abort()
{
    if (reply && failure.isEmpty())
        _fail(QStringLiteral("The request was given up."));
}

void RequestLane::_fail(const QString& message)
{
    failure = message;
    reply->abort();
}

// Takes what has arrived into the body, stopping the reply as soon as it is known to be more
// than the limit allows.
void RequestLane::_read_body()
{
    if (!failure.isEmpty() || !reply->isOpen())
        return;
    if (!head_checked) {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        const int code = status.toInt();
        if (code >= 300 && code <= 399)
            return; // a redirect being followed; its body is not read
        head_checked = true;
        failure_status = code >= 400;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && !failure_status && limits.max_body_size > 0) {
            if (length.toLongLong() > limits.max_body_size) {
                _fail(network_policy::too_large(reply->url(), limits.max_body_size));
                return;
            }
            body.reserve(length.toLongLong());
        }
    }
    const qint64 available = reply->bytesAvailable();
    if (available <= 0)
        return;
    watchdog.note_progress(available);
    if (failure_status) {
        // Reported from the head alone; the body is only drained, and a long one is not
        // waited for.
        discarded += reply->skip(available);
        if (limits.max_body_size > 0 && discarded > limits.max_body_size)
            reply->abort();
        return;
    }
    if (limits.max_body_size > 0 && body.size() + available > limits.max_body_size) {
        _fail(network_policy::too_large(reply->url(), limits.max_body_size));
        return;
    }
    body += reply->read(available);
}

void RequestLane::_note_head()
{
    watchdog.note_progress(0);
    _read_body();
}

void RequestLane::_note_redirect()
{
    watchdog.note_progress(0);
}

// The TLS session is up and nothing of the request has been sent yet.
void RequestLane::_check_certificate()
{
    _refuse_certificate(network_policy::certificate_refusal(reply));
}

// Qt fails the reply itself once this returns; only the reason is ours.
void RequestLane::_weigh_refused_certificate()
{
    if (failure.isEmpty())
        failure = network_policy::certificate_weakness(reply);
}

void RequestLane::_refuse_certificate(const QString& refusal)
{
    if (refusal.isEmpty() || !failure.isEmpty())
        return;
    in_tls_signal = true;
    _fail(refusal);
    in_tls_signal = false;
}

void RequestLane::_finish(QNetworkReply* finished)
{
    // Qt's network thread waits for this one while the reply's TLS signals are handled here, and
    // the reply stopped there ends at once. The owner may start the next request from the report,
    // and clearing the connection cache waits for that thread: the end is taken up later.
    if (in_tls_signal) {
        QMetaObject::invokeMethod(this, "_finish_stopped", Qt::QueuedConnection);
        return;
    }
    watchdog.stop();
    QObject::disconnect(finished, nullptr, this, nullptr);
    _read_body();
    HttpResult result = _take_result();
    // Errors below 200 are those of the connection or the proxy; an HTTP failure status leaves
    // the connection fit once its body has been drained.
    const QNetworkReply::NetworkError error = finished->error();
    connection_unfit = !failure.isEmpty() || (error != QNetworkReply::NoError &&
                                              error < QNetworkReply::ContentAccessDenied);
    body = QByteArray();
    finished_reply.reset(finished);
    reply = nullptr;
    // The owner may start the next request on this lane from in here.
    std::function<void(HttpResult)> report = std::move(on_finished);
    report(std::move(result));
}

void RequestLane::_finish_stopped()
{
    _finish(reply);
}

HttpResult RequestLane::_take_result()
{
    HttpResult result;
    QString reason = failure;
    if (reason.isEmpty())
        reason = watchdog.describe(reply->url());
    if (reason.isEmpty())
        reason = network_policy::describe_failure(reply, limits.data_timeout);
    if (!reason.isEmpty()) {
        result.error = reason;
        return result;
    }
    HttpResponse response;
    response.url = reply->url();
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.content_type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    response.body = std::move(body);
    result.response = std::move(response);
    return result;
}
