/*
 * Checks the rules that turn a Google Drive sharing link into a download and interpret what Drive
 * sends back, feeding them literal addresses, header values and page bytes. Most tests are
 * table-driven: Qt Test calls the slot ending in _data to fill rows, then runs the slot of the
 * same name once per row, and that slot fetches the columns by name. The tables follow the course
 * of a download: link to file identifier, identifier to request address, answer to page kind,
 * confirmation page to follow-up address, and finally the message shown to the user. Pages come
 * either from the local page() helper or from the templates of FakeDriveService. The tests share
 * constants but no mutable state, so they do not depend on each other's order.
 */
#include "drive/drive_rules.h"
#include "drive/html_scan.h"
#include "support_servers/fake_drive_service.h"

#include <QTest>
#include <QUrlQuery>

using drive_rules::PageKind;

// Lets the enum travel through the QVariant storage behind addColumn, newRow and QFETCH. The macro
// has to stand outside any namespace and ahead of the first use of the type as a column.
Q_DECLARE_METATYPE(PageKind)

namespace {

// 33 characters that include both '-' and '_', so a reader that accepts only letters and digits
// fails on nearly every row.
const QString ID = QStringLiteral("1AbCdEfGhIjKlMnOpQrStUvWxYz0-_345");
// A 28-character identifier. Together with the 24-character one in the refusal table it brackets
// the shortest length the link reader may demand.
const QString LEGACY_ID = QStringLiteral("0ByeS4oOUV-49Zzh4R1J6R09zazQ");
const QString KEY = QStringLiteral("0-AbCdEfGhIjKlMnOpQrStUv");

// Fills the placeholders ID and KEY in an address pattern. The match is case-sensitive, so the
// lower-case "id=" and "resourcekey=" of real addresses stay untouched, and "uc?id=ID" becomes
// "uc?id=" followed by the constant. A new pattern must not contain either word in capitals for
// any other purpose.
QString with_id(const char* pattern)
{
    return QString::fromLatin1(pattern)
        .replace(QLatin1String("ID"), ID)
        .replace(QLatin1String("KEY"), KEY);
}

// An address in a form that compares by meaning: everything before the query, then each
// query item decoded.
QStringList comparable(const QUrl& url)
{
    // The fragment is dropped along with the query, so a difference in the fragment alone does not
    // show up in a comparison.
    QStringList parts{url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString()};
    // Items keep the order they have in the address, so two addresses with the same items in
    // another order compare as different. Decoding makes "%3A" and ":" equal, while an "&" left
    // unencoded inside a value still splits the item and shows up as a mismatch.
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        parts.append(key + u'=' + value);
    return parts;
}

// Wraps a title and body in a Drive-like page. Both are inserted as they are, so callers write
// entities or raw UTF-8 bytes themselves. The style block names the caption classes on purpose: a
// reader that searches for "uc-error-caption" as plain text would find it in each page built here,
// even when no element carries the class.
QByteArray page(const QByteArray& title, const QByteArray& body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
           "</title><style nonce=\"x\">.uc-error-caption{color:red}.uc-warning-caption{}</style>"
           "</head><body>" +
           body + "</body></html>";
}

// The address the pages are said to come from, which is also the base for resolving relative form
// actions. It already carries confirm=t, so a confirmation page can follow even a request that
// confirms in advance.
const QUrl DOWNLOAD_PAGE(
    QStringLiteral("https://drive.usercontent.google.com/"
                   "download?id=1AbCdEfGhIjKlMnOpQrStUvWxYz0-_345&export=download&confirm=t"));

// Sets the kind and leaves the other fields at their defaults, which is enough for messages that
// need no title.
drive_rules::PageReading reading_of(PageKind kind)
{
    drive_rules::PageReading reading;
    reading.kind = kind;
    return reading;
}

} // namespace

// The names tie the slots together: a table slot must be called exactly like its test plus
// "_data", or the test runs without rows and its QFETCH calls find no data. Qt Test does not run
// the _data slots as tests of their own.
class TestDriveRules : public QObject {
    Q_OBJECT

private slots:
    void reads_sharing_links_data();
    void reads_sharing_links();
    void refuses_links_that_name_no_file_data();
    void refuses_links_that_name_no_file();
    void builds_the_download_request();
    void reads_confirmation_forms_data();
    void reads_confirmation_forms();
    void reads_pages_data();
    void reads_pages();
    void reads_answers_data();
    void reads_answers();
    void tells_files_from_pages_data();
    void tells_files_from_pages();
    void messages_are_one_line();
    void unescapes_entities_data();
    void unescapes_entities();
};

void TestDriveRules::reads_sharing_links_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("resource_key");

    // Rows that share one expectation: the identifier is found and there is no resource key. They
    // vary what must not matter, such as the account index, the order of query items, export=view,
    // a missing scheme, surrounding spaces and the fragment. The "other host" row shows that the
    // /file/d/ path is enough by itself, and the last row that a bare identifier is accepted
    // without any address.
    const struct {
        const char* name;
        const char* address;
    } rows[] = {
        {"viewer", "https://drive.google.com/file/d/ID/view?usp=sharing"},
        {"viewer drive_link", "https://drive.google.com/file/d/ID/view?usp=drive_link"},
        {"viewer share_link", "https://drive.google.com/file/d/ID/view?usp=share_link"},
        {"viewer drivesdk", "https://drive.google.com/file/d/ID/view?usp=drivesdk"},
        {"edit", "https://drive.google.com/file/d/ID/edit"},
        {"preview", "https://drive.google.com/file/d/ID/preview"},
        {"no tail", "https://drive.google.com/file/d/ID"},
        {"trailing slash", "https://drive.google.com/file/d/ID/"},
        {"pli", "https://drive.google.com/file/d/ID/view?pli=1"},
        {"account index", "https://drive.google.com/file/u/0/d/ID/view?usp=drive_web"},
        {"account index 2", "https://drive.google.com/file/u/2/d/ID/view"},
        {"open", "https://drive.google.com/open?id=ID"},
        {"uc id first", "https://drive.google.com/uc?id=ID&export=download"},
        {"uc export first", "https://drive.google.com/uc?export=download&id=ID"},
        {"uc account", "https://drive.google.com/u/0/uc?id=ID&export=download"},
        {"uc domain", "https://drive.google.com/a/example.com/uc?id=ID&export=download"},
        {"docs uc", "https://docs.google.com/uc?export=download&id=ID"},
        {"docs viewer", "https://docs.google.com/file/d/ID/edit"},
        {"usercontent",
         "https://drive.usercontent.google.com/download?id=ID&export=download&authuser=0"
         "&confirm=t&uuid=c59270d1-66fa-44e9-a424-faef8c48d9b3&at=APZUnTV%3A1714024470709"},
        {"usercontent uc", "https://drive.usercontent.google.com/u/0/uc?id=ID&export=download"},
        {"usercontent view", "https://drive.usercontent.google.com/download?id=ID&export=view"},
        {"uc view", "https://drive.google.com/uc?export=view&id=ID"},
        {"no scheme", "drive.google.com/file/d/ID/view?usp=sharing"},
        {"spaces around", "  https://drive.google.com/file/d/ID/view  "},
        {"fragment", "https://drive.google.com/file/d/ID/view#heading"},
        {"other host", "https://example.org/file/d/ID/view?usp=sharing"},
        {"bare id", "ID"},
    };
    // A null QString compares equal to an empty one, so the key column accepts either form of "no
    // key".
    for (const auto& row : rows)
        QTest::newRow(row.name) << with_id(row.address) << ID << QString();

    // The key has to be found both next to an identifier in the path and next to one in the query,
    // so each form gets its own row.
    QTest::newRow("viewer with key")
        << with_id("https://drive.google.com/file/d/ID/view?usp=sharing&resourcekey=KEY") << ID
        << KEY;
    QTest::newRow("uc with key")
        << with_id("https://drive.google.com/uc?id=ID&export=download&resourcekey=KEY") << ID
        << KEY;
    QTest::newRow("legacy id")
        << QStringLiteral("https://drive.google.com/file/d/%1/view").arg(LEGACY_ID) << LEGACY_ID
        << QString();
}

void TestDriveRules::reads_sharing_links()
{
    QFETCH(QString, address);
    QFETCH(QString, id);
    QFETCH(QString, resource_key);

    const drive_rules::LinkReading reading = drive_rules::read_sharing_link(address);
    // On failure this macro prints the reader's own error and returns from the slot, so the lines
    // below never dereference an empty optional.
    QVERIFY2(reading.file.has_value(), qPrintable(reading.error));
    QCOMPARE(reading.file->id, id);
    QCOMPARE(reading.file->resource_key, resource_key);
    // A reading holds either a file or an error, not both; the refusal test checks the other half
    // of this rule.
    QVERIFY(reading.error.isEmpty());
}

void TestDriveRules::refuses_links_that_name_no_file_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");

    // Written out in full although it has the same wording as other() would give for "a Google
    // Drive folder". The messages are compared as whole strings, so a change of wording in the
    // rules must be repeated in these texts.
    const QString folder = QStringLiteral(
        "This download link points to a Google Drive folder, not to a file that can be "
        "downloaded. Ask the publisher for a link to the installer file itself.");
    const QString no_file = QStringLiteral("This download link does not name a Google Drive "
                                           "file. Ask the publisher for a link to the installer "
                                           "file.");
    // Builds the expected text for the kinds of Drive item that are not plain files; the argument
    // needs its article, as in "a Google Forms form".
    const auto other = [](const char* what) {
        return QStringLiteral("This download link points to %1, not to a file that can be "
                              "downloaded. Ask the publisher for a link to the installer file "
                              "itself.")
            .arg(QLatin1String(what));
    };

    QTest::newRow("folder") << with_id("https://drive.google.com/drive/folders/ID?usp=sharing")
                            << folder;
    QTest::newRow("folder account")
        << with_id("https://drive.google.com/drive/u/0/folders/ID") << folder;
    QTest::newRow("folder with key")
        << with_id("https://drive.google.com/drive/folders/ID?resourcekey=KEY") << folder;
    // The address has a well-formed id in its query and is still refused, so the path must be
    // judged before the id is taken. The thumbnail row checks the same for an image address.
    QTest::newRow("embedded folder")
        << with_id("https://drive.google.com/embeddedfolderview?id=ID#list") << folder;
    QTest::newRow("document") << with_id("https://docs.google.com/document/d/ID/edit")
                              << other("a Google Docs document");
    QTest::newRow("document account")
        << with_id("https://docs.google.com/document/u/0/d/ID/htmlview")
        << other("a Google Docs document");
    QTest::newRow("spreadsheet") << with_id("https://docs.google.com/spreadsheets/d/ID/edit#gid=0")
                                 << other("a Google Sheets spreadsheet");
    QTest::newRow("presentation") << with_id("https://docs.google.com/presentation/d/ID/edit")
                                  << other("a Google Slides presentation");
    // Form links have an extra "e" segment between "d" and the identifier, so the kind has to be
    // told from the start of the path rather than from the position of the identifier.
    QTest::newRow("form") << with_id("https://docs.google.com/forms/d/e/ID/viewform")
                          << other("a Google Forms form");
    QTest::newRow("drawing") << with_id("https://docs.google.com/drawings/d/ID/edit")
                             << other("a Google Drawings drawing");
    QTest::newRow("thumbnail") << with_id("https://drive.google.com/thumbnail?id=ID&sz=w1000")
                               << other("a Google Drive thumbnail image");
    // This identifier has only valid characters but is 24 long, so its length alone is the reason
    // for refusal.
    QTest::newRow("short id")
        << QStringLiteral("https://drive.google.com/file/d/1AbCdEfGhIjKlMnOpQrStUvW/view")
        << no_file;
    // At 34 characters this one is long enough, which leaves the dot as the only reason to refuse
    // it.
    QTest::newRow("bad character")
        << QStringLiteral("https://drive.google.com/uc?id=1AbCdEfGhIjKlMnOp.QrStUvWxYz012345")
        << no_file;
    // Once decoded, "%2F" is a slash inside the identifier. The value must be refused as a whole,
    // not cut at the slash or passed on in its encoded form.
    QTest::newRow("encoded slash")
        << QStringLiteral("https://drive.google.com/open?id=1AbCdEfGhIjK%2FlMnOpQrStUvWxYz0")
        << no_file;
    // A line break at the end of an identifier is no identifier character either.
    QTest::newRow("line break after the id")
        << QStringLiteral("https://drive.google.com/uc?id=1AbCdEfGhIjKlMnOpQrStUvWxYz012345%0A")
        << no_file;
    QTest::newRow("no id") << QStringLiteral("https://drive.google.com/drive/my-drive") << no_file;
    QTest::newRow("host only") << QStringLiteral("https://drive.google.com/") << no_file;
    QTest::newRow("empty") << QString() << no_file;
    // Mentioning the host in a sentence does not make the text a link, even though addresses
    // without a scheme are accepted.
    QTest::newRow("words") << QStringLiteral("see drive.google.com for the file") << no_file;
    // The identifier is valid, but the key decodes to "0-ab cd" with a space in it. The whole link
    // is refused with a message of its own instead of going on without the key.
    QTest::newRow("bad resource key")
        << with_id("https://drive.google.com/file/d/ID/view?resourcekey=0-ab%20cd")
        << QStringLiteral("This download link carries an invalid resource key. Ask the "
                          "publisher for a new sharing link.");
}

void TestDriveRules::refuses_links_that_name_no_file()
{
    QFETCH(QString, address);
    QFETCH(QString, message);

    const drive_rules::LinkReading reading = drive_rules::read_sharing_link(address);
    QVERIFY(!reading.file.has_value());
    QCOMPARE(reading.error, message);
}

// Compares exact strings rather than using comparable(), so the order id, export, confirm,
// resourcekey is part of the expectation. Without a key the resourcekey item is left out entirely,
// not sent empty.
void TestDriveRules::builds_the_download_request()
{
    const QUrl base(QStringLiteral("https://drive.usercontent.google.com/download"));
    QCOMPARE(
        drive_rules::download_url(base, {ID, {}}).toString(),
        with_id("https://drive.usercontent.google.com/download?id=ID&export=download&confirm=t"));
    QCOMPARE(drive_rules::download_url(base, {ID, KEY}).toString(),
             with_id("https://drive.usercontent.google.com/download?id=ID&export=download&confirm=t"
                     "&resourcekey=KEY"));
}

void TestDriveRules::reads_confirmation_forms_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QUrl>("page_url");
    QTest::addColumn<QString>("follow_up");

    // The fake Drive's pages, with values as Drive fills them in.
    const QString origin = QStringLiteral("https://drive.usercontent.google.com");
    // The "at" value contains "&", "+" and ":", so it has to be unescaped from the page and then
    // encoded again for the query. If the "&" went out raw, "at" would end after "APZUnTV" and a
    // stray item would follow.
    QTest::newRow("usercontent get form")
        << FakeDriveService::page(
               QStringLiteral("confirmation"),
               {{QStringLiteral("origin"), origin},
                {QStringLiteral("id"), ID},
                {QStringLiteral("uuid"), QStringLiteral("c59270d1-66fa-44e9-a424-faef8c48d9b3")},
                {QStringLiteral("at"), QStringLiteral("APZUnTV&cc+yI5:1714024470709")}})
        << DOWNLOAD_PAGE
        << with_id(
               "https://drive.usercontent.google.com/download?id=ID&export=download&confirm=t"
               "&uuid=c59270d1-66fa-44e9-a424-faef8c48d9b3&at=APZUnTV%26cc%2ByI5%3A1714024470709");
    // The follow-up is an address even for a POST form; what the form would submit is expected in
    // the query.
    QTest::newRow("post form with its values in the action")
        << FakeDriveService::page(
               QStringLiteral("confirmation_post"),
               {{QStringLiteral("origin"), QStringLiteral("https://drive.google.com")},
                {QStringLiteral("id"), ID},
                {QStringLiteral("uuid"), QStringLiteral("c59270d1-66fa")}})
        << DOWNLOAD_PAGE
        << with_id("https://drive.google.com/uc?id=ID&confirm=t&uuid=c59270d1-66fa");
    // The page address says id=x while the link in the page carries the real identifier. The
    // expected address has the latter, so the values must come from the page and not from the
    // address that was asked for.
    QTest::newRow("older link")
        << FakeDriveService::page(
               QStringLiteral("legacy"),
               {{QStringLiteral("token"), QStringLiteral("9iBg")}, {QStringLiteral("id"), ID}})
        << QUrl(QStringLiteral("https://docs.google.com/uc?export=download&id=x"))
        << with_id("https://docs.google.com/uc?export=download&confirm=9iBg&id=ID");

    // Covers upper-case tags and attributes, single quotes and values without quotes. The relative
    // action keeps the host and port of the page but none of its query: id=x, export and confirm=t
    // are gone, and only the two hidden inputs remain.
    QTest::newRow("relative action, single quotes, upper case")
        << page("Google Drive - Virus scan warning",
                "<FORM ID='download-form' ACTION='/download' METHOD='get'>"
                "<INPUT TYPE='HIDDEN' NAME='id' VALUE='" +
                    ID.toLatin1() + "'><input type=hidden name=uuid value=abc-123></FORM>")
        << QUrl(QStringLiteral("https://127.0.0.1:4443/download?id=x&export=download&confirm=t"))
        << with_id("https://127.0.0.1:4443/download?id=ID&uuid=abc-123");

    // The action has confirm=old and the input confirm=t. One confirm item must be left, with the
    // input's value; keeping both would give three query items instead of two and fail the
    // comparison.
    QTest::newRow("hidden input replaces the action's item")
        << page("x", "<form id=\"download-form\" action=\"/download?id=" + ID.toLatin1() +
                         "&amp;confirm=old\"><input type=\"hidden\" name=\"confirm\" "
                         "value=\"t\"></form>")
        << DOWNLOAD_PAGE
        << with_id("https://drive.usercontent.google.com/download?id=ID&confirm=t");

    // The first form has no confirm value and must be passed over, and the second is recognised
    // without an id attribute. Its action also needs "&amp;" unescaped, or the second item would
    // be named "amp;confirm".
    QTest::newRow("other form with confirm")
        << page("x", "<form id=\"search\" action=\"/search\"><input type=\"hidden\" "
                     "name=\"q\" value=\"1\"></form><form action=\"/uc?export=download&amp;"
                     "confirm=abcd&amp;id=" +
                         ID.toLatin1() + "\" method=\"post\"></form>")
        << QUrl(QStringLiteral("https://docs.google.com/uc?export=download&id=x"))
        << with_id("https://docs.google.com/uc?export=download&confirm=abcd&id=ID");

    // The commented-out form comes first and has the expected id, so a search that does not skip
    // comments would return /old.
    QTest::newRow("comment is not a form")
        << page("x", "<!-- <form id=\"download-form\" action=\"/old\"> --><form "
                     "id=\"download-form\" action=\"/new\"></form>")
        << DOWNLOAD_PAGE << QStringLiteral("https://drive.usercontent.google.com/new");
}

void TestDriveRules::reads_confirmation_forms()
{
    QFETCH(QByteArray, body);
    QFETCH(QUrl, page_url);
    QFETCH(QString, follow_up);

    const drive_rules::PageReading reading = drive_rules::read_page(body, page_url);
    QCOMPARE(reading.kind, PageKind::confirmation);
    // StrictMode stops QUrl from quietly repairing a mistyped expectation, which could otherwise
    // hide a mistake in the table.
    QCOMPARE(comparable(reading.follow_up), comparable(QUrl(follow_up, QUrl::StrictMode)));
}

void TestDriveRules::reads_pages_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QUrl>("page_url");
    QTest::addColumn<PageKind>("kind");
    QTest::addColumn<QString>("title");

    // The host is the local one, so this row can only be recognised by the path or query, not by
    // the name of Google's sign-in host.
    const QUrl sign_in_url(QStringLiteral(
        "https://127.0.0.1:4443/ServiceLogin?service=wise&passive=1209600&continue=x"));

    QTest::newRow("sign-in title") << page("Google Drive: Sign-in", "<div>Sign in</div>")
                                   << DOWNLOAD_PAGE << PageKind::sign_in << QString();
    QTest::newRow("sign-in base")
        << QByteArray("<html><head><base href=\"https://accounts.google.com/v3/signin/\">"
                      "<title>Sign in - Google Accounts</title></head></html>")
        << DOWNLOAD_PAGE << PageKind::sign_in << QString();
    QTest::newRow("sign-in address")
        << page("Anything", "") << sign_in_url << PageKind::sign_in << QString();
    QTest::newRow("missing") << FakeDriveService::page(QStringLiteral("missing")) << DOWNLOAD_PAGE
                             << PageKind::missing << QString();
    // The apostrophe arrives here as an entity and in the next row as a curly one in UTF-8; both
    // spellings of the sentence must be recognised.
    QTest::newRow("trash") << page("Google Drive", "<p>This file is in the owner&#39;s trash.</p>")
                           << DOWNLOAD_PAGE << PageKind::missing << QString();
    QTest::newRow("trash curly") << page("Google Drive",
                                         "<p>This file is in the owner\xe2\x80\x99s trash.</p>")
                                 << DOWNLOAD_PAGE << PageKind::missing << QString();
    QTest::newRow("quota") << FakeDriveService::page(QStringLiteral("quota")) << DOWNLOAD_PAGE
                           << PageKind::quota << QString();
    QTest::newRow("quota by title only") << page("Google Drive - Quota exceeded", "")
                                         << DOWNLOAD_PAGE << PageKind::quota << QString();
    QTest::newRow("malware") << FakeDriveService::page(QStringLiteral("malware")) << DOWNLOAD_PAGE
                             << PageKind::malware << QString();
    QTest::newRow("sign-in page") << FakeDriveService::page(QStringLiteral("sign_in"))
                                  << DOWNLOAD_PAGE << PageKind::sign_in << QString();
    // Three clean-ups in one title: the line feed and tab become a single space, "&amp;" becomes
    // "&", and the control byte and the U+202E direction override vanish without leaving a gap.
    QTest::newRow("unknown with entities and controls")
        << page("Error&#10;&#9;503 &amp; more\x01\xe2\x80\xae!", "<p>Come back soon</p>")
        << DOWNLOAD_PAGE << PageKind::unknown << QStringLiteral("Error 503 & more!");
    // A title of 200 characters is cut to 77 plus three dots, 80 in all.
    QTest::newRow("unknown long title")
        << page(QByteArray(200, 'a'), "") << DOWNLOAD_PAGE << PageKind::unknown
        << QString(77, u'a') + QStringLiteral("...");
    // Entities are decoded only after tags have been dealt with. In the opposite order "<b>" would
    // be taken for a tag and the title would shrink to "Bold".
    QTest::newRow("unknown markup stays text")
        << page("&lt;b&gt;Bold&lt;/b&gt;", "") << DOWNLOAD_PAGE << PageKind::unknown
        << QStringLiteral("<b>Bold</b>");
    // With no title element the text of the caption is used instead. The class has to be found
    // among several in one attribute, and the non-breaking space turns into a plain one.
    QTest::newRow("error caption when no title")
        << QByteArray("<html><body><p class=\"uc-error-caption big\">Sorry, "
                      "something&nbsp;broke.</p></body></html>")
        << DOWNLOAD_PAGE << PageKind::unknown << QStringLiteral("Sorry, something broke.");
    QTest::newRow("empty") << QByteArray() << DOWNLOAD_PAGE << PageKind::unknown << QString();
    // The padding alone is as long as the limit, so the sentence after it lies beyond what is read
    // whatever the constant's value. The title, near the start, is still reported.
    QTest::newRow("marker past the read limit")
        << page("Late", QByteArray(drive_rules::PAGE_READ_LIMIT, ' ') +
                            "Only the owner is allowed to download infected files.")
        << DOWNLOAD_PAGE << PageKind::unknown << QStringLiteral("Late");
}

void TestDriveRules::reads_pages()
{
    QFETCH(QByteArray, body);
    QFETCH(QUrl, page_url);
    QFETCH(PageKind, kind);
    QFETCH(QString, title);

    const drive_rules::PageReading reading = drive_rules::read_page(body, page_url);
    QCOMPARE(reading.kind, kind);
    // Only rows of kind unknown expect text here; the recognised kinds leave the title empty
    // although their pages may have one.
    QCOMPARE(reading.title, title);
}

void TestDriveRules::reads_answers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<QUrl>>("addresses");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<PageKind>("kind");

    const QList<QUrl> direct{DOWNLOAD_PAGE};
    // The last address is an ordinary sign-in step and the login page stands in the middle, as
    // after a chain of redirects.
    const QList<QUrl> via_sign_in{
        DOWNLOAD_PAGE,
        QUrl(QStringLiteral("https://127.0.0.1:4443/ServiceLogin?service=wise&continue=x")),
        QUrl(QStringLiteral("https://127.0.0.1:4443/signin/identifier"))};
    const QByteArray quota = page("Google Drive - Quota exceeded", "");
    const QByteArray confirmation = page("Google Drive - Virus scan warning",
                                         "<form id=\"download-form\" action=\"/download\"></form>");

    QTest::newRow("200 confirmation") << 200 << direct << confirmation << PageKind::confirmation;
    QTest::newRow("through sign-in")
        << 200 << via_sign_in << page("Sign in", "") << PageKind::sign_in;
    QTest::newRow("401") << 401 << direct << QByteArray() << PageKind::sign_in;
    // A page that names its reason takes precedence over the status: 403 and 400 both become quota
    // with this body. Without such a page 403 is read as a file that is not shared, and 400 as a
    // refusal.
    QTest::newRow("403 quota") << 403 << direct << quota << PageKind::quota;
    QTest::newRow("403 bare") << 403 << direct << QByteArray() << PageKind::sign_in;
    // A confirmation form counts with status 200 but not with 403, where following it would mean
    // confirming an answer that was already a refusal.
    QTest::newRow("403 confirmation is no confirmation")
        << 403 << direct << confirmation << PageKind::sign_in;
    QTest::newRow("404 page") << 404 << direct << page("Not Found", "") << PageKind::missing;
    QTest::newRow("410") << 410 << direct << QByteArray() << PageKind::missing;
    QTest::newRow("400") << 400 << direct << page("Bad", "") << PageKind::refused;
    QTest::newRow("400 quota page") << 400 << direct << quota << PageKind::quota;
}

void TestDriveRules::reads_answers()
{
    QFETCH(int, status);
    QFETCH(QList<QUrl>, addresses);
    QFETCH(QByteArray, body);
    QFETCH(PageKind, kind);

    const drive_rules::PageReading reading =
        drive_rules::read_answer(status, QByteArray(), addresses, body);
    QCOMPARE(reading.kind, kind);
    // Just the "400" row gets this far; the reading must carry the status along for the message to
    // name it.
    if (kind == PageKind::refused)
        QCOMPARE(drive_rules::messages::for_page(reading),
                 QStringLiteral("Google Drive refused the download (400 Bad Request). Try again "
                                "later or contact the publisher."));
}

void TestDriveRules::tells_files_from_pages_data()
{
    QTest::addColumn<QByteArray>("content_type");
    QTest::addColumn<QByteArray>("disposition");
    QTest::addColumn<bool>("is_file");

    // The rows combine two conditions: the disposition must be an attachment, in any letter case,
    // and the type must not be HTML. A missing type does not count against a file, but a missing
    // disposition does, even for application/octet-stream.
    QTest::newRow("attachment") << QByteArray("application/octet-stream")
                                << QByteArray("attachment; filename=\"setup.exe\"") << true;
    QTest::newRow("attachment upper case")
        << QByteArray("application/x-msdownload")
        << QByteArray("Attachment; filename=\"s.exe\"; filename*=UTF-8''s.exe") << true;
    QTest::newRow("no type") << QByteArray() << QByteArray("attachment") << true;
    // HTML is treated as a page even when sent as an attachment, and the charset parameter must
    // not get in the way of recognising the type.
    QTest::newRow("html attachment") << QByteArray("text/html; charset=utf-8")
                                     << QByteArray("attachment; filename=\"a.html\"") << false;
    QTest::newRow("no disposition")
        << QByteArray("application/octet-stream") << QByteArray() << false;
    QTest::newRow("inline") << QByteArray("image/png") << QByteArray("inline; filename=\"a.png\"")
                            << false;
}

void TestDriveRules::tells_files_from_pages()
{
    QFETCH(QByteArray, content_type);
    QFETCH(QByteArray, disposition);
    QFETCH(bool, is_file);
    QCOMPARE(drive_rules::is_file_answer(content_type, disposition), is_file);
}

void TestDriveRules::messages_are_one_line()
{
    using namespace drive_rules;
    QCOMPARE(messages::for_page(reading_of(PageKind::sign_in)),
             QStringLiteral("This Google Drive file is not shared publicly. Ask the publisher to "
                            "share it with \"Anyone with the link\"."));
    // The title is quoted inside the message; the list further down also covers the unknown kind
    // with an empty title.
    PageReading unknown = reading_of(PageKind::unknown);
    unknown.title = QStringLiteral("Service Unavailable");
    QCOMPARE(messages::for_page(unknown),
             QStringLiteral("Google Drive answered with a web page (\"Service Unavailable\") "
                            "instead of the file. Try again later or contact the publisher."));
    // The empty argument again leaves the reason phrase to be found from the number, here 429.
    QCOMPARE(messages::busy(429, QByteArray(), 4),
             QStringLiteral("Google Drive is busy (429 Too Many Requests) and did not send the "
                            "file in 4 attempts. Try again later."));
    // The type is text received from the server, so its line break must not reach the message; CR
    // and LF together become one space.
    QCOMPARE(messages::not_a_file("text/plain\r\nX-Evil: 1"),
             QStringLiteral("Google Drive answered with \"text/plain X-Evil: 1\" content that is "
                            "not the file. Try again later or contact the publisher."));

    // These messages are checked only for being non-empty and free of line feeds, so their wording
    // can change without touching this test. The list does not grow by itself: a new message has
    // to be added by hand.
    const QStringList all{
        messages::for_page(reading_of(PageKind::missing)),
        messages::for_page(reading_of(PageKind::quota)),
        messages::for_page(reading_of(PageKind::malware)),
        messages::for_page(reading_of(PageKind::unknown)),
        messages::repeated_confirmation(),
        messages::insecure_follow_up(),
        messages::interrupted(6),
        messages::wrong_resume_position(),
        messages::transfer_failed(QStringLiteral("Connection refused")),
    };
    for (const QString& message : all) {
        QVERIFY(!message.isEmpty());
        QVERIFY2(!message.contains(u'\n'), qPrintable(message));
    }
}

void TestDriveRules::unescapes_entities_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("named") << QStringLiteral("a &amp; b &lt;c&gt; &quot;d&quot; &apos;")
                           << QStringLiteral("a & b <c> \"d\" '");
    // Decimal and hexadecimal forms, with "x" in either case: 39 and 0x27 are both the apostrophe
    // and 0x41 is "A". 128512 is U+1F600, which takes two UTF-16 units, so a decoder that stores
    // it in one QChar would fail.
    QTest::newRow("numeric") << QStringLiteral("&#39;&#x27;&#X41;&#8364;&#128512;")
                             << QStringLiteral("''A\u20ac") + QString::fromUcs4(U"\U0001F600", 1);
    // Zero, a lone surrogate and a number above U+10FFFF are no usable characters. Each becomes
    // one replacement character instead of disappearing.
    QTest::newRow("invalid numbers")
        << QStringLiteral("&#0;&#xD800;&#x110000;") << QStringLiteral("\ufffd\ufffd\ufffd");
    // Whatever is not a complete, known reference stays as written, including "&amp" without its
    // semicolon.
    QTest::newRow("not references") << QStringLiteral("&unknown; & &#; &#xZZ; &amp")
                                    << QStringLiteral("&unknown; & &#; &#xZZ; &amp");
    // The text is decoded in a single pass. The "&" produced from the first reference must not
    // join the following "amp;" into another one, which would leave just "&".
    QTest::newRow("once only") << QStringLiteral("&amp;amp;") << QStringLiteral("&amp;");
}

void TestDriveRules::unescapes_entities()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(html_scan::unescape_entities(text), expected);
}

// Provides a main() with a QCoreApplication, so the tests run without a display. The moc output is
// included afterwards because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestDriveRules)
#include "tst_drive_rules.moc"
