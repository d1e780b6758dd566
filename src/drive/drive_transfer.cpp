#include "drive/drive_transfer.h"

#include "core/launcher_error.h"
#include "drive/drive_rules.h"
#include "net/curl_multi.h"
#include "net/curl_transfer.h"
#include "net/network_policy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStorageInfo>

#include <algorithm>
#include <optional>
#include <thread>

namespace {

const QString HTTPS = QStringLiteral("https");

struct ContentRange {
    qint64 first = -1;
    qint64 total = -1; // -1 when the server gave "*"
};

std::optional<ContentRange> parse_content_range(const QByteArray& header)
{
    const QRegularExpression form(QStringLiteral("^\\s*bytes\\s+(\\d+)-(\\d+)/(\\d+|\\*)\\s*$"),
                                  QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(header));
    if (!match.hasMatch())
        return std::nullopt;
    ContentRange range;
    range.first = match.captured(1).toLongLong();
    const qint64 last = match.captured(2).toLongLong();
    range.total = match.captured(3) == QLatin1String("*") ? -1 : match.captured(3).toLongLong();
    if (last < range.first || (range.total >= 0 && last >= range.total))
        return std::nullopt;
    return range;
}

} // namespace

struct DriveTransfer::Answer {
    enum class Kind { complete, cut, busy, page, not_a_file, failed };
    Kind kind = Kind::failed;
    int status = 0;
    QByteArray reason;
    QByteArray content_type;
    QList<QUrl> addresses; // the request's, then every redirect's
    QByteArray body;       // pages only, at most PAGE_READ_LIMIT bytes
    QString message;       // failed only
};

DriveTransfer::DriveTransfer(const DriveSettings& settings,
                             const QList<QSslCertificate>& extra_ca_certificates,
                             QString target_path)
    : settings(settings)
    , target_path(std::move(target_path))
    , multi(std::make_unique<CurlMulti>())
    // Cookies live for this one download only: the older confirmation flow needs them, and a
    // jar shared across sessions once caused redirect loops between Google's hosts.
    , transfer(
          std::make_unique<CurlTransfer>(*multi, network_policy::der_forms(extra_ca_certificates)))
{
    network_policy::use_system_proxies();
}

DriveTransfer::~DriveTransfer()
{
    transfer.reset(); // before the multi it runs in
}

void DriveTransfer::run(const QUrl& download_url)
{
    QUrl url = download_url;
    int busy_answers = 0;
    int cuts = 0;
    bool confirmed = false;
    for (;;) {
        if (url.scheme() != HTTPS)
            throw LauncherError(drive_rules::messages::insecure_follow_up());
        const bool resumed = saved > 0;
        const Answer answer = _fetch(url);
        switch (answer.kind) {
        case Answer::Kind::complete:
            _finish();
            return;
        case Answer::Kind::cut:
            // A resumed request that brought nothing new is not making progress.
            if (++cuts > settings.max_resumes || (resumed && written_by_fetch == 0))
                throw LauncherError(drive_rules::messages::interrupted(cuts));
            // Resume where the file was being served, not where the chain started.
            url = answer.addresses.back();
            confirmed = false;
            break;
        case Answer::Kind::busy:
            if (++busy_answers > settings.max_retries)
                throw LauncherError(
                    drive_rules::messages::busy(answer.status, answer.reason, busy_answers));
            _wait(settings.retry_backoff * (1 << std::min(busy_answers - 1, 8)));
            break;
        case Answer::Kind::not_a_file:
            throw LauncherError(drive_rules::messages::not_a_file(answer.content_type));
        case Answer::Kind::failed:
            throw LauncherError(answer.message);
        case Answer::Kind::page: {
            const drive_rules::PageReading page = drive_rules::read_answer(
                answer.status, answer.reason, answer.addresses, answer.body);
            if (page.kind != drive_rules::PageKind::confirmation)
                throw LauncherError(drive_rules::messages::for_page(page));
            // The page once came back forever after confirming; follow it once only.
            if (confirmed)
                throw LauncherError(drive_rules::messages::repeated_confirmation());
            confirmed = true;
            url = page.follow_up;
            break;
        }
        }
    }
}

// One request of the transfer, from sending it to what its answer turned out to be. Holds what
// the answer has shown so far: whether it carries the file or a page, and why this side
// stopped it, if it did.
class DriveTransfer::Fetch {
public:
    Fetch(DriveTransfer& transfer, const QUrl& url);
    Fetch(const Fetch&) = delete;
    Fetch& operator=(const Fetch&) = delete;

    // Blocks until the request has ended.
    Answer wait_for_answer();

private:
    enum class Mode { undecided, file, page };

    CurlTransfer::Request _request() const;
    QString _fail_with(const QString& message);
    QString _note_redirect(const QUrl& to);
    QString _decide(const AnswerHead& head);
    QString _take(const char* data, size_t size);
    QString _take_page(const char* data, size_t size);
    Answer _conclude(const CurlTransfer::End& end);
    Answer _conclude_unanswered(const CurlTransfer::End& end);

    DriveTransfer& transfer;
    Mode mode = Mode::undecided;
    bool page_read = false;
    QString failure; // set when this side stopped the request for good
    Answer answer;
};

DriveTransfer::Fetch::Fetch(DriveTransfer& transfer, const QUrl& url)
    : transfer(transfer)
{
    answer.addresses.append(url);
}

DriveTransfer::Answer DriveTransfer::Fetch::wait_for_answer()
{
    CurlTransfer::Handlers handlers;
    handlers.redirect = [this](const QUrl&, const QUrl& to) {
        return _note_redirect(to);
    };
    handlers.head = [this](const AnswerHead& head) {
        return _decide(head);
    };
    handlers.body = [this](const char* data, size_t size) {
        return _take(data, size);
    };
    std::optional<CurlTransfer::End> ended;
    handlers.finished = [&ended](const CurlTransfer::End& end) {
        ended = end;
    };
    transfer.transfer->start(_request(), std::move(handlers));
    transfer.multi->run([&ended] { return ended.has_value(); });
    return _conclude(*ended);
}

CurlTransfer::Request DriveTransfer::Fetch::_request() const
{
    CurlTransfer::Request request;
    request.url = answer.addresses.front();
    const DriveSettings& settings = transfer.settings;
    request.limits =
        TransferLimits{settings.data_timeout, {}, 0, settings.min_speed, settings.speed_window};
    request.max_redirects = settings.max_redirects;
    // Offsets must count the file's own bytes for a Range request to continue it, and a packed
    // file would be saved, and run, packed.
    request.unpack = false;
    if (transfer.saved > 0)
        request.headers.append(
            {QByteArray("Range"), "bytes=" + QByteArray::number(transfer.saved) + '-'});
    return request;
}

QString DriveTransfer::Fetch::_fail_with(const QString& message)
{
    failure = message;
    return message;
}

QString DriveTransfer::Fetch::_note_redirect(const QUrl& to)
{
    answer.addresses.append(to);
    if (to.scheme() != HTTPS)
        return network_policy::insecure_redirect(answer.addresses.front(), to);
    return {};
}

// Tells from the head whether the answer carries the file, and prepares the file if it does.
QString DriveTransfer::Fetch::_decide(const AnswerHead& head)
{
    answer.status = head.status;
    answer.reason = head.reason;
    answer.content_type = head.field("content-type");
    const bool is_file =
        (answer.status == 200 || answer.status == 206) &&
        drive_rules::is_file_answer(answer.content_type, head.field("content-disposition"));
    mode = is_file ? Mode::file : Mode::page;
    if (!is_file)
        return {};
    const QByteArray encoding = head.field("content-encoding");
    if (!encoding.isEmpty() && encoding.compare("identity", Qt::CaseInsensitive) != 0)
        return _fail_with(drive_rules::messages::compressed(encoding));
    const QString problem = transfer._begin_file(head);
    return problem.isEmpty() ? problem : _fail_with(problem);
}

QString DriveTransfer::Fetch::_take(const char* data, size_t size)
{
    if (mode == Mode::page)
        return _take_page(data, size);
    const QString problem = transfer._write(data, qint64(size));
    return problem.isEmpty() ? problem : _fail_with(problem);
}

QString DriveTransfer::Fetch::_take_page(const char* data, size_t size)
{
    const qsizetype room = drive_rules::PAGE_READ_LIMIT - answer.body.size();
    answer.body.append(data, std::min(qsizetype(size), room));
    // Never more than a page: whatever this is, it is not going to be saved.
    if (answer.body.size() < drive_rules::PAGE_READ_LIMIT)
        return {};
    page_read = true;
    return QStringLiteral("page read");
}

// What the ended request comes to for the transfer.
DriveTransfer::Answer DriveTransfer::Fetch::_conclude(const CurlTransfer::End& end)
{
    using Ending = CurlTransfer::Ending;
    if (!failure.isEmpty()) {
        answer.kind = Answer::Kind::failed;
        answer.message = failure;
    } else if (end.ending == Ending::refused) {
        answer.kind = Answer::Kind::failed;
        answer.message = drive_rules::messages::transfer_failed(end.reason);
    } else if (end.verdict == TransferWatchdog::Verdict::too_slow) {
        answer.kind = Answer::Kind::failed;
        answer.message = drive_rules::messages::stalled(transfer.settings.min_speed,
                                                        transfer.settings.speed_window);
    } else if (mode == Mode::file) {
        // A request that ends early, by an error or a short body, is resumed by the caller.
        // With a known size, having every byte is what counts.
        const bool whole = transfer.expected >= 0 ? transfer.saved == transfer.expected
                                                  : end.ending == Ending::complete;
        answer.kind = whole ? Answer::Kind::complete : Answer::Kind::cut;
    } else if (mode == Mode::undecided) {
        return _conclude_unanswered(end);
    } else if (drive_rules::is_busy_status(answer.status)) {
        answer.kind = Answer::Kind::busy;
    } else if (answer.status >= 200 && answer.status <= 299 &&
               !drive_rules::is_page_type(answer.content_type)) {
        answer.kind = Answer::Kind::not_a_file;
    } else {
        answer.kind = Answer::Kind::page;
    }
    return std::move(answer);
}

// No answer at all. While resuming, a failed connection counts as one more cut (a refused
// certificate does not), and so does a connection that closed under the request.
DriveTransfer::Answer DriveTransfer::Fetch::_conclude_unanswered(const CurlTransfer::End& end)
{
    if ((transfer.saved > 0 && !end.tls_refused) || end.connection_lost) {
        answer.kind = Answer::Kind::cut;
        return std::move(answer);
    }
    answer.kind = Answer::Kind::failed;
    const QString reason = end.reason.isEmpty()
                               ? network_policy::no_answer(end.url, transfer.settings.data_timeout)
                               : end.reason;
    answer.message = drive_rules::messages::transfer_failed(reason);
    return std::move(answer);
}

DriveTransfer::Answer DriveTransfer::_fetch(const QUrl& url)
{
    written_by_fetch = 0;
    Fetch fetch(*this, url);
    return fetch.wait_for_answer();
}

// Prepares the partial file for an answer that carries the file: a 206 continues it at the
// offset it names, a 200 starts it again from its first byte. Returns why it cannot.
QString DriveTransfer::_begin_file(const AnswerHead& head)
{
    const bool resumed = head.status == 206;
    if (resumed) {
        const std::optional<ContentRange> range = parse_content_range(head.field("content-range"));
        if (!range || range->first != saved)
            return drive_rules::messages::wrong_resume_position();
        // A total of "*" leaves the size the file was announced with before, if it was: the
        // range sent may be shorter than the rest that was asked for.
        const qint64 length = head.content_length();
        if (range->total >= 0)
            expected = range->total;
        else if (expected < 0)
            expected = length >= 0 ? saved + length : -1;
    } else {
        expected = head.content_length();
    }
    if (const QString refused = _check_announced_size(resumed ? saved : 0); !refused.isEmpty())
        return refused;
    if (!file) {
        file = std::make_unique<QSaveFile>(target_path);
        // Unbuffered, so every write reaches the system at once: a buffered flush that fills
        // the disk half-way reports no reason, and the user would not learn the disk is full.
        if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return _cannot_write();
    }
    if (!resumed && saved > 0) {
        // The server ignored the Range request and sends the whole file again.
        if (!file->seek(0) || !file->resize(0))
            return _cannot_write();
        saved = 0;
    }
    return {};
}

// An announced length past the limit, or past what the disk can still take beyond the `kept`
// bytes already saved, is refused before anything more is written.
QString DriveTransfer::_check_announced_size(qint64 kept) const
{
    if (expected < 0)
        return {};
    if (expected > settings.max_file_size)
        return drive_rules::messages::too_large_announced(expected, settings.max_file_size);
    const QString folder = QFileInfo(target_path).absolutePath();
    const QStorageInfo storage(folder);
    if (storage.isValid() && expected - kept > storage.bytesAvailable())
        return drive_rules::messages::no_room(folder, expected - kept);
    return {};
}

// Writes a piece of the answer to the file. Returns why it stopped: the disk refused, or the
// answer brought more than it announced, or more than any answer without a length may.
QString DriveTransfer::_write(const char* data, qint64 size)
{
    if (expected >= 0 && saved + size > expected)
        return drive_rules::messages::longer_than_announced(expected);
    if (expected < 0 && saved + size > settings.max_file_size)
        return drive_rules::messages::too_large_unannounced(settings.max_file_size);
    // A write that fills the disk part-way keeps what fits and reports no error; writing the
    // rest fails with the system's reason, which the user then sees.
    for (qint64 written = 0; written < size;) {
        const qint64 wrote = file->write(data + written, size - written);
        if (wrote <= 0)
            return _cannot_write();
        written += wrote;
    }
    saved += size;
    written_by_fetch += size;
    return {};
}

void DriveTransfer::_finish()
{
    if (!file) {
        file = std::make_unique<QSaveFile>(target_path);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            throw LauncherError(_cannot_write());
    }
    // Renames the finished file over the target; until now the target was left as it was.
    if (!file->commit())
        throw LauncherError(QStringLiteral("Cannot save the download as %1: %2")
                                .arg(QDir::toNativeSeparators(target_path), file->errorString()));
}

void DriveTransfer::_wait(std::chrono::milliseconds delay)
{
    std::this_thread::sleep_for(delay);
}

QString DriveTransfer::_cannot_write() const
{
    return QStringLiteral("Cannot write the download to %1: %2")
        .arg(QDir::toNativeSeparators(target_path),
             file ? file->errorString() : QStringLiteral("unknown error"));
}
