/*
 * Fetches a batch of addresses over a pool of reusable transfers and blocks until the batch is
 * over. get asks get_all for a single address, and get_all collects in a vector what get_each
 * hands out. For each call get_each sets up a LaneRound on its stack, which pairs every address it
 * sends with a free lane and a LaneRequest that gathers the answer. When a transfer finishes, its
 * result goes to the caller's handler and the freed lane takes the next address, until none is
 * left or the deadline has passed.
 */
#include "net/http_client.h"

#include "core/launcher_error.h"
#include "net/curl_multi.h"
#include "net/curl_transfer.h"
#include "net/network_policy.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

// How long the calling thread's other events may wait while the network is quiet.
constexpr std::chrono::milliseconds EVENTS_WAIT = 50ms;

// One GET on one lane: its body within the limit, or why there is none.
class LaneRequest {
public:
    LaneRequest(const QUrl& url, const TransferLimits& limits)
        : url(url)
        , limits(limits)
    {
    }

    // The handlers capture this, so the LaneRequest must stay alive and at the same place in
    // memory until finished has run; LaneRound holds it by unique_ptr for that.
    CurlTransfer::Handlers handlers(std::function<void(HttpResult)> done)
    {
        CurlTransfer::Handlers handlers;
        handlers.redirect = [this](const QUrl& from, const QUrl& to) {
            return _redirect(from, to);
        };
        handlers.head = [this](const AnswerHead& head) {
            return _head(head);
        };
        handlers.body = [this](const char* data, size_t size) {
            return _body(data, size);
        };
        handlers.finished = [this, done = std::move(done)](const CurlTransfer::End& end) {
            done(_result(end));
        };
        return handlers;
    }

private:
    // Only a step from https to another scheme is refused; http to http and http to https pass.
    // The message names the address first asked for, not the hop that redirected: when a leads to
    // b and b to an http address, it names a.
    QString _redirect(const QUrl& from, const QUrl& to) const
    {
        if (from.scheme() == QLatin1String("https") && to.scheme() != QLatin1String("https"))
            return network_policy::insecure_redirect(url, to);
        return {};
    }

    QString _head(const AnswerHead& answer)
    {
        head = answer;
        failure_status = head.status >= 400 && head.status <= 599;
        const qint64 length = head.content_length();
        // With no known length or no limit there is nothing to weigh yet, and _body counts
        // instead. A failure status skips the check so that the status is reported rather than the
        // size of its error page.
        if (failure_status || length < 0 || limits.max_body_size <= 0)
            return {};
        if (length > limits.max_body_size)
            return network_policy::too_large(head.url, limits.max_body_size);
        // Reserved only after the check above, so the length a server announces cannot make the
        // client set aside more than max_body_size.
        body.reserve(length);
        return {};
    }

    QString _body(const char* data, size_t size)
    {
        const qint64 bytes = qint64(size);
        if (failure_status) {
            // Reported from the head alone; the body is only drained, and a long one is not
            // waited for.
            discarded += bytes;
            // The text only serves to end the transfer here; _result builds its error from the
            // head again.
            if (limits.max_body_size > 0 && discarded > limits.max_body_size)
                return _failure_text();
            return {};
        }
        // Checked before appending, so the body never grows past the limit. With a limit of 100
        // and 60 bytes held, a piece of 40 is still taken and one of 41 is refused.
        if (limits.max_body_size > 0 && body.size() + bytes > limits.max_body_size)
            return network_policy::too_large(head.url, limits.max_body_size);
        body.append(data, qsizetype(size));
        return {};
    }

    QString _failure_text() const
    {
        return network_policy::failure_status(head.status, head.reason, head.url);
    }

    // Gives either a response or an error, never both. It moves the body out, so it can run only
    // once for a request.
    HttpResult _result(const CurlTransfer::End& end)
    {
        HttpResult result;
        // The head's status is the answer, however the drain of its body ended.
        if (failure_status && end.answered) {
            result.error = _failure_text();
            return result;
        }
        if (end.ending != CurlTransfer::Ending::complete) {
            result.error = end.reason;
            // An expired transfer may bring no words of its own, and an empty error would leave
            // the caller with neither a response nor a reason.
            if (result.error.isEmpty())
                result.error = network_policy::no_answer(end.url, limits.data_timeout);
            return result;
        }
        HttpResponse response;
        response.url = head.url;
        response.status = head.status;
        response.content_type = head.field("content-type");
        response.body = std::move(body);
        result.response = std::move(response);
        return result;
    }

    QUrl url;
    TransferLimits limits;
    AnswerHead head;
    bool failure_status = false;
    qint64 discarded = 0;
    QByteArray body;
};

// One call of get_each: which lane serves which address, what is still to ask, and whether the
// deadline has passed.
class LaneRound {
public:
    LaneRound(const std::vector<std::unique_ptr<CurlTransfer>>& lanes, size_t lane_count,
              const std::vector<QUrl>& urls, const TransferLimits& limits,
              const HttpClient::ResultHandler& on_result, QDeadlineTimer deadline)
        : lanes(lanes)
        , urls(urls)
        , limits(limits)
        , on_result(on_result)
        , deadline(deadline)
        , index_in_flight(lane_count)
        , requests(lane_count)
    {
        for (size_t lane = lane_count; lane-- > 0;)
            idle.push_back(lane); // the first lanes first: those that served the earlier calls
    }

    // Having handed out the last address is not enough: with three addresses on two lanes, next
    // reaches 3 while two requests may still be running.
    bool over() const { return requests_in_flight == 0 && (giving_up || next == urls.size()); }

    void start_more()
    {
        if (deadline.hasExpired())
            giving_up = true;
        // next moves on before _start runs, so an address is never handed out twice, even if
        // _start leads back into this method.
        while (!giving_up && next < urls.size() && !idle.empty())
            _start(next++);
    }

    // At the deadline the requests in flight are stopped; their results, and those of the
    // addresses not yet asked for, are never handed over.
    void check_deadline()
    {
        if (!deadline.hasExpired())
            return;
        // Whatever noticed the deadline first, the requests still in flight end now.
        giving_up = true;
        // giving_up is already set, so _finished drops the results these stops lead to. An idle
        // lane has a null request and is passed over.
        for (size_t lane = 0; lane < requests.size(); ++lane)
            if (requests[lane])
                lanes[lane]->stop(QStringLiteral("The request was given up."));
    }

private:
    void _start(size_t index)
    {
        // Reported on the spot without taking a lane. If all the addresses are invalid, the round
        // is over before the multi runs.
        if (!urls[index].isValid()) {
            HttpResult invalid;
            invalid.error = QStringLiteral("Invalid address: %1").arg(urls[index].toString());
            on_result(index, std::move(invalid));
            return;
        }
        const size_t lane = idle.back();
        idle.pop_back();
        // The lane's index, count and request are all set before the transfer starts, because
        // _finished relies on them whenever the end is reported.
        index_in_flight[lane] = index;
        ++requests_in_flight;
        requests[lane] = std::make_unique<LaneRequest>(urls[index], limits);
        CurlTransfer::Request request;
        request.url = urls[index];
        request.limits = limits;
        lanes[lane]->start(request, requests[lane]->handlers([this, lane](HttpResult result) {
            _finished(lane, std::move(result));
        }));
    }

    void _finished(size_t lane, HttpResult result)
    {
        if (deadline.hasExpired())
            giving_up = true;
        // Last in, first out: the next address goes to the lane that has just finished.
        idle.push_back(lane);
        --requests_in_flight;
        // The index has to be read before start_more, which may give this lane another address and
        // overwrite it.
        if (!giving_up)
            on_result(index_in_flight[lane], std::move(result));
        // The request is still on the stack that reports it; the one before has returned.
        finished_requests.clear();
        finished_requests.push_back(std::move(requests[lane]));
        start_more();
    }

    // The references point at the caller's arguments and the client's lanes, so a round must not
    // outlive the get_each call that made it.
    const std::vector<std::unique_ptr<CurlTransfer>>& lanes;
    const std::vector<QUrl>& urls;
    const TransferLimits& limits;
    const HttpClient::ResultHandler& on_result;
    const QDeadlineTimer deadline;
    std::vector<size_t> index_in_flight;
    // By lane; null while the lane is idle, which is how check_deadline tells the busy ones.
    std::vector<std::unique_ptr<LaneRequest>> requests;
    std::vector<std::unique_ptr<LaneRequest>> finished_requests;
    std::vector<size_t> idle;
    size_t next = 0;
    size_t requests_in_flight = 0;
    // Once set it stays set: no further request starts and no further result is handed over.
    bool giving_up = false;
};

void handle_other_events()
{
    // Without an application object there are no events to handle. User input stays queued in Qt
    // meanwhile, so a click cannot start an action in the middle of a fetch.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

HttpClient::HttpClient(const QList<QSslCertificate>& extra_ca_certificates)
    : extra_authorities(network_policy::der_forms(extra_ca_certificates))
    , multi(std::make_unique<CurlMulti>())
{
    // Applies to the whole process, not just to this client; later clients leave it as it is.
    network_policy::use_system_proxies();
}

HttpClient::~HttpClient()
{
    lanes.clear(); // before the multi they run in
}

HttpResponse HttpClient::get(const QUrl& url, const TransferLimits& limits) const
{
    // One address always yields one result, since get_all sets no deadline, so front() is there to
    // read.
    std::vector<HttpResult> results = get_all({url}, limits, 1);
    if (!results.front().response)
        throw LauncherError(results.front().error);
    return std::move(*results.front().response);
}

std::vector<HttpResult> HttpClient::get_all(const std::vector<QUrl>& urls,
                                            const TransferLimits& limits, int max_in_flight) const
{
    // Sized beforehand so that each result can be put at its address's index, whatever order the
    // answers finish in.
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
    // Zero or a negative max_in_flight counts as 1, and it is raised before the cast, which would
    // turn -1 into a huge number. Three addresses with a maximum of 8 need only 3 lanes.
    const size_t lane_count =
        std::min(urls.size(), static_cast<size_t>(std::max(1, max_in_flight)));
    // Lanes are added but not removed between calls; a smaller call uses the first lane_count of
    // them.
    while (lanes.size() < lane_count)
        lanes.push_back(std::make_unique<CurlTransfer>(*multi, extra_authorities));
    LaneRound round(lanes, lane_count, urls, limits, on_result, deadline);
    round.start_more();
    multi->run([&round] { return round.over(); },
               [&round] {
                   round.check_deadline();
                   handle_other_events();
               },
               EVENTS_WAIT);
}
