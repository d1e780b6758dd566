#include "drive/drive_rules.h"

#include "drive/html_scan.h"
#include "net/network_policy.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>
#include <QUrlQuery>

#include <algorithm>

namespace drive_rules {

namespace {

// ---- Sharing links -------------------------------------------------------------------------

// Addresses that name something other than a plain file, matched on the path.
struct NotAFile {
    // A regular expression searched for anywhere in the path, ignoring case, unless it starts with
    // "^". The text beside it follows "points to" in link_names_other, so it needs its own
    // article.
    const char* path_pattern;
    const char* what;
};

// The first match wins. The folder patterns are not anchored, so "/drive/u/0/folders/X" is caught
// as well as "/folders/X". The optional "u/<digits>/" part admits links copied from a browser with
// several accounts, such as "/document/u/1/d/X".
const NotAFile NOT_A_FILE[] = {
    {"/folders/", "a Google Drive folder"},
    {"/embeddedfolderview", "a Google Drive folder"},
    {"/folderview", "a Google Drive folder"},
    {"^/document/(u/\\d+/)?d/", "a Google Docs document"},
    {"^/spreadsheets/(u/\\d+/)?d/", "a Google Sheets spreadsheet"},
    {"^/presentation/(u/\\d+/)?d/", "a Google Slides presentation"},
    {"^/forms/(u/\\d+/)?d/", "a Google Forms form"},
    {"^/drawings/(u/\\d+/)?d/", "a Google Drawings drawing"},
    {"^/thumbnail\\b", "a Google Drive thumbnail image"},
};

// Where a file identifier sits, tried in order: a path pattern whose first group is the
// identifier, or (empty pattern) the query item "id" on any other path.
const char* const FILE_ID_PATHS[] = {
    "/file/(?:u/\\d+/)?d/([^/?#]+)",
};
constexpr char FILE_ID_QUERY_ITEM[] = "id";
constexpr char RESOURCE_KEY_QUERY_ITEM[] = "resourcekey";

// Letters, digits, '_' and '-'; identifiers are 25 characters or more (28 for older files,
// 33 for newer ones).
constexpr char FILE_ID_PATTERN[] = "\\A[A-Za-z0-9_-]{25,}\\z";
// The same characters as an identifier, but any length from one up. "\z" is used rather than "$"
// because "$" would also accept a line break at the end.
constexpr char RESOURCE_KEY_PATTERN[] = "\\A[A-Za-z0-9_-]+\\z";

QRegularExpression
pattern(const char* text,
        QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption)
{
    return QRegularExpression(QString::fromLatin1(text), options);
}

// Checks only the form of the text; whether such a file exists shows when it is requested.
bool is_file_id(const QString& text)
{
    return pattern(FILE_ID_PATTERN).match(text).hasMatch();
}

// ---- Pages ---------------------------------------------------------------------------------

// Phrases of the refusal pages, looked for in the lower-case text with entities unescaped and
// curly apostrophes made straight.
struct PagePhrase {
    PageKind kind;
    const char* phrase;
};

// Tried from top to bottom, and the first phrase found decides the kind. A new phrase must be in
// lower case with straight apostrophes, or it can never match the prepared text.
const PagePhrase REFUSAL_PHRASES[] = {
    {PageKind::quota, "too many users have viewed or downloaded this file"},
    {PageKind::quota, "google drive - quota exceeded"},
    {PageKind::malware, "this file is infected with a virus"},
    {PageKind::malware, "only the owner is allowed to download infected files"},
    {PageKind::missing, "the file you have requested does not exist"},
    {PageKind::missing, "this file is in the owner's trash"},
};

// The sign-in service, where Drive sends anyone asking for a file that is not public.
constexpr char SIGN_IN_HOST[] = "accounts.google.com";
// Looked for anywhere in the path and on any host, so "/ServiceLogin" also covers a longer path
// such as "/ServiceLoginAuth".
const char* const SIGN_IN_PATHS[] = {"/ServiceLogin", "/v3/signin/"};
constexpr char SIGN_IN_TITLE[] = "google drive: sign-in";

// The large-file warning: its form, a form that carries a confirmation, or the older link.
constexpr char CONFIRMATION_FORM_ID[] = "download-form";
constexpr char CONFIRMATION_LINK_ID[] = "uc-download-link";
// Searched for in a form's action when no form has the known id, and required in the href of the
// older link.
constexpr char CONFIRMATION_MARK[] = "confirm=";

// The error caption some pages carry when they have no useful title.
constexpr char ERROR_CAPTION_CLASS[] = "uc-error-caption";

constexpr qsizetype TITLE_LENGTH_LIMIT = 80;

// Also called with addresses taken from a page. An empty address has neither host nor path and
// gives false, which covers a base tag without href and an answer without addresses.
bool is_sign_in_address(const QUrl& url)
{
    if (url.host().compare(QLatin1String(SIGN_IN_HOST), Qt::CaseInsensitive) == 0)
        return true;
    const QString path = url.path();
    for (const char* sign_in_path : SIGN_IN_PATHS) {
        if (path.contains(QLatin1String(sign_in_path), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString searchable_text(const QString& html)
{
    // Entities are unescaped first: an apostrophe written as an entity becomes U+2019 only then,
    // and the replacement below would otherwise miss it. Entity names are also case-sensitive, so
    // lowering the text before this step could spoil them.
    QString text = html_scan::unescape_entities(html).toLower();
    text.replace(u'\u2019', u'\'');
    return text;
}

bool has_class(const html_scan::Tag& tag, QLatin1String name)
{
    // The attribute is a list of names, so whole names are compared: "uc-error-caption wide" has
    // the class "uc-error-caption", while "uc-error-caption-wide" does not.
    const QStringList classes =
        tag.attributes.value(QStringLiteral("class")).split(u' ', Qt::SkipEmptyParts);
    return classes.contains(name);
}

// Resolves the form's action against the page, keeps the query it has, and adds every hidden
// input (replacing a query item of the same name). Sent as GET whatever the form's method.
QUrl follow_up_from_form(const QString& html, const html_scan::Tag& form, const QUrl& page_url)
{
    const QString action = form.attributes.value(QStringLiteral("action"));
    // A form without an action submits to the page it is on. A relative action such as "/download"
    // takes its scheme and host from the page.
    QUrl url = action.isEmpty() ? page_url : page_url.resolved(QUrl(action));

    // The search for inputs stops at the form's end tag, so fields of a later form on the page do
    // not get into the request.
    const qsizetype form_end = html_scan::find_end_tag(html, u"form", form.end);
    QList<QPair<QString, QString>> hidden;
    for (const html_scan::Tag& input : html_scan::find_tags(html, u"input", form.end, form_end)) {
        const QString name = input.attributes.value(QStringLiteral("name"));
        // Buttons and visible fields are left out, and so is an input without a name, which a
        // browser would not submit either.
        if (input.attributes.value(QStringLiteral("type"))
                    .compare(QLatin1String("hidden"), Qt::CaseInsensitive) != 0 ||
            name.isEmpty())
            continue;
        hidden.append({name, input.attributes.value(QStringLiteral("value"))});
    }

    QStringList parts;
    // The query is split while still encoded, so that an "&" inside a value, written as %26, does
    // not cut that value in two.
    const QString existing = url.query(QUrl::FullyEncoded);
    for (const QString& part : existing.split(u'&', Qt::SkipEmptyParts)) {
        // The key is decoded only for the comparison with the hidden names; a part that stays is
        // kept in its original encoding. For example, "id=A&confirm=x" with a hidden input
        // confirm=t keeps "id=A", drops "confirm=x" and ends as "id=A&confirm=t".
        const QString key = QUrl::fromPercentEncoding(part.section(u'=', 0, 0).toUtf8());
        const bool replaced = std::any_of(hidden.cbegin(), hidden.cend(),
                                          [&](const auto& item) { return item.first == key; });
        if (!replaced)
            parts.append(part);
    }
    for (const auto& [name, value] : hidden) {
        // Name and value are encoded separately, so a value such as "a&b" becomes "a%26b" and
        // cannot start another query item.
        parts.append(QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' +
                                         QUrl::toPercentEncoding(value)));
    }
    // The parts are already percent-encoded, as StrictMode expects; DecodedMode would encode each
    // percent sign a second time.
    url.setQuery(parts.join(u'&'), QUrl::StrictMode);
    // With an empty action the address is the page's own and may bring a fragment along, which has
    // no meaning in a request.
    url.setFragment(QString());
    return url;
}

// Returns the address to request next, or nothing when the page is not a large-file warning. The
// forms are gone through twice on purpose: a form with the known id wins even when a form with
// "confirm=" in its action stands before it. The older link is tried last.
std::optional<QUrl> confirmation_follow_up(const QString& html, const QUrl& page_url)
{
    const QList<html_scan::Tag> forms = html_scan::find_tags(html, u"form");
    for (const html_scan::Tag& form : forms) {
        if (form.attributes.value(QStringLiteral("id")) == QLatin1String(CONFIRMATION_FORM_ID))
            return follow_up_from_form(html, form, page_url);
    }
    for (const html_scan::Tag& form : forms) {
        if (form.attributes.value(QStringLiteral("action"))
                .contains(QLatin1String(CONFIRMATION_MARK)))
            return follow_up_from_form(html, form, page_url);
    }
    for (const html_scan::Tag& link : html_scan::find_tags(html, u"a")) {
        const QString href = link.attributes.value(QStringLiteral("href"));
        if (link.attributes.value(QStringLiteral("id")) == QLatin1String(CONFIRMATION_LINK_ID) &&
            href.contains(QLatin1String(CONFIRMATION_MARK)))
            return page_url.resolved(QUrl(href));
    }
    return std::nullopt;
}

// Recognises a sign-in page by its content, for the case where its address does not show it:
// either the whole title matches, or a base tag points to the sign-in service.
bool is_sign_in_page(const QString& html, const QString& page_title)
{
    if (page_title.compare(QLatin1String(SIGN_IN_TITLE), Qt::CaseInsensitive) == 0)
        return true;
    for (const html_scan::Tag& base : html_scan::find_tags(html, u"base")) {
        if (is_sign_in_address(QUrl(base.attributes.value(QStringLiteral("href")))))
            return true;
    }
    return false;
}

// Gives the text of the first paragraph with the caption class, or an empty string when there is
// none.
QString error_caption(const QString& html)
{
    for (const html_scan::Tag& tag : html_scan::find_tags(html, u"p")) {
        if (has_class(tag, QLatin1String(ERROR_CAPTION_CLASS)))
            return html_scan::text_between(html, tag.end,
                                           html_scan::find_end_tag(html, u"p", tag.end));
    }
    return {};
}

} // namespace

// ---- Links ---------------------------------------------------------------------------------

LinkReading read_sharing_link(const QString& address)
{
    LinkReading reading;
    const QString text = address.trimmed();
    // A bare identifier is accepted in place of an address. It has no query, so its resource key
    // stays empty.
    if (is_file_id(text)) {
        reading.file = DriveFile{text, {}};
        return reading;
    }

    // Without a scheme, QUrl would take "drive.google.com/document/d/X" as one relative path, and
    // the patterns anchored with "^/" would not match. The host is not examined here; only path
    // and query count.
    const QUrl url(text.contains(QLatin1String("://")) ? text : QStringLiteral("https://") + text);
    const QString path = url.path();
    // This check must come before the search for an identifier: "/folderview?id=X" carries a
    // well-formed one in its query and would otherwise pass as a file.
    for (const NotAFile& rule : NOT_A_FILE) {
        if (pattern(rule.path_pattern, QRegularExpression::CaseInsensitiveOption)
                .match(path)
                .hasMatch()) {
            reading.error = messages::link_names_other(QLatin1String(rule.what));
            return reading;
        }
    }

    const QUrlQuery query(url);
    QString id;
    for (const char* id_path : FILE_ID_PATHS) {
        const QRegularExpressionMatch match =
            pattern(id_path, QRegularExpression::CaseInsensitiveOption).match(path);
        if (match.hasMatch()) {
            id = match.captured(1);
            break;
        }
    }
    // Reached by links such as "/open?id=X", whose path holds no identifier. One found in the path
    // takes precedence, even if the check below then rejects it.
    if (id.isEmpty())
        id = query.queryItemValue(QLatin1String(FILE_ID_QUERY_ITEM), QUrl::FullyDecoded);
    // Also covers a link without any identifier, because a missing query item reads as an empty
    // string.
    if (!is_file_id(id)) {
        reading.error = messages::link_without_file();
        return reading;
    }

    const QString key =
        query.queryItemValue(QLatin1String(RESOURCE_KEY_QUERY_ITEM), QUrl::FullyDecoded);
    // A missing key is fine, and download_url then leaves it out. A malformed one rejects the
    // whole link, though its identifier was accepted.
    if (!key.isEmpty() && !pattern(RESOURCE_KEY_PATTERN).match(key).hasMatch()) {
        reading.error = messages::link_with_bad_resource_key();
        return reading;
    }
    reading.file = DriveFile{id, key};
    return reading;
}

QUrl download_url(const QUrl& download_base, const DriveFile& file)
{
    // Query items already present in the base address are kept, and the new ones follow them.
    QUrl url = download_base;
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("id"), file.id);
    query.addQueryItem(QStringLiteral("export"), QStringLiteral("download"));
    // Accepted in place of the per-file token since 2022; skips the warning page for many files.
    query.addQueryItem(QStringLiteral("confirm"), QStringLiteral("t"));
    if (!file.resource_key.isEmpty())
        query.addQueryItem(QLatin1String(RESOURCE_KEY_QUERY_ITEM), file.resource_key);
    url.setQuery(query);
    return url;
}

// ---- Pages and answers ---------------------------------------------------------------------

PageReading read_page(const QByteArray& body, const QUrl& page_url)
{
    PageReading reading;
    // The address alone settles this case, so the body is not looked at.
    if (is_sign_in_address(page_url)) {
        reading.kind = PageKind::sign_in;
        return reading;
    }
    // The limit counts bytes, so the cut can fall inside a character, which then decodes to
    // U+FFFD. A phrase or form beyond the limit is not found.
    const QString html = QString::fromUtf8(body.left(PAGE_READ_LIMIT));
    const QString text = searchable_text(html);
    // Refusals are looked for before confirmations: a page that has both a quota phrase and a
    // download form is reported as quota and its form is not followed.
    for (const PagePhrase& marker : REFUSAL_PHRASES) {
        if (text.contains(QLatin1String(marker.phrase))) {
            reading.kind = marker.kind;
            return reading;
        }
    }
    if (std::optional<QUrl> follow_up = confirmation_follow_up(html, page_url)) {
        reading.kind = PageKind::confirmation;
        reading.follow_up = *follow_up;
        return reading;
    }
    // The sign-in check by content comes after the confirmation check, so a page with a usable
    // confirmation form is followed whatever its title.
    const QString page_title = html_scan::title(html);
    if (is_sign_in_page(html, page_title)) {
        reading.kind = PageKind::sign_in;
        return reading;
    }
    reading.kind = PageKind::unknown;
    // Only a page that fits no other kind gets a title. The error caption stands in when the title
    // is empty, and both may be empty; for_page has a text for that.
    reading.title = html_scan::one_line_text(
        page_title.isEmpty() ? error_caption(html) : page_title, TITLE_LENGTH_LIMIT);
    return reading;
}

PageReading read_answer(int status, const QByteArray& reason, const QList<QUrl>& addresses,
                        const QByteArray& body)
{
    PageReading reading;
    // One sign-in address anywhere in the redirect chain is enough, even when the final address is
    // another one.
    if (std::any_of(addresses.cbegin(), addresses.cend(), is_sign_in_address) || status == 401) {
        reading.kind = PageKind::sign_in;
        return reading;
    }
    // These two statuses speak for themselves, so the body is not read.
    if (status == 404 || status == 410) {
        reading.kind = PageKind::missing;
        return reading;
    }
    // The final address is the one the body came from, and a relative form action has to be
    // resolved against it.
    const QUrl page_url = addresses.isEmpty() ? QUrl() : addresses.back();
    const PageReading page = read_page(body, page_url);
    if (status >= 200 && status <= 299)
        return page;
    // With an error status, only a page that states a definite reason is believed. A 403 with a
    // quota phrase gives quota, not sign_in as below. A confirmation or unknown page is dropped
    // here, so a 400 with such a page becomes refused with status 400.
    if (page.kind == PageKind::quota || page.kind == PageKind::malware ||
        page.kind == PageKind::missing || page.kind == PageKind::sign_in)
        return page;
    // A bare 403 is how Drive answers an anonymous client for a file it may not have.
    if (status == 403) {
        reading.kind = PageKind::sign_in;
        return reading;
    }
    reading.kind = PageKind::refused;
    reading.status = status;
    reading.reason = reason;
    return reading;
}

bool is_page_type(const QByteArray& content_type)
{
    // Only the start is compared because parameters may follow, as in "text/html; charset=utf-8".
    return content_type.trimmed().toLower().startsWith("text/html");
}

bool is_file_answer(const QByteArray& content_type, const QByteArray& content_disposition)
{
    // Both conditions are needed: HTML is turned down even when sent as an attachment, and other
    // content is turned down when the disposition header is missing or says "inline". A file name
    // after "attachment" does not matter.
    return !is_page_type(content_type) &&
           content_disposition.trimmed().toLower().startsWith("attachment");
}

bool is_busy_status(int status)
{
    // 429 and the whole range from 500 to 599. read_answer has no case for these and would report
    // a 503 without a known page as refused.
    return status == 429 || (status >= 500 && status <= 599);
}

// ---- Messages ------------------------------------------------------------------------------

namespace messages {

QString link_names_other(const QString& what)
{
    return QStringLiteral("This download link points to %1, not to a file that can be "
                          "downloaded. Ask the publisher for a link to the installer file itself.")
        .arg(what);
}

QString link_without_file()
{
    return QStringLiteral("This download link does not name a Google Drive file. Ask the "
                          "publisher for a link to the installer file.");
}

QString link_with_bad_resource_key()
{
    return QStringLiteral("This download link carries an invalid resource key. Ask the "
                          "publisher for a new sharing link.");
}

QString for_page(const PageReading& page)
{
    // There is no default branch, so a compiler that checks enum switches can point out a PageKind
    // added without a message. Only unknown leaves the switch, for the texts below it.
    switch (page.kind) {
    // A first confirmation is meant to be followed, so one that arrives here as a final result is
    // worded as a repeated request.
    case PageKind::confirmation:
        return repeated_confirmation();
    case PageKind::sign_in:
        return QStringLiteral("This Google Drive file is not shared publicly. Ask the publisher "
                              "to share it with \"Anyone with the link\".");
    case PageKind::missing:
        return QStringLiteral("This Google Drive file does not exist: it was deleted or the link "
                              "is wrong. Ask the publisher for a current link.");
    case PageKind::quota:
        return QStringLiteral("Google Drive is refusing this file for now because too many "
                              "people downloaded it recently. Try again later (it can take up "
                              "to 24 hours).");
    case PageKind::malware:
        return QStringLiteral("Google Drive has flagged this file as harmful, so only its owner "
                              "can download it. Contact the publisher.");
    case PageKind::refused:
        return QStringLiteral("Google Drive refused the download (%1). Try again later or "
                              "contact the publisher.")
            .arg(network_policy::status_with_reason(page.status, QString::fromUtf8(page.reason)));
    case PageKind::unknown:
        break;
    }
    if (page.title.isEmpty())
        return QStringLiteral("Google Drive answered with a web page instead of the file. Try "
                              "again later or contact the publisher.");
    return QStringLiteral("Google Drive answered with a web page (\"%1\") instead of the file. "
                          "Try again later or contact the publisher.")
        .arg(page.title);
}

QString repeated_confirmation()
{
    return QStringLiteral("Google Drive asked again to confirm the download instead of sending "
                          "the file. Try again later.");
}

QString insecure_follow_up()
{
    return QStringLiteral("Google Drive pointed the download to an address that is not HTTPS, "
                          "so it was stopped.");
}

// Takes the number of attempts made in total, as the text says, not the number of retries after
// the first one.
QString busy(int status, const QByteArray& reason, int attempts)
{
    return QStringLiteral("Google Drive is busy (%1) and did not send the file in %2 attempts. "
                          "Try again later.")
        .arg(network_policy::status_with_reason(status, QString::fromUtf8(reason)))
        .arg(attempts);
}

QString interrupted(int times)
{
    return QStringLiteral("The connection to Google Drive was interrupted %1 times during the "
                          "download. Check your connection and try again.")
        .arg(times);
}

QString not_a_file(const QByteArray& content_type)
{
    // The header comes from the server, so it is reduced to one line with a limit of 60 before it
    // is quoted. An empty type gets its own sentence, which avoids a message with empty quotation
    // marks.
    const QString type = html_scan::one_line_text(QString::fromUtf8(content_type), 60);
    if (type.isEmpty())
        return QStringLiteral("Google Drive answered with something that is not the file. Try "
                              "again later or contact the publisher.");
    return QStringLiteral("Google Drive answered with \"%1\" content that is not the file. Try "
                          "again later or contact the publisher.")
        .arg(type);
}

QString wrong_resume_position()
{
    return QStringLiteral("Google Drive resumed the interrupted download at the wrong position. "
                          "Try again.");
}

QString transfer_failed(const QString& description)
{
    return QStringLiteral("Could not download the file from Google Drive: %1").arg(description);
}

// The speed is in bytes per second, and "/s" is added by the text itself. The DriveSettings
// defaults would be passed as 1024 and 60000 ms.
QString stalled(qint64 min_speed, std::chrono::milliseconds window)
{
    return QStringLiteral("The download from Google Drive stalled: less than %1/s arrived over "
                          "%2 seconds. Check your connection and try again.")
        .arg(network_policy::size_text(min_speed), network_policy::seconds_text(window));
}

QString longer_than_announced(qint64 announced)
{
    return QStringLiteral("Google Drive sent more than the %1 it announced for the file, so the "
                          "download was stopped. Try again later or contact the publisher.")
        .arg(network_policy::size_text(announced));
}

QString compressed(const QByteArray& content_encoding)
{
    const QString encoding = html_scan::one_line_text(QString::fromLatin1(content_encoding), 60);
    return QStringLiteral("Google Drive sent the file compressed (\"%1\") although it was asked "
                          "for the file as it is, so the download was stopped. Try again later "
                          "or contact the publisher.")
        .arg(encoding);
}

// Worded for a refusal before the transfer starts. too_large_unannounced is its counterpart for a
// file whose size was not given, where the limit shows only once the data has arrived.
QString too_large_announced(qint64 announced, qint64 limit)
{
    return QStringLiteral("Google Drive announced %1 for the file, more than the %2 a download "
                          "may bring, so the download was not started. Contact the publisher.")
        .arg(network_policy::size_text(announced), network_policy::size_text(limit));
}

QString no_room(const QString& folder, qint64 needed)
{
    // Both values go into one arg() call, which fills the places in a single pass, so a folder
    // name that contains "%2" appears unchanged.
    return QStringLiteral("There is not enough free space in %1 for the download of %2. Free "
                          "some space and try again.")
        .arg(QDir::toNativeSeparators(folder), network_policy::size_text(needed));
}

QString too_large_unannounced(qint64 limit)
{
    return QStringLiteral("Google Drive sent more than %1 without announcing the file's size, "
                          "so the download was stopped. Try again later or contact the "
                          "publisher.")
        .arg(network_policy::size_text(limit));
}

} // namespace messages

} // namespace drive_rules
