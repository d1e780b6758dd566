#include "net/http_client.h"

#include "core/launcher_error.h"
#include "net/network_policy.h"
#include "net/request_lane.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>

HttpClient::HttpClient(QList<QSslCertificate> extra_ca_certificates)
    : extra_ca_certificates(std::move(extra_ca_certificates))
{
    network_policy::use_system_proxies();
}

HttpClient::~HttpClient() = default;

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
    get_each(urls, limits, max_in_flight,
             [&results](size_t index, HttpResult result) { results[index] = std::move(result); });
    return results;
}

void HttpClient::get_each(const std::vector<QUrl>& urls, const TransferLimits& limits,
                          int max_in_flight, const ResultHandler& on_result,
                          QDeadlineTimer deadline) const
{
    if (urls.empty())
        return;

    // Each request in flight has a manager of its own. When a connection breaks, Qt fails every
    // request still queued for that host along with the one it was reading, so one icon cut
    // short would take the icons waiting behind it down too. A manager that never holds more
    // than one request has nothing queued, and still reuses its connection for the next one.
    const size_t lane_count =
        std::min(urls.size(), static_cast<size_t>(std::max(1, max_in_flight)));
    while (lanes.size() < lane_count)
        lanes.push_back(std::make_unique<RequestLane>());
    QEventLoop loop;
    std::vector<size_t> index_in_flight(lane_count);
    std::vector<bool> busy(lane_count, false);
    std::vector<size_t> idle;
    size_t next = 0;
    size_t in_flight = 0;
    bool giving_up = false;
    std::function<void()> start_more;
    for (size_t lane = lane_count; lane-- > 0;)
        idle.push_back(lane); // the first lanes first: those that served the earlier calls

    start_more = [&] {
        if (deadline.hasExpired())
            giving_up = true;
        while (!giving_up && next < urls.size() && !idle.empty()) {
            const size_t index = next++;
            if (!urls[index].isValid()) {
                HttpResult invalid;
                invalid.error = QStringLiteral("Invalid address: %1").arg(urls[index].toString());
                on_result(index, std::move(invalid));
                continue;
            }
            const size_t lane = idle.back();
            idle.pop_back();
            index_in_flight[lane] = index;
            busy[lane] = true;
            ++in_flight;
            lanes[lane]->start(network_policy::make_request(urls[index], extra_ca_certificates),
                               limits, [&, lane](HttpResult result) {
                                   if (deadline.hasExpired())
                                       giving_up = true;
                                   idle.push_back(lane);
                                   busy[lane] = false;
                                   --in_flight;
                                   if (!giving_up)
                                       on_result(index_in_flight[lane], std::move(result));
                                   start_more();
                               });
        }
        if (in_flight == 0 && (giving_up || next == urls.size()))
            loop.quit();
    };
    start_more();
    if (in_flight == 0)
        return;
    // At the deadline the requests in flight are stopped; their results, and those of the
    // addresses not yet asked for, are never handed over.
    if (!deadline.isForever()) {
        const qint64 remaining = std::clamp<qint64>(deadline.remainingTime(), 0, INT_MAX);
        QTimer::singleShot(std::chrono::milliseconds(remaining), Qt::PreciseTimer, &loop, [&] {
            giving_up = true;
            for (size_t lane = 0; lane < lane_count; ++lane)
                if (busy[lane])
                    lanes[lane]->abort();
            start_more();
        });
    }
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
