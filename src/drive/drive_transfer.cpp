#include "drive/drive_transfer.h"

#include "core/launcher_error.h"
#include "drive/drive_rules.h"
#include "net/network_policy.h"
#include "net/reply_follower.h"
#include "net/transfer_watchdog.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {

// How much of the body Qt holds for us at a time, and the piece we copy to disk: memory stays
// flat whatever the file's size. The bound costs Qt's network thread a self-posted event for
// every few KiB it hands over; reading unbounded saves that, but then whatever arrives while
// this thread is held up (a write that waits, or not being scheduled) piles up in memory.
constexpr qint64 READ_BUFFER_SIZE = qint64(1024) * 1024;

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

qint64 content_length(QNetworkReply* reply)
{
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() ? length.toLongLong() : -1;
}

bool is_redirect_failure(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::InsecureRedirectError ||
           error == QNetworkReply::TooManyRedirectsError;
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
    , extra_ca_certificates(extra_ca_certificates)
    , target_path(std::move(target_path))
    , buffer(READ_BUFFER_SIZE)
{
    // Cookies live for this one download only: the older confirmation flow needs them, and a
    // jar shared across sessions once caused redirect loops between Google's hosts.
    manager.setCookieJar(new QNetworkCookieJar(&manager));
}

DriveTransfer::~DriveTransfer() = default;

void DriveTransfer::run(const QUrl& download_url)
{
    QUrl url = download_url;
    int busy_answers = 0;
    int cuts = 0;
    bool confirmed = false;
    for (;;) {
        if (url.scheme() != HTTPS)
            throw LauncherError(drive_rules::messages::insecure_follow_up());
        const Answer answer = _fetch(url);
        switch (answer.kind) {
        case Answer::Kind::complete:
            _finish();
            return;
        case Answer::Kind::cut:
            if (++cuts > settings.max_resumes)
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

    // Blocks until the reply has ended.
    Answer wait_for_answer();

private:
    enum class Mode { undecided, file, page };

    void _fail_with(const QString& message);
    void _refuse_certificate(const QString& refusal);
    void _on_expired(TransferWatchdog::Verdict verdict);
    void _note_redirect(const QUrl& to);
    void _take();
    void _decide();
    void _take_file();
    void _take_page();
    Answer _conclude();

    DriveTransfer& transfer;
    const std::unique_ptr<QNetworkReply> reply;
    Mode mode = Mode::undecided;
    bool page_read = false;
    QString failure; // set when this side stopped the reply for good
    Answer answer;
    TransferWatchdog watchdog;
};

DriveTransfer::Fetch::Fetch(DriveTransfer& transfer, const QUrl& url)
    : transfer(transfer)
    , reply(transfer.manager.get(transfer._request(url)))
    , watchdog(TransferLimits{transfer.settings.data_timeout,
                              {},
                              0,
                              transfer.settings.min_speed,
                              transfer.settings.speed_window},
               [this](TransferWatchdog::Verdict verdict) { _on_expired(verdict); })
{
    reply->setReadBufferSize(READ_BUFFER_SIZE);
    answer.addresses.append(url);
}

DriveTransfer::Answer DriveTransfer::Fetch::wait_for_answer()
{
    QEventLoop loop;
    ReplyFollower::Handlers handlers;
    handlers.encrypted = [this] {
        _refuse_certificate(network_policy::certificate_refusal(reply.get()));
    };
    // Qt fails the reply itself once this returns; only the reason is ours.
    handlers.refused_by_tls = [this] {
        const QString weakness = network_policy::certificate_weakness(reply.get());
        if (!weakness.isEmpty() && failure.isEmpty())
            failure = drive_rules::messages::transfer_failed(weakness);
    };
    handlers.head = [this] {
        watchdog.note_progress(0);
    };
    handlers.redirect = [this](const QUrl& to) {
        _note_redirect(to);
    };
    handlers.data = [this] {
        _take();
    };
    handlers.finished = [&loop] {
        loop.quit();
    };
    const ReplyFollower follower(reply.get(), std::move(handlers));
    watchdog.start();
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    watchdog.stop();
    _take(); // whatever came with the end of the reply
    return _conclude();
}

void DriveTransfer::Fetch::_fail_with(const QString& message)
{
    failure = message;
    reply->abort();
}

void DriveTransfer::Fetch::_refuse_certificate(const QString& refusal)
{
    if (!refusal.isEmpty() && failure.isEmpty())
        _fail_with(drive_rules::messages::transfer_failed(refusal));
}

// A wait without data ends the reply as a cut would; a stall is final.
void DriveTransfer::Fetch::_on_expired(TransferWatchdog::Verdict verdict)
{
    if (verdict == TransferWatchdog::Verdict::too_slow)
        _fail_with(drive_rules::messages::stalled(transfer.settings.min_speed,
                                                  transfer.settings.speed_window));
    else
        reply->abort();
}

void DriveTransfer::Fetch::_note_redirect(const QUrl& to)
{
    watchdog.note_progress(0);
    answer.addresses.append(to);
    if (to.scheme() != HTTPS)
        _fail_with(drive_rules::messages::insecure_follow_up());
}

void DriveTransfer::Fetch::_take()
{
    if (mode == Mode::undecided)
        _decide();
    if (!failure.isEmpty() || page_read)
        return;
    if (mode == Mode::file)
        _take_file();
    else if (mode == Mode::page)
        _take_page();
}

// Tells from the head whether the answer carries the file, and prepares the file if it does.
void DriveTransfer::Fetch::_decide()
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    answer.status = status.toInt();
    if (answer.status >= 300 && answer.status <= 399)
        return; // a redirect Qt did not follow; its error says why
    answer.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    answer.content_type = reply->rawHeader("Content-Type");
    const bool is_file =
        (answer.status == 200 || answer.status == 206) &&
        drive_rules::is_file_answer(answer.content_type, reply->rawHeader("Content-Disposition"));
    mode = is_file ? Mode::file : Mode::page;
    // The request asks for the file as it is; a packed one would be saved, and run, packed.
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed();
    if (is_file && !encoding.isEmpty() && encoding.compare("identity", Qt::CaseInsensitive) != 0) {
        _fail_with(drive_rules::messages::compressed(encoding));
        return;
    }
    if (is_file) {
        const QString problem = transfer._begin_file(reply.get(), answer.status);
        if (!problem.isEmpty())
            _fail_with(problem);
    }
}

void DriveTransfer::Fetch::_take_file()
{
    const qint64 before = transfer.saved;
    const QString problem = transfer._write(reply.get());
    watchdog.note_progress(transfer.saved - before);
    if (!problem.isEmpty())
        _fail_with(problem);
}

void DriveTransfer::Fetch::_take_page()
{
    const qsizetype before = answer.body.size();
    answer.body += reply->read(drive_rules::PAGE_READ_LIMIT - answer.body.size());
    watchdog.note_progress(answer.body.size() - before);
    // Never more than a page: whatever this is, it is not going to be saved.
    if (answer.body.size() >= drive_rules::PAGE_READ_LIMIT) {
        page_read = true;
        reply->abort();
    }
}

// What the ended reply comes to for the transfer.
DriveTransfer::Answer DriveTransfer::Fetch::_conclude()
{
    const QNetworkReply::NetworkError error = reply->error();
    if (!failure.isEmpty()) {
        answer.kind = Answer::Kind::failed;
        answer.message = failure;
    } else if (mode == Mode::file) {
        // A reply that ends early, by an error or a short body, is resumed by the caller.
        // With a known size, having every byte is what counts.
        const bool whole = transfer.expected >= 0 ? transfer.saved == transfer.expected
                                                  : error == QNetworkReply::NoError;
        answer.kind = whole ? Answer::Kind::complete : Answer::Kind::cut;
    } else if (mode == Mode::undecided) {
        // No answer at all. While resuming, a failed connection counts as one more cut.
        if (transfer.saved > 0 && !is_redirect_failure(error)) {
            answer.kind = Answer::Kind::cut;
        } else {
            answer.kind = Answer::Kind::failed;
            const QString waited = watchdog.describe(reply->url());
            answer.message = drive_rules::messages::transfer_failed(
                waited.isEmpty()
                    ? network_policy::describe_failure(reply.get(), transfer.settings.data_timeout)
                    : waited);
        }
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

DriveTransfer::Answer DriveTransfer::_fetch(const QUrl& url)
{
    Fetch fetch(*this, url);
    return fetch.wait_for_answer();
}

QNetworkRequest DriveTransfer::_request(const QUrl& url) const
{
    QNetworkRequest request = network_policy::make_request(url, extra_ca_certificates);
    request.setMaximumRedirectsAllowed(settings.max_redirects);
    // Offsets must count the file's own bytes for a Range request to continue it.
    request.setRawHeader("Accept-Encoding", "identity");
    if (saved > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(saved) + '-');
    return request;
}

// Prepares the partial file for an answer that carries the file: a 206 continues it at the
// offset it names, a 200 starts it again from its first byte. Returns why it cannot.
QString DriveTransfer::_begin_file(QNetworkReply* reply, int status)
{
    const bool resumed = status == 206;
    if (resumed) {
        const std::optional<ContentRange> range =
            parse_content_range(reply->rawHeader("Content-Range"));
        if (!range || range->first != saved)
            return drive_rules::messages::wrong_resume_position();
        const qint64 length = content_length(reply);
        expected = range->total >= 0 ? range->total : (length >= 0 ? saved + length : -1);
    } else {
        expected = content_length(reply);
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

// Copies what has arrived to the file. Returns why it stopped: the disk refused, or the answer
// brought more than it announced, or more than any answer without a length may.
QString DriveTransfer::_write(QNetworkReply* reply)
{
    while (reply->bytesAvailable() > 0) {
        const qint64 read = reply->read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (read <= 0)
            break;
        if (expected >= 0 && saved + read > expected)
            return drive_rules::messages::longer_than_announced(expected);
        if (expected < 0 && saved + read > settings.max_file_size)
            return drive_rules::messages::too_large_unannounced(settings.max_file_size);
        // A write that fills the disk part-way keeps what fits and reports no error; writing
        // the rest fails with the system's reason, which the user then sees.
        for (qint64 written = 0; written < read;) {
            const qint64 wrote = file->write(buffer.data() + written, read - written);
            if (wrote <= 0)
                return _cannot_write();
            written += wrote;
        }
        saved += read;
    }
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
    QEventLoop loop;
    QTimer::singleShot(delay, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

QString DriveTransfer::_cannot_write() const
{
    return QStringLiteral("Cannot write the download to %1: %2")
        .arg(QDir::toNativeSeparators(target_path),
             file ? file->errorString() : QStringLiteral("unknown error"));
}
