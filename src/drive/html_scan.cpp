/*
 * Scans HTML as a flat string, passing indexes around instead of building nodes. find_tags looks
 * for '<', skips comments and hands each match to read_attributes, which decodes values through
 * unescape_entities. A tag's end index then goes to find_end_tag and text_between to take out the
 * element's text, as title does. No state is kept between calls, and an unclosed comment, tag or
 * quote runs to the end of the range instead of raising an error.
 */
#include "drive/html_scan.h"

#include <QChar>

namespace html_scan {

namespace {

struct NamedEntity {
    QLatin1String name;
    char16_t character;
};

// Names stand without '&' and ';' and must fit MAX_ENTITY_LENGTH, or take_reference never finds
// their semicolon.
const NamedEntity NAMED_ENTITIES[] = {
    {QLatin1String("amp"), u'&'},         {QLatin1String("lt"), u'<'},
    {QLatin1String("gt"), u'>'},          {QLatin1String("quot"), u'"'},
    {QLatin1String("apos"), u'\''},       {QLatin1String("nbsp"), u'\u00a0'},
    {QLatin1String("rsquo"), u'\u2019'},  {QLatin1String("lsquo"), u'\u2018'},
    {QLatin1String("rdquo"), u'\u201d'},  {QLatin1String("ldquo"), u'\u201c'},
    {QLatin1String("hellip"), u'\u2026'}, {QLatin1String("ndash"), u'\u2013'},
    {QLatin1String("mdash"), u'\u2014'},  {QLatin1String("copy"), u'\u00a9'},
};

constexpr qsizetype MAX_ENTITY_LENGTH = 10;

bool is_name_char(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':' || c == u'.';
}

// Appends the text of the reference at text[at] (which is '&') and returns its length, or 0
// when it is not one.
qsizetype take_reference(QStringView text, qsizetype at, QString& out)
{
    // The window holds '&', up to ten characters of body and ';', so a lone '&' in long text costs
    // a short search only. An index below 2 means no semicolon or the empty "&;". For "&#39;" the
    // index is 4, the body "#39" and the returned length 5.
    const qsizetype semicolon = text.mid(at, MAX_ENTITY_LENGTH + 2).indexOf(u';');
    if (semicolon < 2)
        return 0;
    const QStringView body = text.mid(at + 1, semicolon - 1);
    if (body.startsWith(u'#')) {
        const bool hex = body.size() > 1 && (body[1] == u'x' || body[1] == u'X');
        const QStringView digits = body.mid(hex ? 2 : 1);
        bool ok = false;
        const uint code = digits.toUInt(&ok, hex ? 16 : 10);
        if (!ok || digits.isEmpty())
            return 0;
        // Zero, surrogates and values past the Unicode range still count as references: "&#xD800;"
        // is consumed and gives U+FFFD. Digits that do not parse, or overflow, leave the text as
        // it was.
        const bool valid = code != 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        const char32_t character = valid ? char32_t(code) : U'\uFFFD';
        out += QString::fromUcs4(&character, 1);
        return semicolon + 1;
    }
    for (const NamedEntity& entity : NAMED_ENTITIES) {
        // The comparison is case-sensitive, so "&AMP;" stays plain text.
        if (body == entity.name) {
            out += QChar(entity.character);
            return semicolon + 1;
        }
    }
    return 0;
}

qsizetype skip_spaces(const QString& html, qsizetype at, qsizetype to)
{
    while (at < to && html[at].isSpace())
        ++at;
    return at;
}

// Reads the attributes of a start tag from `at` (just after its name) up to its '>'.
// Returns the index after '>' (or `to` when the tag is not closed).
qsizetype read_attributes(const QString& html, qsizetype at, qsizetype to,
                          QMap<QString, QString>& attributes)
{
    for (;;) {
        at = skip_spaces(html, at, to);
        if (at >= to)
            return to;
        if (html[at] == u'>')
            return at + 1;
        if (html[at] == u'/') {
            ++at;
            continue;
        }
        // Only '=' can leave the name empty here; it is then consumed with its value and dropped
        // below, so each pass moves forward.
        const qsizetype name_start = at;
        while (at < to && !html[at].isSpace() && html[at] != u'=' && html[at] != u'>' &&
               html[at] != u'/')
            ++at;
        const QString name = html.mid(name_start, at - name_start).toLower();
        at = skip_spaces(html, at, to);
        QString value;
        if (at < to && html[at] == u'=') {
            at = skip_spaces(html, at + 1, to);
            if (at < to && (html[at] == u'"' || html[at] == u'\'')) {
                const QChar quote = html[at];
                qsizetype close = html.indexOf(quote, at + 1);
                // A quote closed beyond the range, or not at all, ends the value at `to`; the next
                // pass then returns `to`, never an index past it.
                if (close < 0 || close > to)
                    close = to;
                value = html.mid(at + 1, close - at - 1);
                at = close + 1;
            } else {
                const qsizetype value_start = at;
                // '/' does not end an unquoted value, so href=/a/b is kept whole.
                while (at < to && !html[at].isSpace() && html[at] != u'>')
                    ++at;
                value = html.mid(value_start, at - value_start);
            }
        }
        // The first of two attributes with the same name wins.
        if (!name.isEmpty() && !attributes.contains(name))
            attributes.insert(name, unescape_entities(value));
    }
}

} // namespace

QString unescape_entities(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            const qsizetype taken = take_reference(text, i, out);
            if (taken > 0) {
                // The loop adds the last step itself. Decoded text is not scanned again, so
                // "&amp;lt;" becomes "&lt;" and not '<'.
                i += taken - 1;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

QList<Tag> find_tags(const QString& html, QStringView name, qsizetype from, qsizetype to)
{
    // A negative or too large `to` means the end of the document; the indexing below relies on
    // this bound.
    if (to < 0 || to > html.size())
        to = html.size();
    QList<Tag> tags;
    qsizetype at = from;
    while (at < to) {
        const qsizetype open = html.indexOf(u'<', at);
        if (open < 0 || open >= to)
            break;
        if (QStringView(html).mid(open, 4) == u"<!--") {
            const qsizetype close = html.indexOf(QLatin1String("-->"), open + 4);
            at = close < 0 ? to : close + 3;
            continue;
        }
        // The character after the name must not continue it, so a search for "a" passes over
        // "<abbr". End tags fail to match because '/' follows their '<'.
        const qsizetype name_end = open + 1 + name.size();
        const bool matches =
            name_end <= to &&
            QStringView(html).mid(open + 1, name.size()).compare(name, Qt::CaseInsensitive) == 0 &&
            (name_end == to || !is_name_char(html[name_end]));
        if (!matches) {
            at = open + 1;
            continue;
        }
        Tag tag;
        tag.name = name.toString().toLower();
        tag.begin = open;
        tag.end = read_attributes(html, name_end, to, tag.attributes);
        // Going on after the whole tag keeps a '<' inside its quoted values from being taken for
        // another tag.
        at = tag.end;
        tags.append(std::move(tag));
    }
    return tags;
}

qsizetype find_end_tag(const QString& html, QStringView name, qsizetype from)
{
    const QString end_tag = QStringLiteral("</") + name.toString();
    const qsizetype at = html.indexOf(end_tag, from, Qt::CaseInsensitive);
    return at < 0 ? html.size() : at;
}

QString text_between(const QString& html, qsizetype from, qsizetype to)
{
    QString text;
    bool in_tag = false;
    // Each tag leaves a space, so "one<br>two" reads "one two"; a '>' outside a tag is ordinary
    // text.
    for (qsizetype i = from; i < to && i < html.size(); ++i) {
        const QChar c = html[i];
        if (c == u'<')
            in_tag = true;
        else if (c == u'>' && in_tag) {
            in_tag = false;
            text += u' ';
        } else if (!in_tag)
            text += c;
    }
    // Entities are decoded after the tags are gone, otherwise the text "&lt;b&gt;" would be
    // dropped as a tag.
    return unescape_entities(text).simplified();
}

QString title(const QString& html)
{
    const QList<Tag> titles = find_tags(html, u"title");
    if (titles.isEmpty())
        return {};
    // Only the first title counts; without an end tag its text runs to the end of the document.
    const qsizetype from = titles.front().end;
    return text_between(html, from, find_end_tag(html, u"title", from));
}

QString one_line_text(const QString& text, qsizetype max_length)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        // Line breaks and tabs fall in these categories but are also spaces, so they become a
        // space and keep words apart; a zero-width space simply vanishes.
        const bool invisible =
            category == QChar::Other_Control || category == QChar::Other_Format ||
            category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
        if (!invisible)
            kept += c;
        else if (c.isSpace())
            kept += u' ';
    }
    kept = kept.simplified();
    if (kept.size() <= max_length)
        return kept;
    // Three places are kept for the dots: with a limit of 10, seven characters stay. A cut between
    // the halves of a surrogate pair drops the first half too.
    qsizetype keep = std::max<qsizetype>(0, max_length - 3);
    if (keep > 0 && kept[keep - 1].isHighSurrogate())
        --keep;
    return kept.left(keep).trimmed() + QStringLiteral("...");
}

} // namespace html_scan
