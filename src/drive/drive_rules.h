#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

// Everything the launcher knows about how Google Drive behaves: which sharing addresses name a
// file, how the download request is formed, how its pages read, and what the user is told.
// The service changes; this is the one place to follow it.
namespace drive_rules {

struct DriveFile {
    QString id;
    QString resource_key; // empty when the link has none
};

// The file a sharing address names, or the one-line reason it names none.
struct LinkReading {
    std::optional<DriveFile> file;
    QString error;
};

LinkReading read_sharing_link(const QString& address);

// download_base?id=ID&export=download&confirm=t, plus the resource key when there is one.
QUrl download_url(const QUrl& download_base, const DriveFile& file);

enum class PageKind {
    confirmation, // the large-file warning: follow `follow_up`
    sign_in,      // the file is not public
    missing,
    quota,
    malware,
    refused, // an error status without a page we know
    unknown, // some other page: `title` says which
};

struct PageReading {
    PageKind kind = PageKind::unknown;
    QUrl follow_up;    // confirmation only
    QString title;     // unknown only; cleaned, one line, may be empty
    int status = 0;    // refused only
    QByteArray reason; // refused only: the status's reason phrase
};

// Only this much of a page is read: the service's pages are a few kilobytes.
inline constexpr qsizetype PAGE_READ_LIMIT = qsizetype(64) * 1024;

// Reads a page from its body (UTF-8, at most PAGE_READ_LIMIT bytes are looked at) and the
// address it came from, against which the confirmation form's action is resolved.
PageReading read_page(const QByteArray& body, const QUrl& page_url);

// Reads any answer that is not the file and not busy: its status, the addresses it passed
// through (redirects included, the final one last) and its body.
PageReading read_answer(int status, const QByteArray& reason, const QList<QUrl>& addresses,
                        const QByteArray& body);

// The file itself: an attachment that is not a web page.
bool is_file_answer(const QByteArray& content_type, const QByteArray& content_disposition);
bool is_page_type(const QByteArray& content_type);
bool is_busy_status(int status);

// One-line messages for the user: what happened and what they can do.
namespace messages {
QString link_names_other(const QString& what);
QString link_without_file();
QString link_with_bad_resource_key();
QString for_page(const PageReading& page);
QString repeated_confirmation();
QString insecure_follow_up();
QString busy(int status, const QByteArray& reason, int attempts);
QString interrupted(int times);
QString not_a_file(const QByteArray& content_type);
QString wrong_resume_position();
QString transfer_failed(const QString& description);
QString stalled(qint64 min_speed, std::chrono::milliseconds window);
QString longer_than_announced(qint64 announced);
QString too_large_unannounced(qint64 limit);
QString too_large_announced(qint64 announced, qint64 limit);
QString compressed(const QByteArray& content_encoding);
QString no_room(const QString& folder, qint64 needed);
} // namespace messages

} // namespace drive_rules
