/*
 * Drives a set of libcurl transfers from one loop: let libcurl work, report the transfers that
 * ended, expire those past their limits, then wait. `running` mirrors the handles now in the multi
 * and does not own them; transfers enter and leave it through _add and _remove. Reporting an end
 * can start or stop transfers, so the steps allow for the list changing under them. The connection
 * verdicts are only stored here, for the transfers to share.
 */
#include "net/curl_multi.h"

#include "net/curl_transfer.h"

#include <algorithm>
#include <mutex>

CurlMulti::CurlMulti()
{
    // libcurl's global set-up runs once in the process, however many sets are made.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
}

// A transfer still active when destroyed calls back into its set, so the set must outlive its
// transfers.
CurlMulti::~CurlMulti()
{
    curl_multi_cleanup(multi);
}

void CurlMulti::run(const std::function<bool()>& done, const std::function<void()>& between,
                    std::chrono::milliseconds longest_wait)
{
    while (!done()) {
        int still_running = 0;
        curl_multi_perform(multi, &still_running);
        _take_ended();
        _watch();
        // Asked again because the ends just reported may have fulfilled it, which saves a needless
        // wait.
        if (done())
            return;
        const std::chrono::milliseconds wait = _wait_time(longest_wait);
        // Sleeps even when no transfer is running, so a loop waiting on `between` does not spin.
        if (wait.count() > 0)
            curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
        if (between)
            between();
    }
}

// The pointer leads into the hash and holds only until the verdicts next change.
const QString* CurlMulti::connection_verdict(const QByteArray& connection) const
{
    const auto found = verdicts.constFind(connection);
    return found == verdicts.constEnd() ? nullptr : &found.value();
}

void CurlMulti::set_connection_verdict(const QByteArray& connection, const QString& verdict)
{
    verdicts.insert(connection, verdict);
}

void CurlMulti::forget_connection_verdict(const QByteArray& connection)
{
    verdicts.remove(connection);
}

// libcurl refuses a handle that is already in a multi, so a transfer must have been removed before
// it is sent again.
void CurlMulti::_add(CurlTransfer* transfer)
{
    const CURLMcode added = curl_multi_add_handle(multi, transfer->handle);
    Q_ASSERT(added == CURLM_OK);
    (void)added;
    running.push_back(transfer);
}

void CurlMulti::_remove(CurlTransfer* transfer)
{
    const auto found = std::find(running.begin(), running.end(), transfer);
    if (found == running.end())
        return;
    running.erase(found);
    curl_multi_remove_handle(multi, transfer->handle);
}

void CurlMulti::_take_ended()
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CurlTransfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        const CURLcode code = message->data.result;
        if (!transfer)
            continue;
        // The message is gone once its handle leaves the multi.
        _remove(transfer);
        // May send a redirect's next request on the same handle, which is why the removal comes
        // first.
        transfer->_ended(code);
    }
}

// A limit passed ends its transfer; the owner may start another one from that end.
void CurlMulti::_watch()
{
    // Walks a copy, since expiring a transfer changes `running`. One that left during this walk
    // may be destroyed, so its pointer is looked up before it is used.
    const std::vector<CurlTransfer*> watched = running;
    for (CurlTransfer* transfer : watched) {
        if (std::find(running.begin(), running.end(), transfer) == running.end())
            continue;
        if (transfer->watchdog.check() != TransferWatchdog::Verdict::running)
            transfer->_expire();
    }
}

// The shortest of the waits wins: with 1000 ms allowed, 200 from libcurl and 50 from a watchdog,
// it is 50. A negative value from libcurl means it has no timer set.
std::chrono::milliseconds CurlMulti::_wait_time(std::chrono::milliseconds longest) const
{
    std::chrono::milliseconds wait = longest;
    long curl_wait = -1;
    curl_multi_timeout(multi, &curl_wait);
    if (curl_wait >= 0)
        wait = std::min(wait, std::chrono::milliseconds(curl_wait));
    for (const CurlTransfer* transfer : running)
        wait = std::min(wait, transfer->watchdog.until_next_check());
    return wait;
}
