#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>

// Just enough HTML reading to look at pages a web service sends instead of a file: tags and
// their attributes, the title, element text. Not a parser: no tree, no scripts, no repair.
namespace html_scan {

struct Tag {
    QString name;                      // lower case
    QMap<QString, QString> attributes; // names in lower case, values with entities unescaped
    qsizetype begin = 0;               // index of '<'
    qsizetype end = 0;                 // index just after '>'
};

// Replaces character references (&amp; &#39; &#x27; and a few common names) by their text.
QString unescape_entities(QStringView text);

// Every start tag called `name` in html[from, to), in order; comments are skipped.
QList<Tag> find_tags(const QString& html, QStringView name, qsizetype from = 0, qsizetype to = -1);

// Index of the end tag `</name` at or after `from`, or html.size() when there is none.
qsizetype find_end_tag(const QString& html, QStringView name, qsizetype from);

// The text between the tags in html[from, to), entities unescaped, white space collapsed.
QString text_between(const QString& html, qsizetype from, qsizetype to);

// The document's <title> text, or an empty string.
QString title(const QString& html);

// Text fit for a one-line message: control and formatting characters removed, white space
// collapsed, at most max_length characters (cut ones end in "...").
QString one_line_text(const QString& text, qsizetype max_length);

} // namespace html_scan
