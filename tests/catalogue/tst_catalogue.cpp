/*
 * Checks how decode_catalogue turns a JSON body and its content type into entries and notes, and
 * which names is_plain_file_name_part accepts. Bodies are built as raw JSON text by entry and
 * nested, so a case can hold wrong types, deep nesting or broken syntax. Three outcomes are kept
 * apart: an unusable document throws LauncherError, an unusable element is skipped with a note,
 * and an entry with bad names is kept with a note. Qt Test runs a slot ending in _data first, then
 * calls its partner once per row.
 */
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_rules.h"
#include "catalogue/file_name_rules.h"
#include "core/launcher_error.h"

#include <QtTest>

namespace {

// It declares no charset, so a body sent with it gives no hint of its encoding beyond its own
// bytes.
const QByteArray JSON_TYPE = "application/json";

// A complete entry with the given members replaced or added (raw JSON text per member).
QByteArray entry(const QMap<QByteArray, QByteArray>& overrides = {})
{
    // Values are spliced in unescaped, so a text carries its own quotes: "\"Tool\"" is a JSON
    // string while "7" is a number. Dropping id still gives an entry, as the optional_members rows
    // show; the other five must be texts.
    QMap<QByteArray, QByteArray> members{
        {"id", "\"tool\""},
        {"title", "\"Tool\""},
        {"description", "\"Does things\""},
        {"icon", "\"icons/tool.png\""},
        {"install_dir_name", "\"Tool\""},
        {"executable_name", "\"Tool.exe\""},
    };
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it) {
        // A null QByteArray drops the member. QByteArray("") is empty but not null, so it would
        // leave a key without a value and make the JSON invalid. QByteArray("null") writes the
        // JSON word null.
        if (it.value().isNull())
            members.remove(it.key());
        else
            members[it.key()] = it.value();
    }
    QByteArrayList parts;
    // QMap iterates in key order, so the members come out sorted, whatever order the caller listed
    // them in.
    for (auto it = members.cbegin(); it != members.cend(); ++it)
        parts << '"' + it.key() + "\":" + it.value();
    return '{' + parts.join(',') + '}';
}

// A JSON value nested `levels` deep: arrays, or objects whose one member is "k".
QByteArray nested(int levels, bool objects = false)
{
    // The innermost 1 adds no level: nested(2) gives [[1]], and nested(2, true) gives
    // {"k":{"k":1}}.
    if (!objects)
        return QByteArray(levels, '[') + '1' + QByteArray(levels, ']');
    return QByteArray("{\"k\":").repeated(levels) + '1' + QByteArray(levels, '}');
}

// Decodes a one-element document and returns a copy of its entry, for tests about a single member.
// It throws instead of using QCOMPARE because that macro returns without a value on failure, which
// does not compile in a function that returns AppInfo.
AppInfo single_entry(const QMap<QByteArray, QByteArray>& overrides)
{
    const Catalogue catalogue = decode_catalogue('[' + entry(overrides) + ']', JSON_TYPE);
    if (catalogue.entries.size() != 1)
        throw std::logic_error("expected one entry");
    return catalogue.entries.front();
}

} // namespace

// The slots share no state, so one can be run alone. A QFETCH must repeat the name and exact type
// of a column from the matching _data slot, or the run aborts.
class TestCatalogue : public QObject {
    Q_OBJECT

private slots:
    // JSON values that count as empty, such as null, false, zero, an empty text or {}, mean a
    // catalogue without entries, not an error. Non-empty values of the same kinds are refused in
    // unusable_documents_fail.
    void empty_documents_give_no_entries_data()
    {
        QTest::addColumn<QByteArray>("body");
        for (const char* body : {"[]", "null", "false", "0", "0.0", "\"\"", "{}", " [ ] \n"})
            QTest::newRow(body) << QByteArray(body);
    }
    void empty_documents_give_no_entries()
    {
        QFETCH(QByteArray, body);
        const Catalogue catalogue = decode_catalogue(body, JSON_TYPE);
        QVERIFY(catalogue.entries.empty());
        QVERIFY(catalogue.notes.isEmpty());
    }

    void unusable_documents_fail_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("content_type");
        // A body without bytes is not the same as the JSON text "", which decodes to an empty
        // catalogue.
        QTest::newRow("empty body") << QByteArray() << JSON_TYPE;
        QTest::newRow("broken syntax") << QByteArray("[{\"title\": ") << JSON_TYPE;
        QTest::newRow("web page") << QByteArray("<!DOCTYPE html><html><body>Hi</body></html>")
                                  << QByteArray("text/html; charset=utf-8");
        // An object with a member is refused although the array inside it is empty; {} on its own
        // is accepted.
        QTest::newRow("object") << QByteArray("{\"apps\": []}") << JSON_TYPE;
        QTest::newRow("number") << QByteArray("1") << JSON_TYPE;
        QTest::newRow("true") << QByteArray("true") << JSON_TYPE;
        QTest::newRow("text") << QByteArray("\"apps\"") << JSON_TYPE;
        // One [] would be accepted, so the error comes from the second value after it. Trailing
        // white space is allowed.
        QTest::newRow("two documents") << QByteArray("[] []") << JSON_TYPE;
        // The body is a valid empty catalogue, so the failure must come from the charset name: an
        // unknown one is not replaced by a default.
        QTest::newRow("unknown charset")
            << QByteArray("[]") << QByteArray("application/json; charset=no-such-charset");
    }
    void unusable_documents_fail()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, content_type);
        // The macro fails when nothing is thrown and also when an exception of an unrelated type
        // arrives, so parsing and charset errors must reach the caller as LauncherError.
        QVERIFY_THROWS_EXCEPTION(LauncherError, decode_catalogue(body, content_type));
    }

    // The base address and the catalogue's text are joined as they stand.
    void icon_addresses_start_with_the_base_data()
    {
        QTest::addColumn<QByteArray>("icon");
        QTest::addColumn<QString>("address");
        const QString base = QStringLiteral("https://downloads.example/");
        QTest::newRow("relative path")
            << QByteArray("\"icons/t.png\"") << base + QStringLiteral("icons/t.png");
        // The base already ends in a slash, so the address holds two in a row and neither is
        // removed.
        QTest::newRow("leading slash")
            << QByteArray("\"/icons/t.png\"") << base + QStringLiteral("/icons/t.png");
        // A full address is not recognised as one; the base is put before it as before a path.
        QTest::newRow("full address") << QByteArray("\"https://elsewhere.example/t.png\"")
                                      << base + QStringLiteral("https://elsewhere.example/t.png");
        QTest::newRow("unescaped")
            << QByteArray("\"a b%20?#\\u00e9\"") << base + QString::fromUtf8("a b%20?#\xc3\xa9");
        // An empty text still counts as text, so the entry is kept and its icon is the bare base.
        QTest::newRow("empty") << QByteArray("\"\"") << base;
    }
    void icon_addresses_start_with_the_base()
    {
        QFETCH(QByteArray, icon);
        QFETCH(QString, address);
        // The rules are the defaults; they are passed because the base address comes after them in
        // the parameter list.
        const Catalogue catalogue =
            decode_catalogue('[' + entry({{"icon", icon}}) + ']', JSON_TYPE, CatalogueRules(),
                             QStringLiteral("https://downloads.example/"));
        QCOMPARE(catalogue.entries.size(), size_t(1));
        QCOMPARE(catalogue.entries.front().icon, address);
    }

    void decodes_members()
    {
        // The unknown member must be ignored without a note, and the two-character sha256 is kept
        // as it is, so decoding does not check its length.
        const QByteArray body =
            "[{\"id\": \"tool\", \"title\": \"T\\u00f6\\u00f6l\", \"description\": \"Line\\nmore\","
            " \"icon\": \"/icons/t.png\", \"latest_version\": \"1.10\","
            " \"install_dir_name\": \"Tool Folder\", \"executable_name\": \"tool.exe\","
            " \"download_links\": [{\"url\": \"https://drive.google.com/file/d/A/view\"}],"
            " \"sha256\": \"ab\", \"unknown\": {\"x\": 1}}]";
        const Catalogue catalogue = decode_catalogue(body, JSON_TYPE);
        QCOMPARE(catalogue.entries.size(), size_t(1));
        QVERIFY(catalogue.notes.isEmpty());
        const AppInfo& app = catalogue.entries.front();
        QCOMPARE(app.id, std::optional<QString>(QStringLiteral("tool")));
        QCOMPARE(app.title, QString::fromUtf8("T\xc3\xb6\xc3\xb6l"));
        QCOMPARE(app.description, QStringLiteral("Line\nmore"));
        // Without a base address argument the icon is exactly the catalogue's text.
        QCOMPARE(app.icon, QStringLiteral("/icons/t.png"));
        QCOMPARE(app.latest_version, std::optional<QString>(QStringLiteral("1.10")));
        QCOMPARE(app.install_dir_name, QStringLiteral("Tool Folder"));
        QCOMPARE(app.executable_name, QStringLiteral("tool.exe"));
        QCOMPARE(app.download_urls,
                 std::vector<QString>{QStringLiteral("https://drive.google.com/file/d/A/view")});
        QCOMPARE(app.sha256, std::optional<QString>(QStringLiteral("ab")));
        QVERIFY(app.has_valid_names());
    }

    // The three members treat a value that is not text differently. An id that is not text counts
    // as absent. A latest_version of null counts as absent, but other values become their JSON
    // text, so 1.5 gives "1.5". A sha256 of null or a number gives an empty text.
    void optional_members_data()
    {
        QTest::addColumn<QByteArray>("member");
        QTest::addColumn<QByteArray>("value"); // null QByteArray: member absent
        QTest::addColumn<std::optional<QString>>("expected");
        // Column types are checked at run time, so rows must pass a real std::optional<QString>,
        // not std::nullopt or a bare string.
        const std::optional<QString> none;
        const auto text = [](const char* value) {
            return std::optional<QString>(QString::fromUtf8(value));
        };

        QTest::newRow("id absent") << QByteArray("id") << QByteArray() << none;
        QTest::newRow("id number") << QByteArray("id") << QByteArray("7") << none;
        QTest::newRow("id null") << QByteArray("id") << QByteArray("null") << none;
        QTest::newRow("version absent") << QByteArray("latest_version") << QByteArray() << none;
        QTest::newRow("version null") << QByteArray("latest_version") << QByteArray("null") << none;
        QTest::newRow("version empty")
            << QByteArray("latest_version") << QByteArray("\"\"") << text("");
        QTest::newRow("version integer")
            << QByteArray("latest_version") << QByteArray("2") << text("2");
        QTest::newRow("version float")
            << QByteArray("latest_version") << QByteArray("1.5") << text("1.5");
        QTest::newRow("version boolean")
            << QByteArray("latest_version") << QByteArray("true") << text("true");
        QTest::newRow("version array")
            << QByteArray("latest_version") << QByteArray("[1,2]") << text("[1,2]");
        QTest::newRow("sha256 absent") << QByteArray("sha256") << QByteArray() << none;
        // The empty text lets code that uses the entry tell a sha256 that was given but unusable
        // from one that was not given.
        QTest::newRow("sha256 null") << QByteArray("sha256") << QByteArray("null") << text("");
        QTest::newRow("sha256 number") << QByteArray("sha256") << QByteArray("12") << text("");
    }
    void optional_members()
    {
        QFETCH(QByteArray, member);
        QFETCH(QByteArray, value);
        QFETCH(std::optional<QString>, expected);
        const AppInfo app = single_entry({{member, value}});
        // Names other than id and latest_version fall through to sha256, so a row for a further
        // member needs its own branch here.
        const std::optional<QString> actual = member == "id"               ? app.id
                                              : member == "latest_version" ? app.latest_version
                                                                           : app.sha256;
        // An optional holding an empty text does not equal one without a value, which keeps
        // "version empty" and "version null" distinct.
        QCOMPARE(actual, expected);
    }

    void download_links_data()
    {
        QTest::addColumn<QByteArray>("value"); // null QByteArray: member absent
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("absent") << QByteArray() << QStringList();
        // A lone object is not taken as a list of one. A value that is not an array gives no
        // links, yet the entry itself is kept.
        QTest::newRow("not an array")
            << QByteArray("{\"url\": \"https://drive.google.com/x\"}") << QStringList();
        QTest::newRow("text") << QByteArray("\"https://drive.google.com/x\"") << QStringList();
        QTest::newRow("empty") << QByteArray("[]") << QStringList();
        // Elements that are not objects are dropped: the first text, 5 and null. An object whose
        // url is absent or not text still takes a place as an empty string, so six elements give
        // three: empty, empty and the last link.
        QTest::newRow("mixed")
            << QByteArray("[\"https://drive.google.com/a\", {\"name\": \"no url\"}, 5,"
                          " {\"url\": 3}, {\"url\": \"https://drive.google.com/b\"}, null]")
            << QStringList{QString(), QString(), QStringLiteral("https://drive.google.com/b")};
    }
    void download_links()
    {
        QFETCH(QByteArray, value);
        QFETCH(QStringList, expected);
        const AppInfo app = single_entry({{"download_links", value}});
        QCOMPARE(QStringList(app.download_urls.begin(), app.download_urls.end()), expected);
    }

    void skips_unusable_elements_with_a_note()
    {
        // Seven bad elements stand between two good ones and cover absent members, null and wrong
        // types. None of them may end the decoding, since Last at index 8 must still appear.
        const QByteArray body = '[' + entry({{"title", "\"First\""}}) + ",\n  42,\n" +
                                entry({{"title", QByteArray()}}) + ',' +
                                entry({{"description", "null"}}) + ',' + entry({{"icon", "[]"}}) +
                                ',' + entry({{"install_dir_name", "1"}}) + ',' +
                                entry({{"executable_name", QByteArray()}}) + ',' + "[]," +
                                entry({{"title", "\"Last\""}}) + ']';
        const Catalogue catalogue = decode_catalogue(body, JSON_TYPE);
        QCOMPARE(catalogue.entries.size(), size_t(2));
        QCOMPARE(catalogue.entries[0].title, QStringLiteral("First"));
        QCOMPARE(catalogue.entries[1].title, QStringLiteral("Last"));
        // The numbers are zero-based positions in the document, not in the result: Last is element
        // 8 but ends up as entries[1]. The notes follow document order.
        const QStringList expected{
            QStringLiteral("Skipping catalogue entry 1: it is not an object."),
            QStringLiteral("Skipping catalogue entry 2: it has no text member \"title\"."),
            QStringLiteral("Skipping catalogue entry 3: it has no text member \"description\"."),
            QStringLiteral("Skipping catalogue entry 4: it has no text member \"icon\"."),
            QStringLiteral(
                "Skipping catalogue entry 5: it has no text member \"install_dir_name\"."),
            QStringLiteral(
                "Skipping catalogue entry 6: it has no text member \"executable_name\"."),
            QStringLiteral("Skipping catalogue entry 7: it is not an object."),
        };
        QCOMPARE(catalogue.notes, expected);
    }

    // A folder or program name that is text but not a plain file name does not cost the entry its
    // place, whereas one that is not text at all gets the element skipped.
    void keeps_entries_with_invalid_names_with_a_note_data()
    {
        QTest::addColumn<QByteArray>("install_dir_name");
        QTest::addColumn<QByteArray>("executable_name");
        QTest::addColumn<QString>("note");
        QTest::newRow("parent folder")
            << QByteArray("\"..\"") << QByteArray("\"Tool.exe\"")
            << QStringLiteral("Catalogue entry 0 (\"Tool\") is shown as Not Installed: its "
                              "install_dir_name \"..\" is not a plain file name.");
        QTest::newRow("device program")
            << QByteArray("\"Tool\"") << QByteArray("\"nul.exe\"")
            << QStringLiteral("Catalogue entry 0 (\"Tool\") is shown as Not Installed: its "
                              "executable_name \"nul.exe\" is not a plain file name.");
        // Two bad names share one note with plural wording. The JSON \n decodes to a real line
        // break, which the note shows as the four characters \x0a, so the note stays on one line.
        QTest::newRow("both, with a line break")
            << QByteArray("\"a/b\"") << QByteArray("\"x\\ny\"")
            << QStringLiteral("Catalogue entry 0 (\"Tool\") is shown as Not Installed: its "
                              "install_dir_name \"a/b\" and its executable_name \"x\\x0ay\" are "
                              "not plain file names.");
    }
    void keeps_entries_with_invalid_names_with_a_note()
    {
        QFETCH(QByteArray, install_dir_name);
        QFETCH(QByteArray, executable_name);
        QFETCH(QString, note);
        const Catalogue catalogue =
            decode_catalogue('[' +
                                 entry({{"install_dir_name", install_dir_name},
                                        {"executable_name", executable_name}}) +
                                 ']',
                             JSON_TYPE);
        QCOMPARE(catalogue.entries.size(), size_t(1));
        QVERIFY(!catalogue.entries.front().has_valid_names());
        QCOMPARE(catalogue.notes, QStringList{note});
    }

    // The document's own array and the entry's object are two levels; a member's value adds
    // the rest. The default allows 64 in all.
    void nesting_is_bounded_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        // An array as title is unusable and unknown is ignored, yet the limit holds for them too:
        // depth counts over the whole document, not just in members that are used.
        for (const char* member : {"latest_version", "download_links", "title", "unknown"}) {
            for (bool objects : {false, true}) {
                const QByteArray kind = objects ? "objects" : "arrays";
                // Array 1, entry object 2 and 62 more make 64, the deepest accepted. With 63 the
                // total is 65 and the whole document is refused, not just the entry.
                QTest::addRow("%s, %s, 64 levels", member, kind.constData())
                    << '[' + entry({{member, nested(62, objects)}}) + ']' << true;
                QTest::addRow("%s, %s, 65 levels", member, kind.constData())
                    << '[' + entry({{member, nested(63, objects)}}) + ']' << false;
            }
        }
        // Depths this far past the limit must end in LauncherError, not in an exhausted stack.
        QTest::newRow("top level, 100000 levels") << nested(100000) << false;
        QTest::newRow("latest_version, 100000 levels")
            << '[' + entry({{"latest_version", nested(100000)}}) + ']' << false;
        QTest::newRow("unclosed, 100000 levels") << QByteArray(100000, '[') << false;
        // Brackets inside a text are not nesting. After 1000 of them come an escaped backslash, an
        // escaped quote, a brace and the closing quote, so a scan that misreads the escapes would
        // end the text early and count the brace.
        QTest::newRow("brackets inside strings")
            << '[' + entry({{"title", '"' + QByteArray(1000, '[') + "\\\\\\\"{\""}}) + ']' << true;
    }
    void nesting_is_bounded()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        if (!accepted) {
            QVERIFY_THROWS_EXCEPTION(LauncherError, decode_catalogue(body, JSON_TYPE));
            return;
        }
        const Catalogue catalogue = decode_catalogue(body, JSON_TYPE);
        // An accepted document may still lose its entry: an array as title leaves no entry and one
        // note, while the other accepted rows leave one entry and no note. The sum is 1 either
        // way.
        QCOMPARE(catalogue.entries.size() + size_t(catalogue.notes.size()), size_t(1));
    }

    void a_deep_version_is_text_up_to_the_limit()
    {
        // With two levels used by the document and the entry, 62 is the deepest a member's value
        // can be. It must come back as the same JSON text, brackets included.
        const AppInfo app = single_entry({{"latest_version", nested(62)}});
        QCOMPARE(app.latest_version, std::optional<QString>(QString::fromLatin1(nested(62))));
    }

    void long_texts_are_cut_and_versions_kept_whole()
    {
        CatalogueRules rules;
        // A limit counts the ellipsis as well: 10 leaves 9 letters of the title and 20 leaves 19
        // of the description.
        rules.max_title_length = 10;
        rules.max_description_length = 20;
        rules.max_version_length = 3;
        const QByteArray long_version(5000, '9');
        // The slash after the 300 letters makes the folder name invalid, which is what produces
        // the note checked below.
        const QByteArray body = '[' +
                                entry({{"title", '"' + QByteArray(4001, 't') + '"'},
                                       {"description", '"' + QByteArray(4001, 'd') + '"'},
                                       {"latest_version", '"' + long_version + '"'},
                                       {"install_dir_name", '"' + QByteArray(300, 'n') + "/\""}}) +
                                ']';
        const Catalogue catalogue = decode_catalogue(body, JSON_TYPE, rules);
        QCOMPARE(catalogue.entries.size(), size_t(1));
        const AppInfo& app = catalogue.entries.front();
        const QString ellipsis(QChar(0x2026));
        QCOMPARE(app.title, QString(9, QLatin1Char('t')) + ellipsis);
        QCOMPARE(app.description, QString(19, QLatin1Char('d')) + ellipsis);
        // Compared with the installed version, so kept whole; the card cuts it where shown.
        QCOMPARE(app.latest_version, std::optional<QString>(QString::fromLatin1(long_version)));
        // A limit of 3 leaves two digits and the ellipsis. Cutting during decoding would make long
        // versions with the same start compare as equal.
        QCOMPARE(rules.shown_version(*app.latest_version), QStringLiteral("99") + ellipsis);
        // The folder name stays whole for the checks; its note shows it as long as a title.
        QCOMPARE(app.install_dir_name.size(), 301);
        QCOMPARE(catalogue.notes,
                 QStringList{QStringLiteral("Catalogue entry 0 (\"%1\") is shown as Not "
                                            "Installed: its install_dir_name \"%2\" is not a "
                                            "plain file name.")
                                 .arg(app.title, QString(9, QLatin1Char('n')) + ellipsis)});
    }

    void entries_past_the_limit_are_left_out_data()
    {
        QTest::addColumn<int>("elements");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QStringList>("notes");
        QTest::newRow("at the limit") << 3 << 3 << QStringList();
        // Seven elements with a limit of 3 leave 7 - 3 = 4 out, and a single note counts them.
        QTest::newRow("past the limit")
            << 7 << 3
            << QStringList{QStringLiteral(
                   "Only the first 3 catalogue entries are shown; 4 more were left out.")};
    }
    void entries_past_the_limit_are_left_out()
    {
        QFETCH(int, elements);
        QFETCH(int, entries);
        QFETCH(QStringList, notes);
        CatalogueRules rules;
        rules.max_entries = 3;
        // Elements past the limit are not looked at: the one that is not an object gets no note.
        QByteArrayList parts;
        // Titles are the element numbers, so the last entry kept must be "2". The row with three
        // elements does not reach index 4.
        for (int index = 0; index < elements; ++index)
            parts << (index == 4 ? QByteArray("42")
                                 : entry({{"title", '"' + QByteArray::number(index) + '"'}}));
        const Catalogue catalogue = decode_catalogue('[' + parts.join(',') + ']', JSON_TYPE, rules);
        QCOMPARE(catalogue.entries.size(), size_t(entries));
        QCOMPARE(catalogue.entries.back().title, QStringLiteral("2"));
        QCOMPARE(catalogue.notes, notes);
    }

    void decodes_by_charset_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("content_type");
        // The accented letter is what tells the encodings apart: it is one byte in Latin-1 and two
        // in UTF-8, so a wrong choice would spoil the title. The empty description is still a
        // text, so the entry is kept.
        const QString document = QString::fromUtf8(
            "[{\"title\": \"Caf\xc3\xa9\", \"description\": \"\", \"icon\": \"i\","
            " \"install_dir_name\": \"d\", \"executable_name\": \"e\"}]");
        // The encoder writes the byte-order mark before its first output. The mark has to reveal
        // the encoding, as the content type of that row names no charset.
        QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        // Latin-1 and windows-1252 give the same bytes for the characters in this document, so
        // this encoder can produce the body declared as windows-1252.
        QStringEncoder latin(QStringConverter::Latin1);
        QTest::newRow("UTF-16 with byte-order mark")
            << QByteArray(utf16(document)) << QByteArray("application/octet-stream");
        QTest::newRow("declared windows-1252")
            << QByteArray(latin(document)) << QByteArray("application/json; charset=windows-1252");
        // The mark must not reach the parser as part of the text, where it would stand before the
        // opening bracket.
        QTest::newRow("UTF-8 with byte-order mark")
            << QByteArray("\xef\xbb\xbf" + document.toUtf8()) << JSON_TYPE;
    }
    void decodes_by_charset()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, content_type);
        const Catalogue catalogue = decode_catalogue(body, content_type);
        QCOMPARE(catalogue.entries.size(), size_t(1));
        QCOMPARE(catalogue.entries.front().title, QString::fromUtf8("Caf\xc3\xa9"));
    }

    void plain_file_name_parts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        // The brackets make an empty name and trailing spaces visible in the test output, and keep
        // the row's tag from being empty.
        const auto row = [](const QString& name, bool plain) {
            QTest::newRow(qPrintable(QStringLiteral("[%1]").arg(name))) << name << plain;
        };
        // Near misses that must pass. A device name has to match as a whole, so CONSOLE, CON1,
        // COM10 and COM without a digit are ordinary names. Dots at the start or in the middle are
        // fine.
        for (const char* name : {"Tool", "Tool.exe", "tool v2.exe", "a", ".hidden", "..x", "x..y",
                                 "CONSOLE", "CON1", "COM10", "LPT", "NULL.txt", "xCON", "COM",
                                 "COMx", "con_", "AUX_", "\xc3\xa9t\xc3\xa9"})
            row(QString::fromUtf8(name), true);
        // Refused are separators, colons, control characters, wildcards, quotes, pipes, angle
        // brackets and names ending in a dot or space. Device names are refused in either case,
        // with the part from the first dot ignored: NUL.tar.gz and "nul .txt" both come down to
        // NUL. The last three names end in the superscript digits 1, 2 and 3, written as UTF-8
        // bytes, which count like plain digits after COM and LPT.
        for (const char* name : {"",
                                 ".",
                                 "..",
                                 "a/b",
                                 "a\\b",
                                 "/abs",
                                 "C:",
                                 "c:tool",
                                 "..\\x",
                                 "../x",
                                 "a\x01",
                                 "a\x7f",
                                 "a<b",
                                 "a>b",
                                 "a\"b",
                                 "a|b",
                                 "a?b",
                                 "a*b",
                                 "tool.",
                                 "tool ",
                                 "...",
                                 ". .",
                                 "CON",
                                 "con",
                                 "Con",
                                 "PRN",
                                 "AUX",
                                 "NUL",
                                 "nul.exe",
                                 "NUL.tar.gz",
                                 "nul .txt",
                                 "NUL ",
                                 "CON.",
                                 "COM0",
                                 "COM1",
                                 "com9.log",
                                 "LPT0",
                                 "lpt1",
                                 "LPT9.txt",
                                 "CONIN$",
                                 "conout$.x",
                                 "COM\xc2\xb9",
                                 "lpt\xc2\xb2.txt",
                                 "LPT\xc2\xb3"})
            row(QString::fromUtf8(name), false);
    }
    void plain_file_name_parts()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(is_plain_file_name_part(name), plain);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below belongs
// to a Q_OBJECT class defined in a .cpp; without it the class's meta-object code would not be
// linked in.
QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
