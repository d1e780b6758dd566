/*
 * Plays the part of Google Drive on a local HTTPS server, with a scenario for each file that
 * decides how its download goes. Requests reach State::answer through the server's fallback
 * handler; it picks a route by path, and the older addresses are redirected to the newer ones. The
 * download route looks up the file by id and replies with a page, a redirect, an error or, through
 * answer_file, the bytes. Files and their counters sit in one map that the test's calls and the
 * request handler share under a mutex. An id must be added before it is requested, or the reply is
 * the 404 page.
 */
#include "support_servers/fake_drive_service.h"

#include <QFile>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QUuid>

#include <functional>

namespace {

using Scenario = FakeDriveService::Scenario;

// Coprime with every power of two, so a piece written at the wrong offset shows.
constexpr int PATTERN_PERIOD = 251;

// What the legacy page hands out; the download route wants it back both as `confirm` and in the
// cookie.
constexpr char LEGACY_TOKEN[] = "hMP-";
constexpr char LEGACY_COOKIE_PREFIX[] = "download_warning_13058876669334088843_";

// One file and the record of how often it was served. The content is a function of offset and
// length, so a large file need not be held in memory.
struct FakeFile {
    qint64 size = 0;
    std::function<QByteArray(qint64 offset, qint64 length)> bytes;
    Scenario scenario = Scenario::direct;
    QString uuid;
    QString at;
    int answers = 0; // answers of the download route
    // Counts only replies from answer_file that carry the file, cut ones included; confirmation
    // pages, errors and 416 replies do not count. The two "cut" scenarios that recover use it to
    // spot the first such reply.
    int file_answers = 0;
};

QByteArray escaped(const QString& text)
{
    // toHtmlEscaped leaves the apostrophe alone, so it is replaced here. This has to come second,
    // or the "&" of "&#39;" would itself be escaped.
    return text.toHtmlEscaped().replace(u'\'', QLatin1String("&#39;")).toUtf8();
}

void add_header(ServerResponse& response, const QByteArray& name, const QByteArray& value)
{
    response.headers.append(qMakePair(name, value));
}

ServerResponse html(int status, const QByteArray& body)
{
    return ServerResponse::text(status, "text/html; charset=utf-8", body);
}

QByteArray confirmation_page(const QString& origin, const QString& id, const FakeFile& file)
{
    return FakeDriveService::page(QStringLiteral("confirmation"),
                                  {{QStringLiteral("origin"), origin},
                                   {QStringLiteral("id"), id},
                                   {QStringLiteral("uuid"), file.uuid},
                                   {QStringLiteral("at"), file.at}});
}

QByteArray confirmation_post_page(const QString& origin, const QString& id, const FakeFile& file)
{
    return FakeDriveService::page(QStringLiteral("confirmation_post"),
                                  {{QStringLiteral("origin"), origin},
                                   {QStringLiteral("id"), id},
                                   {QStringLiteral("uuid"), file.uuid}});
}

QByteArray legacy_page(const QString& id)
{
    return FakeDriveService::page(
        QStringLiteral("legacy"),
        {{QStringLiteral("token"), QString::fromLatin1(LEGACY_TOKEN)}, {QStringLiteral("id"), id}});
}

QByteArray error_page(const QString& title, const QString& text)
{
    return FakeDriveService::page(QStringLiteral("error"), {{QStringLiteral("title"), title},
                                                            {QStringLiteral("text"), text}});
}

// The start of an open-ended range. 0 is a real request for the whole file and gets a 206, which
// is why absence needs a value of its own.
struct Range {
    qint64 first = -1; // -1: no Range header
};

Range requested_range(const ServerRequest& request)
{
    Range range;
    // Takes only the open form: "bytes=500-" gives 500, while "bytes=0-99" does not match and is
    // treated as if there were no header.
    const QRegularExpression form(QStringLiteral("^bytes=(\\d+)-$"));
    const QRegularExpressionMatch match =
        form.match(QString::fromLatin1(request.headers.value("range").trimmed()));
    if (match.hasMatch())
        range.first = match.captured(1).toLongLong();
    return range;
}

QString query_value(const ServerRequest& request, const char* name)
{
    return request.query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
}

// Looks at the path as well as the query, because viewer addresses carry the id as
// /file/d/<id>/view.
bool names_id(const ServerRequest& request, const QString& id)
{
    return query_value(request, "id") == id || QString::fromLatin1(request.path).contains(id);
}

} // namespace

// Held by shared pointer, by the service and by the server's handler alike. The mutex guards
// `files` with the counters inside; `origin` needs no lock as it does not change once requests can
// arrive.
struct FakeDriveService::State {
    QString origin; // "https://127.0.0.1:<port>", set before the first request
    mutable QMutex mutex;
    QMap<QString, FakeFile> files;

    ServerResponse answer(const ServerRequest& request);
    ServerResponse answer_download(const ServerRequest& request);
    ServerResponse answer_file(const ServerRequest& request, FakeFile& file);
    ServerResponse redirect_from_uc(const ServerRequest& request) const;
};

ServerResponse FakeDriveService::State::answer(const ServerRequest& request)
{
    const QByteArray& path = request.path;
    // Called without the lock, since answer_download takes it itself and a QMutex cannot be locked
    // twice by one thread.
    if (path == "/download")
        return answer_download(request);
    // Also takes paths with something in front, such as /a/uc.
    if (path == "/uc" || path.endsWith("/uc"))
        return redirect_from_uc(request);
    if (path == "/ServiceLogin")
        return html(200, FakeDriveService::page(QStringLiteral("sign_in")));
    if (path == "/open")
        return ServerResponse::redirect(
            303, QUrl(origin + QStringLiteral("/file/d/%1/view").arg(query_value(request, "id"))));
    // Not anchored at the end, so the id is taken from /file/d/<id> whatever follows, such as
    // /view.
    const QRegularExpression viewer(QStringLiteral("^/file/d/([A-Za-z0-9_-]+)"));
    const QRegularExpressionMatch match = viewer.match(QString::fromLatin1(path));
    if (match.hasMatch()) {
        QMutexLocker lock(&mutex);
        const auto found = files.constFind(match.captured(1));
        if (found == files.cend())
            return html(404, FakeDriveService::page(QStringLiteral("missing")));
        // Of the scenarios only this one shows at the viewer; for the others the viewer page
        // appears even if the download would fail.
        if (found->scenario == Scenario::private_file)
            return html(401, FakeDriveService::page(QStringLiteral("sign_in")));
        return html(200, FakeDriveService::page(QStringLiteral("viewer"),
                                                {{QStringLiteral("id"), match.captured(1)}}));
    }
    return ServerResponse::text(404, "text/plain", "Not Found");
}

// The older endpoint sends everything on to the download route, as Drive has since 2024.
ServerResponse FakeDriveService::State::redirect_from_uc(const ServerRequest& request) const
{
    QUrlQuery forwarded;
    forwarded.addQueryItem(QStringLiteral("id"), query_value(request, "id"));
    const QString exported = query_value(request, "export");
    forwarded.addQueryItem(QStringLiteral("export"),
                           exported.isEmpty() ? QStringLiteral("download") : exported);
    // The remaining items, such as confirm, uuid and at, are read and added in encoded form, so
    // that an escape like %26 inside a value is passed on and does not become a separator.
    for (const auto& [key, value] : request.query.queryItems(QUrl::FullyEncoded)) {
        if (key != QLatin1String("id") && key != QLatin1String("export"))
            forwarded.addQueryItem(key, value);
    }
    QUrl target(origin + QStringLiteral("/download"));
    target.setQuery(forwarded.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return ServerResponse::redirect(303, target);
}

ServerResponse FakeDriveService::State::answer_download(const ServerRequest& request)
{
    const QString id = query_value(request, "id");
    // Held until the reply is built, as `file` refers into the map and its counters change below.
    // answer_file relies on this and takes no lock of its own.
    QMutexLocker lock(&mutex);
    const auto found = files.find(id);
    if (found == files.end())
        return html(404, FakeDriveService::page(QStringLiteral("missing")));
    FakeFile& file = *found;
    // The count before this request, so the first one sees 0.
    const int earlier_answers = file.answers++;
    const QString confirm = query_value(request, "confirm");

    switch (file.scenario) {
    case Scenario::direct:
    case Scenario::cut_with_range:
    case Scenario::cut_without_range:
    case Scenario::always_cut:
        return answer_file(request, file);
    case Scenario::confirmation:
        // All three values have to match those on the page, so a client that only adds confirm=t
        // gets the page again. `at` contains "&" and "+", which makes a client that fails to
        // encode it fail here.
        if (confirm == QLatin1String("t") && query_value(request, "uuid") == file.uuid &&
            query_value(request, "at") == file.at)
            return answer_file(request, file);
        return html(200, confirmation_page(origin, id, file));
    // As above, but this page has no `at`, so only the uuid is compared.
    case Scenario::confirmation_post:
        if (confirm == QLatin1String("t") && query_value(request, "uuid") == file.uuid)
            return answer_file(request, file);
        return html(200, confirmation_post_page(origin, id, file));
    case Scenario::legacy_token: {
        const QByteArray cookie =
            QByteArray(LEGACY_COOKIE_PREFIX) + id.toLatin1() + '=' + QByteArray(LEGACY_TOKEN);
        // Both halves are needed: a client that copies the token from the link but drops the
        // cookie set with the page gets the page once more. The cookie's name holds the id, so one
        // file's cookie does not open another.
        if (confirm == QLatin1String(LEGACY_TOKEN) &&
            request.headers.value("cookie").contains(cookie))
            return answer_file(request, file);
        ServerResponse page = html(200, legacy_page(id));
        add_header(page, "Set-Cookie", cookie + "; Path=/; Secure; HttpOnly");
        return page;
    }
    // Does not look at the confirmation values, so a client that keeps confirming would go round
    // for ever unless it gives up by itself.
    case Scenario::confirmation_repeats:
        return html(200, confirmation_page(origin, id, file));
    case Scenario::private_file: {
        // The whole inner address is percent-encoded, so that its "?" and "=" stay part of the
        // value of `continue`. fromEncoded then takes the string as already encoded.
        const QByteArray continue_to =
            QUrl::toPercentEncoding(origin + QStringLiteral("/download?id=") + id);
        return ServerResponse::redirect(
            302, QUrl::fromEncoded(origin.toUtf8() +
                                   "/ServiceLogin?service=wise&passive=1209600&continue=" +
                                   continue_to + "&followup=" + continue_to));
    }
    case Scenario::missing:
        return html(404, FakeDriveService::page(QStringLiteral("missing")));
    // Status 200 on purpose: the client can tell this from success only by what the page says,
    // unlike the 403 of the next scenario.
    case Scenario::quota:
        return html(200, FakeDriveService::page(QStringLiteral("quota")));
    case Scenario::quota_forbidden:
        return html(403, FakeDriveService::page(QStringLiteral("quota")));
    case Scenario::malware:
        return html(200, FakeDriveService::page(QStringLiteral("malware")));
    case Scenario::unknown_page:
        return html(200, error_page(QStringLiteral("Google Drive - We're sorry"),
                                    QStringLiteral("Something went wrong. Please try again.")));
    case Scenario::busy_then_fine:
        // The first request is turned away with 429 and the later ones get the file.
        if (earlier_answers == 0)
            return html(
                429, error_page(QStringLiteral("Too Many Requests"), QStringLiteral("Slow down.")));
        return answer_file(request, file);
    case Scenario::always_busy:
        return html(
            503, error_page(QStringLiteral("Service Unavailable"), QStringLiteral("Try again.")));
    case Scenario::stalls: {
        ServerResponse silence;
        silence.never_answer = true;
        return silence;
    }
    // Sends the client to the same host, port and query with only the scheme changed to http, so a
    // refusal can be put down to the scheme alone.
    case Scenario::insecure_redirect: {
        QUrl plain(origin + QStringLiteral("/download"));
        plain.setScheme(QStringLiteral("http"));
        plain.setQuery(request.query);
        return ServerResponse::redirect(302, plain);
    }
    case Scenario::redirect_loop: {
        QUrlQuery next = request.query;
        // The old counter is removed before the new one is added, or the query would grow with
        // each round. A request without `hop` is sent to hop=1, that one to hop=2 and so on, so no
        // address repeats and the client has to count redirects to notice.
        next.removeAllQueryItems(QStringLiteral("hop"));
        next.addQueryItem(QStringLiteral("hop"),
                          QString::number(query_value(request, "hop").toInt() + 1));
        QUrl again(origin + QStringLiteral("/download"));
        again.setQuery(next);
        return ServerResponse::redirect(302, again);
    }
    // The right bytes but no Content-Disposition header, sent from memory in one piece and not
    // counted in file_answers.
    case Scenario::not_an_attachment: {
        ServerResponse response;
        add_header(response, "Content-Type", "application/octet-stream");
        response.body = file.bytes(0, file.size);
        return response;
    }
    }
    return html(500, error_page(QStringLiteral("Internal Server Error"), QString()));
}

// The file, whole or from the requested offset, cut half-way where the scenario says.
ServerResponse FakeDriveService::State::answer_file(const ServerRequest& request, FakeFile& file)
{
    // Without range support the header is ignored and the reply is a 200 from byte 0, so a client
    // that resumes has to drop what it already has instead of appending.
    const bool honours_range = file.scenario != Scenario::cut_without_range;
    const Range range = requested_range(request);
    ServerResponse response;
    qint64 first = 0;
    if (honours_range && range.first >= 0) {
        if (range.first >= file.size) {
            response.status = 416;
            add_header(response, "Content-Range", "bytes */" + QByteArray::number(file.size));
            return response;
        }
        first = range.first;
        response.status = 206;
        // The last position is inclusive: for 1000 bytes from offset 400 the header reads "bytes
        // 400-999/1000" and 600 bytes follow.
        add_header(response, "Content-Range",
                   "bytes " + QByteArray::number(first) + '-' + QByteArray::number(file.size - 1) +
                       '/' + QByteArray::number(file.size));
    }
    ++file.file_answers;
    add_header(response, "Content-Type", "application/octet-stream");
    add_header(response, "Content-Disposition",
               "attachment; filename=\"setup.exe\"; filename*=UTF-8''setup.exe");
    if (honours_range)
        add_header(response, "Accept-Ranges", "bytes");
    add_header(response, "Access-Control-Allow-Origin", "*");
    const qint64 length = file.size - first;
    response.streamed_length = length;
    // Offsets given to the stream count from the start of this reply, so `first` is added to reach
    // the place in the file. It holds its own copy of the function, because it may be called after
    // the lock has been released.
    response.stream = [bytes = file.bytes, first](qint64 offset, qint64 max) {
        return bytes(first + offset, max);
    };
    // Reads the counter after its increase above, so 1 means this is the first reply with the
    // file. always_cut ignores it: 1000 bytes give 500, the resumed request for the other 500
    // gives 250, and so on.
    const bool cut =
        file.scenario == Scenario::always_cut || ((file.scenario == Scenario::cut_with_range ||
                                                   file.scenario == Scenario::cut_without_range) &&
                                                  file.file_answers == 1);
    if (cut) {
        // Half the body, then a orderly close: the client sees every byte that was sent, as
        // it does when Drive ends a long download. (An abortive close could make the client's
        // network stack drop bytes already received, and Qt then quietly asks again.)
        QByteArray raw = "HTTP/1.1 " + QByteArray::number(response.status) +
                         (response.status == 206 ? " Partial Content\r\n" : " OK\r\n");
        for (const auto& [name, value] : response.headers)
            raw += name + ": " + value + "\r\n";
        // Announces the full length although only half the body follows; the gap between the two
        // is how the client learns that the download is incomplete.
        raw += "Content-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
        raw += file.bytes(first, length / 2);
        response.raw = std::move(raw);
    }
    return response;
}

FakeDriveService::FakeDriveService(const TestCertificateAuthority& authority)
    : state(std::make_shared<State>())
    , authority_certificates{authority.certificate()}
    , http_server(std::make_unique<LocalHttpsServer>(authority.issue_server_identity()))
{
    // Set before the fallback is installed, so that no request finds it empty. The port is known
    // only once the server exists.
    state->origin = http_server->url(QString()).toString();
    // Captures its own reference to the state and not `this`, so the state lives as long as the
    // handler does.
    http_server->set_fallback(
        [state = state](const ServerRequest& request) { return state->answer(request); });
}

FakeDriveService::~FakeDriveService() = default;

void FakeDriveService::add_file(const QString& id, QByteArray content, Scenario scenario)
{
    FakeFile file;
    file.size = content.size();
    // The content moves into the function, so its size has to be read before this line.
    file.bytes = [content = std::move(content)](qint64 offset, qint64 length) {
        return content.mid(offset, length);
    };
    file.scenario = scenario;
    file.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The real value is a token, a colon and a time; '&' and '+' make sure it is encoded.
    file.at = QStringLiteral("APZUnTV&cc+yI5pT70VPS_NfJJ:1714024470709");
    QMutexLocker lock(&state->mutex);
    state->files.insert(id, std::move(file));
}

void FakeDriveService::add_streamed_file(const QString& id, qint64 size, Scenario scenario)
{
    // Sets up the scenario and tokens with empty content, then swaps in the real size and source.
    // add_file locks and releases the mutex itself, so the lock here may be taken only afterwards.
    add_file(id, QByteArray(), scenario);
    QMutexLocker lock(&state->mutex);
    FakeFile& file = state->files[id];
    file.size = size;
    file.bytes = [size](qint64 offset, qint64 length) {
        // Cuts the piece at the end of the file: with a size of 1000, asking for 500 bytes at 900
        // gives 100, and an offset past the end gives none.
        return streamed_content(offset, std::max<qint64>(0, std::min(length, size - offset)));
    };
}

// The byte at position n is n % 251, whatever offset and length are asked for, so a test can work
// out the expected content of any stretch without having the file.
QByteArray FakeDriveService::streamed_content(qint64 offset, qint64 length)
{
    static const QByteArray pattern = [] {
        // Its length is a whole number of periods, so a copy that reaches its end is followed by
        // one from the start without a break in the sequence.
        QByteArray bytes(PATTERN_PERIOD * 1100, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i % PATTERN_PERIOD);
        return bytes;
    }();
    QByteArray result(length, Qt::Uninitialized);
    qint64 done = 0;
    while (done < length) {
        // Offset 300 starts at 300 - 251 = 49 in the pattern. As this is below 251, a single copy
        // can cover nearly all of the pattern's 276100 bytes.
        const qint64 start = (offset + done) % PATTERN_PERIOD;
        const qint64 piece = std::min(length - done, pattern.size() - start);
        memcpy(result.data() + done, pattern.constData() + start, static_cast<size_t>(piece));
        done += piece;
    }
    return result;
}

DriveSettings FakeDriveService::drive_settings() const
{
    DriveSettings settings;
    settings.download_base = http_server->url(QStringLiteral("/download"));
    // Long enough for a slow machine, while the short pause between attempts below keeps tests
    // that retry quick.
    settings.data_timeout = std::chrono::milliseconds(10000);
    settings.retry_backoff = std::chrono::milliseconds(10);
    return settings;
}

QList<QSslCertificate> FakeDriveService::ca_certificates() const
{
    return authority_certificates;
}

// A link to the real host, as a user would paste it. Only its id matters here; drive_settings() is
// what points the download at this server.
QString FakeDriveService::sharing_link(const QString& id)
{
    return QStringLiteral("https://drive.google.com/file/d/%1/view?usp=sharing").arg(id);
}

QUrl FakeDriveService::download_url(const QString& id) const
{
    // Carries confirm=t but neither uuid nor at, so the scenarios that ask for confirmation still
    // reply with their page.
    return http_server->url(QStringLiteral("/download?id=%1&export=download&confirm=t").arg(id));
}

// Counts each hop of a redirect as a request of its own, as long as the id is in its query or
// path.
QList<ServerRequest> FakeDriveService::requests(const QString& id) const
{
    QList<ServerRequest> naming;
    for (const ServerRequest& request : http_server->requests()) {
        if (names_id(request, id))
            naming.append(request);
    }
    return naming;
}

int FakeDriveService::request_count(const QString& id) const
{
    return static_cast<int>(requests(id).size());
}

int FakeDriveService::file_answers(const QString& id) const
{
    QMutexLocker lock(&state->mutex);
    // value() gives a default entry for an unknown id, so the result is 0 and nothing is added to
    // the map, as operator[] would do.
    return state->files.value(id).file_answers;
}

// Fills a page from the program's resources: each {{key}} is replaced by its value, escaped for
// HTML. A missing page ends the process, since it means a wrong name or build and not something a
// test should handle.
QByteArray FakeDriveService::page(const QString& name, const QMap<QString, QString>& values)
{
    QFile file(QStringLiteral(":/drive_pages/%1.html").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("No Drive page %s", qPrintable(name));
    QByteArray page = file.readAll();
    for (auto value = values.cbegin(); value != values.cend(); ++value)
        page.replace("{{" + value.key().toUtf8() + "}}", escaped(value.value()));
    return page;
}
