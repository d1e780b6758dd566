#include "net/http_client.h"

#include "core/launcher_error.h"
#include "net/network_policy.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

HttpResult take_result(QNetworkReply* reply, std::chrono::milliseconds timeout)
{
    HttpResult result;
    const QString failure = network_policy::describe_failure(reply, timeout);
    if (!failure.isEmpty()) {
        result.error = failure;
        return result;
    }
    HttpResponse response;
    response.url = reply->url();
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.content_type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    response.body = reply->readAll();
    result.response = std::move(response);
    return result;
}

} // namespace

HttpClient::HttpClient(QList<QSslCertificate> extra_ca_certificates)
    : extra_ca_certificates(std::move(extra_ca_certificates))
{
    network_policy::use_system_proxies();
}

HttpResponse HttpClient::get(const QUrl& url, std::chrono::milliseconds timeout) const
{
    std::vector<HttpResult> results = get_all({url}, timeout, 1);
    if (!results.front().response)
        throw LauncherError(results.front().error);
    return std::move(*results.front().response);
}

std::vector<HttpResult> HttpClient::get_all(const std::vector<QUrl>& urls,
                                            std::chrono::milliseconds timeout,
                                            int max_in_flight) const
{
    std::vector<HttpResult> results(urls.size());
    if (urls.empty())
        return results;

    // Each request in flight has a manager of its own. When a connection breaks, Qt fails every
    // request still queued for that host along with the one it was reading, so one icon cut
    // short would take the icons waiting behind it down too. A manager that never holds more
    // than one request has nothing queued, and still reuses its connection for the next one.
    // Each manager has one connection to its finished signal for its whole life on this thread:
    // connections made per reply are torn down by whichever thread Qt cleans them up on.
    const size_t manager_count =
        std::min(urls.size(), static_cast<size_t>(std::max(1, max_in_flight)));
    QEventLoop loop;
    std::vector<std::unique_ptr<QNetworkAccessManager>> managers;
    std::vector<size_t> index_in_flight(manager_count);
    std::vector<size_t> idle;
    size_t next = 0;
    size_t finished = 0;
    std::function<void()> start_more;

    for (size_t slot = 0; slot < manager_count; ++slot) {
        managers.push_back(std::make_unique<QNetworkAccessManager>());
        idle.push_back(slot);
        QObject::connect(managers.back().get(), &QNetworkAccessManager::finished, &loop,
                         [&, slot](QNetworkReply* reply) {
                             results[index_in_flight[slot]] = take_result(reply, timeout);
                             reply->deleteLater();
                             idle.push_back(slot);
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
            const size_t slot = idle.back();
            idle.pop_back();
            index_in_flight[slot] = index;
            managers[slot]->get(
                network_policy::make_request(urls[index], timeout, extra_ca_certificates));
        }
        if (finished == urls.size())
            loop.quit();
    };
    start_more();
    if (finished < urls.size())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return results;
}
