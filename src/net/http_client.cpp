#include "net/http_client.h"

#include "core/launcher_error.h"
#include "net/network_policy.h"
#include "net/transfer_watchdog.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// How much of a body Qt holds for us at a time: it stops reading the connection beyond this,
// so a fast server cannot run ahead of the size check.
constexpr qint64 READ_BUFFER_SIZE = 256 * 1024;

// One request in flight on its own manager, and what has been read of its answer.
struct Slot {
    std::unique_ptr<QNetworkAccessManager> manager;
    std::unique_ptr<TransferWatchdog> watchdog;
    QNetworkReply* reply = nullptr;
    // The last finished reply, deleted here on this thread once the next one has finished
    // (never inside its own signal), so its connections end on the thread that made them.
    std::unique_ptr<QNetworkReply> finished_reply;
    size_t index = 0;
    bool head_checked = false;
    bool failure_status = false; // 400 to 599: the body is not kept
    qint64 discarded = 0;
    QByteArray body;
    QString failure; // set when this side stopped the reply
};

void fail(Slot& slot, const QString& message)
{
    slot.failure = message;
    slot.reply->abort();
}

// Takes what has arrived into the body, stopping the reply as soon as it is known to be more
// than the limit allows.
void read_body(Slot& slot, const TransferLimits& limits)
{
    QNetworkReply* reply = slot.reply;
    if (!slot.failure.isEmpty() || !reply->isOpen())
        return;
    if (!slot.head_checked) {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        const int code = status.toInt();
        if (code >= 300 && code <= 399)
            return; // a redirect being followed; its body is not read
        slot.head_checked = true;
        slot.failure_status = code >= 400;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && !slot.failure_status && limits.max_body_size > 0) {
            if (length.toLongLong() > limits.max_body_size) {
                fail(slot, network_policy::too_large(reply->url(), limits.max_body_size));
                return;
            }
            slot.body.reserve(length.toLongLong());
        }
    }
    const qint64 available = reply->bytesAvailable();
    if (available <= 0)
        return;
    slot.watchdog->note_progress(available);
    if (slot.failure_status) {
        // Reported from the head alone; the body is only drained, and a long one is not
        // waited for.
        slot.discarded += reply->skip(available);
        if (limits.max_body_size > 0 && slot.discarded > limits.max_body_size)
            reply->abort();
        return;
    }
    if (limits.max_body_size > 0 && slot.body.size() + available > limits.max_body_size) {
        fail(slot, network_policy::too_large(reply->url(), limits.max_body_size));
        return;
    }
    slot.body += reply->read(available);
}

HttpResult take_result(Slot& slot, const TransferLimits& limits)
{
    QNetworkReply* reply = slot.reply;
    HttpResult result;
    QString failure = slot.failure;
    if (failure.isEmpty())
        failure = slot.watchdog->describe(reply->url());
    if (failure.isEmpty())
        failure = network_policy::describe_failure(reply, limits.data_timeout);
    if (!failure.isEmpty()) {
        result.error = failure;
        return result;
    }
    HttpResponse response;
    response.url = reply->url();
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.content_type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    response.body = std::move(slot.body);
    result.response = std::move(response);
    return result;
}

} // namespace

HttpClient::HttpClient(QList<QSslCertificate> extra_ca_certificates)
    : extra_ca_certificates(std::move(extra_ca_certificates))
{
    network_policy::use_system_proxies();
}

HttpResponse HttpClient::get(const QUrl& url, const TransferLimits& limits) const
{
    std::vector<HttpResult> results = get_all({url}, limits, 1);
    if (!results.front().response)
        throw LauncherError(results.front().error);
    return std::move(*results.front().response);
}

std::vector<HttpResult> HttpClient::get_all(const std::vector<QUrl>& urls,
                                            const TransferLimits& limits, int max_in_flight) const
{
    std::vector<HttpResult> results(urls.size());
    if (urls.empty())
        return results;

    // Each request in flight has a manager of its own. When a connection breaks, Qt fails every
    // request still queued for that host along with the one it was reading, so one icon cut
    // short would take the icons waiting behind it down too. A manager that never holds more
    // than one request has nothing queued, and still reuses its connection for the next one.
    // Each manager has one connection to its finished signal for its whole life on this thread,
    // and every reply is deleted here (see Slot), never left to a later clean-up.
    const size_t slot_count =
        std::min(urls.size(), static_cast<size_t>(std::max(1, max_in_flight)));
    QEventLoop loop;
    std::vector<Slot> transfers(slot_count);
    std::vector<size_t> idle;
    size_t next = 0;
    size_t finished = 0;
    std::function<void()> start_more;

    for (size_t index = 0; index < slot_count; ++index) {
        Slot& slot = transfers[index];
        slot.manager = std::make_unique<QNetworkAccessManager>();
        slot.watchdog = std::make_unique<TransferWatchdog>(
            limits, [&slot](TransferWatchdog::Verdict) { slot.reply->abort(); });
        idle.push_back(index);
        QObject::connect(slot.manager.get(), &QNetworkAccessManager::finished, &loop,
                         [&, index](QNetworkReply* reply) {
                             Slot& done = transfers[index];
                             done.watchdog->stop();
                             QObject::disconnect(reply, nullptr, &loop, nullptr);
                             read_body(done, limits);
                             results[done.index] = take_result(done, limits);
                             done.body = QByteArray();
                             done.finished_reply.reset(reply);
                             done.reply = nullptr;
                             idle.push_back(index);
                             ++finished;
                             start_more();
                         });
    }

    start_more = [&] {
        while (next < urls.size() && !idle.empty()) {
            const size_t index = next++;
            if (!urls[index].isValid()) {
                results[index].error =
                    QStringLiteral("Invalid address: %1").arg(urls[index].toString());
                ++finished;
                continue;
            }
            Slot& slot = transfers[idle.back()];
            idle.pop_back();
            slot.index = index;
            slot.head_checked = false;
            slot.failure_status = false;
            slot.discarded = 0;
            slot.failure.clear();
            slot.reply =
                slot.manager->get(network_policy::make_request(urls[index], extra_ca_certificates));
            slot.reply->setReadBufferSize(READ_BUFFER_SIZE);
            QNetworkReply* reply = slot.reply;
            TransferWatchdog* watchdog = slot.watchdog.get();
            QObject::connect(reply, &QNetworkReply::readyRead, &loop,
                             [&slot, &limits] { read_body(slot, limits); });
            QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&slot, &limits] {
                slot.watchdog->note_progress(0);
                read_body(slot, limits);
            });
            QObject::connect(reply, &QNetworkReply::redirected, &loop,
                             [watchdog] { watchdog->note_progress(0); });
            watchdog->start();
        }
        if (finished == urls.size())
            loop.quit();
    };
    start_more();
    if (finished < urls.size())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return results;
}
