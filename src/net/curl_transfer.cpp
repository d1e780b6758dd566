#include "net/curl_transfer.h"

#include "net/certificate_check.h"
#include "net/curl_multi.h"

namespace {

// A redirect's body is never read; a long one is not waited for.
constexpr qint64 MAX_REDIRECT_BODY = qint64(64) * 1024;

bool is_redirect_status(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One TCP connection: both ends' addresses and ports.
QByteArray connection_key(const char* peer, int peer_port, const char* local, int local_port)
{
    return QByteArray(peer) + ' ' + QByteArray::number(peer_port) + ' ' + QByteArray(local) + ' ' +
           QByteArray::number(local_port);
}

QByteArray der_from_pem(const char* text)
{
    QByteArray pem(text);
    const qsizetype begin = pem.indexOf("-----BEGIN CERTIFICATE-----");
    const qsizetype end = pem.indexOf("-----END CERTIFICATE-----");
    if (begin < 0 || end < begin)
        return {};
    const qsizetype body = begin + qsizetype(sizeof("-----BEGIN CERTIFICATE-----")) - 1;
    return QByteArray::fromBase64(pem.mid(body, end - body));
}

} // namespace

CurlTransfer::CurlTransfer(CurlMulti& multi, QList<QByteArray> extra_authorities)
    : multi(multi)
    , handle(curl_easy_init())
{
    tls.extra_authorities = std::move(extra_authorities);
    _set_options();
}

CurlTransfer::~CurlTransfer()
{
    if (active)
        multi._remove(this);
    curl_easy_cleanup(handle);
    curl_slist_free_all(header_list);
}

void CurlTransfer::_set_options()
{
    curl_easy_setopt(handle, CURLOPT_PRIVATE, this);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(handle, CURLOPT_CERTINFO, 1L);
    // A request waits for a connection being opened to the same server, so that over HTTP/2
    // they all share it.
    curl_easy_setopt(handle, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, network_policy::USER_AGENT);
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, _on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, _on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, _on_progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    // The debug hook sees the bytes of an answer before its chunk framing is taken off, which
    // is how that framing is bounded; nothing is logged.
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, _on_debug);
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, _on_connected);
    curl_easy_setopt(handle, CURLOPT_PREREQDATA, this);
    tls_library::set_up(handle, tls);
}

void CurlTransfer::start(Request new_request, Handlers new_handlers)
{
    Q_ASSERT(!active); // one request at a time
    request = std::move(new_request);
    handlers = std::move(new_handlers);
    redirects = 0;
    watchdog.start(request.limits);
    _send(request.url);
}

void CurlTransfer::stop(const QString& reason)
{
    if (!active)
        return;
    multi._remove(this);
    _forget_unchecked_connection();
    _finish(Ending::stopped, reason);
}

void CurlTransfer::_send(const QUrl& address)
{
    url = address;
    _start_answer();
    stop_reason.reset();
    connection_checked = false;
    lost_connection = false;
    tls_refused = false;
    tls.refused_chain.clear();
    error_text[0] = '\0';

    curl_easy_setopt(handle, CURLOPT_URL, url.toEncoded().constData());
    const network_policy::Proxy proxy = network_policy::proxy_for(url);
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy.address.constData());
    curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME,
                     proxy.user.isEmpty() ? nullptr : proxy.user.constData());
    curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD,
                     proxy.user.isEmpty() ? nullptr : proxy.password.constData());

    curl_slist_free_all(header_list);
    header_list = nullptr;
    for (const auto& [name, value] : request.headers)
        header_list = curl_slist_append(header_list, (name + ": " + value).constData());
    if (!request.unpack)
        header_list = curl_slist_append(header_list, "Accept-Encoding: identity");
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list);
    // "" asks for every packing libcurl can unpack.
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, request.unpack ? "" : nullptr);
    curl_easy_setopt(handle, CURLOPT_HTTP_CONTENT_DECODING, request.unpack ? 1L : 0L);

    active = true;
    multi._add(this);
}

void CurlTransfer::_start_answer()
{
    head = AnswerHead();
    head_complete = false;
    header_bytes = 0;
    raw_bytes = 0;
    body_bytes = 0;
    framing_at_last_body = 0;
}

size_t CurlTransfer::_on_header(char* data, size_t size, size_t count, void* self)
{
    return static_cast<CurlTransfer*>(self)->_header_line(
        QByteArray(data, qsizetype(size * count)));
}

size_t CurlTransfer::_header_line(const QByteArray& line)
{
    const auto refused = [this](const QString& reason) {
        _refuse(reason);
        return size_t(0);
    };
    // Only the first line of an answer is its status line, whatever a later one looks like.
    if (line.startsWith("HTTP/") && header_bytes == 0 && !head_complete) {
        // A new answer: an interim one, or the final one after it.
        _start_answer();
        const QList<QByteArray> parts = line.trimmed().split(' ');
        head.status = parts.size() > 1 ? parts[1].toInt() : 0;
        const qsizetype reason_at = line.indexOf(' ', line.indexOf(' ') + 1);
        if (reason_at > 0)
            head.reason = line.mid(reason_at + 1).trimmed();
    }
    // After the head, the lines are trailers, and counted from nothing.
    header_bytes += line.size();
    if (head_complete && header_bytes > network_policy::MAX_TRAILERS)
        return refused(network_policy::trailers_too_large(url));
    if (header_bytes > network_policy::MAX_HEADERS)
        return refused(network_policy::headers_too_large(url));
    const QByteArray trimmed = line.trimmed();
    if (trimmed.isEmpty()) {
        if (head_complete)
            return line.size();
        if (head.status >= 100 && head.status <= 199) {
            header_bytes = 0; // the next answer's status line comes next
            return line.size();
        }
        return _head_complete() == 0 ? 0 : line.size();
    }
    const qsizetype colon = trimmed.indexOf(':');
    if (colon > 0 && !line.startsWith("HTTP/"))
        head.fields.append(
            {trimmed.left(colon).trimmed().toLower(), trimmed.mid(colon + 1).trimmed()});
    return line.size();
}

bool CurlTransfer::_is_followed_redirect() const
{
    return is_redirect_status(head.status) && !head.field("location").isEmpty();
}

size_t CurlTransfer::_head_complete()
{
    head.url = url;
    watchdog.note_progress(0);
    if (_is_followed_redirect())
        return 1;
    head_complete = true;
    header_bytes = 0;
    if (handlers.head) {
        const QString reason = handlers.head(head);
        if (!reason.isEmpty())
            return _stop_for(reason);
    }
    return 1;
}

// The owner's reason to stop, from one of its handlers; 0 makes libcurl end the transfer.
size_t CurlTransfer::_stop_for(const QString& reason)
{
    stop_reason = reason;
    stop_ending = Ending::stopped;
    return 0;
}

size_t CurlTransfer::_on_body(char* data, size_t size, size_t count, void* self)
{
    return static_cast<CurlTransfer*>(self)->_body(data, size * count);
}

size_t CurlTransfer::_body(const char* data, size_t size)
{
    body_bytes += qint64(size);
    framing_at_last_body = raw_bytes - body_bytes;
    watchdog.note_progress(qint64(size));
    if (!head_complete) {
        // A redirect's body, which nobody reads.
        if (body_bytes <= MAX_REDIRECT_BODY)
            return size;
        _refuse(network_policy::too_large(url, MAX_REDIRECT_BODY));
        return 0;
    }
    if (!handlers.body)
        return size;
    const QString reason = handlers.body(data, size);
    return reason.isEmpty() ? size : _stop_for(reason);
}

int CurlTransfer::_on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<CurlTransfer*>(self)->stop_reason ? 1 : 0;
}

// Bytes of the answer after its head, before the chunk framing is taken off: what they hold
// beyond the body since the last piece of body is framing, and bounded.
int CurlTransfer::_on_debug(CURL*, curl_infotype type, char*, size_t size, void* self)
{
    auto* transfer = static_cast<CurlTransfer*>(self);
    if (type != CURLINFO_DATA_IN || transfer->stop_reason)
        return 0;
    const qint64 framing =
        transfer->raw_bytes - transfer->body_bytes - transfer->framing_at_last_body;
    if (framing > network_policy::MAX_CHUNK_FRAMING)
        transfer->_refuse(network_policy::chunk_framing_too_long(transfer->url));
    transfer->raw_bytes += qint64(size);
    return 0;
}

int CurlTransfer::_on_connected(void* self, char* peer, char* local, int peer_port, int local_port)
{
    return static_cast<CurlTransfer*>(self)->_check_connection(
        connection_key(peer, peer_port, local, local_port));
}

// The TLS session is up and nothing of the request has been sent yet. A connection is checked
// by the request that opened it; requests that use it later take that verdict.
int CurlTransfer::_check_connection(const QByteArray& connection)
{
    connection_checked = true;
    if (url.scheme() != QLatin1String("https"))
        return CURL_PREREQFUNC_OK;
    long new_connections = 0;
    curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &new_connections);
    QString verdict;
    if (new_connections > 0) {
        verdict = network_policy::certificate_refusal(_certificate_chain(), url, tls);
        multi.set_connection_verdict(connection, verdict);
    } else if (const QString* known = multi.connection_verdict(connection)) {
        verdict = *known;
    } else {
        verdict = QStringLiteral("The connection's certificate was never checked.");
    }
    if (verdict.isEmpty())
        return CURL_PREREQFUNC_OK;
    tls_refused = true;
    _refuse(network_policy::naming_the_address(verdict, url));
    return CURL_PREREQFUNC_ABORT;
}

QList<QByteArray> CurlTransfer::_certificate_chain() const
{
    QList<QByteArray> chain;
    curl_certinfo* info = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_CERTINFO, &info) != CURLE_OK || !info)
        return chain;
    for (int index = 0; index < info->num_of_certs; ++index)
        for (const curl_slist* field = info->certinfo[index]; field; field = field->next)
            if (qstrncmp(field->data, "Cert:", 5) == 0)
                chain << der_from_pem(field->data + 5);
    return chain;
}

void CurlTransfer::_refuse(const QString& reason)
{
    if (stop_reason)
        return;
    stop_reason = reason;
    stop_ending = Ending::refused;
}

void CurlTransfer::_ended(CURLcode code)
{
    active = false;
    if (stop_reason) {
        _finish(stop_ending, *stop_reason);
        return;
    }
    _forget_unchecked_connection();
    if (code != CURLE_OK) {
        const network_policy::Failure failure = _failure(code);
        // Past one of libcurl's own bounds: refused like the ones counted here, not a lost
        // connection to resume.
        if (const QString bound = network_policy::bound_refusal(failure, url); !bound.isEmpty()) {
            _finish(Ending::refused, bound);
            return;
        }
        lost_connection = network_policy::is_lost_connection(failure);
        tls_refused = failure.tls != tls_library::Refusal::none;
        _finish(Ending::failed,
                network_policy::describe_failure(failure, url, request.limits.data_timeout));
        return;
    }
    if (!_is_followed_redirect()) {
        _finish(Ending::complete, {});
        return;
    }
    char* target = nullptr;
    curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &target);
    const QUrl next = target ? QUrl::fromEncoded(target)
                             : url.resolved(QUrl::fromEncoded(head.field("location")));
    if (++redirects > request.max_redirects) {
        _finish(Ending::refused, network_policy::too_many_redirects(url));
        return;
    }
    const QString refusal = handlers.redirect ? handlers.redirect(url, next) : QString();
    if (!refusal.isEmpty()) {
        url = next;
        _finish(Ending::refused, refusal);
        return;
    }
    _send(next);
}

void CurlTransfer::_expire()
{
    multi._remove(this);
    _forget_unchecked_connection();
    _finish(Ending::expired, watchdog.describe(url));
}

network_policy::Failure CurlTransfer::_failure(CURLcode code) const
{
    network_policy::Failure failure;
    failure.code = code;
    failure.message = QByteArray(error_text);
    curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &failure.os_error);
    failure.tls = tls_library::refusal(handle, code, failure.message);
    if (failure.tls != tls_library::Refusal::none)
        failure.chain = tls.refused_chain.isEmpty() ? _certificate_chain() : tls.refused_chain;
    return failure;
}

// A connection this request opened but left before checking it may stay in libcurl's cache
// (an HTTP/2 one does): whatever was known of an earlier connection between the same two
// addresses and ports no longer holds for it.
void CurlTransfer::_forget_unchecked_connection()
{
    long new_connections = 0;
    curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &new_connections);
    char* peer = nullptr;
    char* local = nullptr;
    long peer_port = 0;
    long local_port = 0;
    if (connection_checked || new_connections == 0 ||
        curl_easy_getinfo(handle, CURLINFO_PRIMARY_IP, &peer) != CURLE_OK ||
        curl_easy_getinfo(handle, CURLINFO_LOCAL_IP, &local) != CURLE_OK || !peer || !local)
        return;
    curl_easy_getinfo(handle, CURLINFO_PRIMARY_PORT, &peer_port);
    curl_easy_getinfo(handle, CURLINFO_LOCAL_PORT, &local_port);
    multi.forget_connection_verdict(connection_key(peer, int(peer_port), local, int(local_port)));
}

void CurlTransfer::_finish(Ending ending, const QString& reason)
{
    active = false;
    End end;
    end.ending = ending;
    end.reason = reason;
    end.verdict = watchdog.verdict();
    end.url = url;
    end.answered = head_complete;
    end.connection_lost = lost_connection;
    end.tls_refused = tls_refused;
    // The owner may start the next request from in here, which replaces the handlers.
    const std::function<void(const End&)> report = std::move(handlers.finished);
    handlers = Handlers();
    if (report)
        report(end);
}
