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

namespace {

// One call of get_each: which lane serves which address, what is still to ask, and whether the
// deadline has passed.
class LaneRound {
public:
    LaneRound(const std::vector<std::unique_ptr<RequestLane>>& lanes, size_t lane_count,
              const std::vector<QUrl>& urls, const TransferLimits& limits,
              const QList<QSslCertificate>& extra_ca_certificates,
              const HttpClient::ResultHandler& on_result, QDeadlineTimer deadline, QEventLoop& loop)
        : lanes(lanes)
        , urls(urls)
        , limits(limits)
        , extra_ca_certificates(extra_ca_certificates)
        , on_result(on_result)
        , deadline(deadline)
        , loop(loop)
        , index_in_flight(lane_count)
        , busy(lane_count, false)
    {
        for (size_t lane = lane_count; lane-- > 0;)
            idle.push_back(lane); // the first lanes first: those that served the earlier calls
    }

    bool in_flight() const { return requests_in_flight > 0; }

    void start_more()
    {
        if (deadline.hasExpired())
            giving_up = true;
        while (!giving_up && next < urls.size() && !idle.empty())
            _start(next++);
        if (requests_in_flight == 0 && (giving_up || next == urls.size()))
            loop.quit();
    }

    // The requests in flight are stopped; their results, and those of the addresses not yet
    // asked for, are never handed over.
    void give_up()
    {
        giving_up = true;
        for (size_t lane = 0; lane < busy.size(); ++lane)
            if (busy[lane])
                lanes[lane]->abort();
        start_more();
    }

private:
    void _start(size_t index)
    {
        if (!urls[index].isValid()) {
            HttpResult invalid;
            invalid.error = QStringLiteral("Invalid address: %1").arg(urls[index].toString());
            on_result(index, std::move(invalid));
            return;
        }
        const size_t lane = idle.back();
        idle.pop_back();
        index_in_flight[lane] = index;
        busy[lane] = true;
        ++requests_in_flight;
        lanes[lane]->start(network_policy::make_request(urls[index], extra_ca_certificates), limits,
                           [this, lane](HttpResult result) { _finished(lane, std::move(result)); });
    }

    void _finished(size_t lane, HttpResult result)
    {
        if (deadline.hasExpired())
            giving_up = true;
        idle.push_back(lane);
        busy[lane] = false;
        --requests_in_flight;
        if (!giving_up)
            on_result(index_in_flight[lane], std::move(result));
        start_more();
    }

    const std::vector<std::unique_ptr<RequestLane>>& lanes;
    const std::vector<QUrl>& urls;
    const TransferLimits& limits;
    const QList<QSslCertificate>& extra_ca_certificates;
    const HttpClient::ResultHandler& on_result;
    const QDeadlineTimer deadline;
    QEventLoop& loop;
    std::vector<size_t> index_in_flight;
    std::vector<bool> busy;
    std::vector<size_t> idle;
    size_t next = 0;
    size_t requests_in_flight = 0;
    bool giving_up = false;
};

} // namespace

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
    LaneRound round(lanes, lane_count, urls, limits, extra_ca_certificates, on_result, deadline,
                    loop);
    round.start_more();
    if (!round.in_flight())
        return;
    if (!deadline.isForever()) {
        const qint64 remaining = std::clamp<qint64>(deadline.remainingTime(), 0, INT_MAX);
        QTimer::singleShot(std::chrono::milliseconds(remaining), Qt::PreciseTimer, &loop,
                           [&round] { round.give_up(); });
    }
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
