#pragma once

#include "net/answer_head.h"
#include "net/network_policy.h"
#include "net/transfer_limits.h"
#include "net/transfer_watchdog.h"
#include "platform/tls_library.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <curl/curl.h>

#include <functional>
#include <optional>

class CurlMulti;

// One request at a time on one libcurl handle of a CurlMulti, its answer handed to the owner as
// it arrives, on the thread that runs the multi. Follows redirects itself, so that the owner
// weighs each one; checks the server's certificate chain before anything is sent; bounds every
// byte of the answer around its body; and watches the limits of the request. The handle keeps
// its cookies from one request to the next.
class CurlTransfer {
public:
    struct Request {
        QUrl url;
        TransferLimits limits;
        int max_redirects = network_policy::MAX_REDIRECTS;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Whether compressed answers are asked for and unpacked; without it the body is what
        // the server sent, and the head says whether it is packed.
        bool unpack = true;
    };

    enum class Ending {
        complete,
        stopped, // by the owner, with its reason
        refused, // by the launcher's rules: a certificate, a redirect or a bound
        failed,  // the connection, the TLS library or the server
        expired, // a limit of the watchdog
    };

    struct End {
        Ending ending = Ending::failed;
        QString reason; // empty when complete; the watchdog's words for expired, when it has any
        TransferWatchdog::Verdict verdict = TransferWatchdog::Verdict::running;
        QUrl url;              // the last address asked for
        bool answered = false; // the head of the final answer arrived
        // The connection closed or broke before the answer was complete (a failure).
        bool connection_lost = false;
        // The TLS library or the launcher refused the server's certificate or TLS session.
        bool tls_refused = false;
    };

    struct Handlers {
        // A redirect from one address to the next; a reason refuses it.
        std::function<QString(const QUrl& from, const QUrl& to)> redirect;
        // The head of the final answer; a reason stops the transfer.
        std::function<QString(const AnswerHead& head)> head;
        // A piece of its body; a reason stops the transfer.
        std::function<QString(const char* data, size_t size)> body;
        // Called once, last; the owner may start the next request from here.
        std::function<void(const End& end)> finished;
    };

    CurlTransfer(CurlMulti& multi, QList<QByteArray> extra_authorities);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    void start(Request request, Handlers handlers);
    // Ends the request in flight with Ending::stopped; not from within its own handlers, which
    // stop it by returning a reason.
    void stop(const QString& reason);
    bool in_flight() const { return active; }

private:
    friend class CurlMulti;

    static size_t _on_header(char* data, size_t size, size_t count, void* self);
    static size_t _on_body(char* data, size_t size, size_t count, void* self);
    static int _on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static int _on_debug(CURL*, curl_infotype type, char* data, size_t size, void* self);
    static int _on_connected(void* self, char* peer, char* local, int peer_port, int local_port);

    void _start_answer();
    size_t _header_line(const QByteArray& line);
    size_t _head_complete();
    bool _is_followed_redirect() const;
    size_t _body(const char* data, size_t size);
    int _check_connection(const QByteArray& connection);
    QList<QByteArray> _certificate_chain() const;

    void _send(const QUrl& url);
    void _set_options();
    void _ended(CURLcode code); // called by the multi
    void _expire();
    size_t _stop_for(const QString& reason);
    void _refuse(const QString& reason);
    void _finish(Ending ending, const QString& reason);
    void _forget_unchecked_connection();
    network_policy::Failure _failure(CURLcode code) const;

    CurlMulti& multi;
    CURL* handle;
    tls_library::Session tls;
    Request request;
    Handlers handlers;
    TransferWatchdog watchdog;
    curl_slist* header_list = nullptr;
    char error_text[CURL_ERROR_SIZE] = {};
    bool active = false;
    bool connection_checked = false; // by this request, before it was sent
    bool lost_connection = false;    // how the last failure ended it
    bool tls_refused = false;
    int redirects = 0;
    QUrl url;

    // The answer being read.
    AnswerHead head;
    bool head_complete = false;
    qint64 header_bytes = 0;
    qint64 raw_bytes = 0;  // what arrived after the head, framing included
    qint64 body_bytes = 0; // what of it was body
    qint64 framing_at_last_body = 0;
    std::optional<QString> stop_reason; // why a callback stopped the transfer
    Ending stop_ending = Ending::stopped;
};
