/*
 * Turns a complete HTTP body into text in one call, keeping nothing between calls. The header is
 * first split into a media type and a charset. A charset that is present settles the matter alone,
 * through find_charset() and platform::decode_charset(), and a failure there is final. Only
 * without one does the media type choose, and the bytes themselves are examined last.
 */
#include "net/text_decoding.h"

#include "platform/platform.h"

#include <QList>
#include <QStringDecoder>

namespace {

struct ContentType {
    QByteArray mime_type;
    QByteArray charset;
};

ContentType parse_content_type(const QByteArray& header)
{
    ContentType result;
    const QList<QByteArray> parts = header.split(';');
    result.mime_type = parts.value(0).trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(equals + 1).trimmed();
        // The size test keeps a lone quote from counting as both the opening and the closing one;
        // it stays in the value and then matches no charset.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        // A later charset parameter replaces an earlier one, and an empty value leaves the choice
        // to the media type.
        result.charset = value.trimmed();
    }
    return result;
}

// A JSON text starts with two ASCII characters, so the pattern of zero bytes among its first
// four tells the UTF width and byte order even without a byte-order mark.
QStringConverter::Encoding detect_unicode_encoding(const QByteArray& body)
{
    if (std::optional<QStringConverter::Encoding> from_bom =
            QStringConverter::encodingForData(body))
        return *from_bom;
    if (body.size() >= 4) {
        // For example, {" in UTF-16LE is 7B 00 22 00, so only z1 and z3 hold.
        const bool z0 = body[0] == 0, z1 = body[1] == 0, z2 = body[2] == 0, z3 = body[3] == 0;
        if (z0 && z1 && z2 && !z3)
            return QStringConverter::Utf32BE;
        if (!z0 && z1 && z2 && z3)
            return QStringConverter::Utf32LE;
        if (z0 && !z1 && z2 && !z3)
            return QStringConverter::Utf16BE;
        if (!z0 && z1 && !z2 && z3)
            return QStringConverter::Utf16LE;
    } else if (body.size() >= 2) {
        // Too short for the pattern of four: the single digit 7 in UTF-16LE is 37 00.
        if (body[0] == 0 && body[1] != 0)
            return QStringConverter::Utf16BE;
        if (body[0] != 0 && body[1] == 0)
            return QStringConverter::Utf16LE;
    }
    return QStringConverter::Utf8;
}

bool is_json_type(const QByteArray& mime_type)
{
    return mime_type == "application/json" || mime_type.endsWith("+json");
}

} // namespace

std::optional<QString> decode_body_text(const QByteArray& body, const QByteArray& content_type)
{
    const ContentType type = parse_content_type(content_type);
    if (!type.charset.isEmpty()) {
        const std::optional<Charset> charset = find_charset(type.charset);
        if (!charset)
            return std::nullopt;
        return platform::decode_charset(body, *charset);
    }
    if (is_json_type(type.mime_type))
        return QString::fromUtf8(body);
    if (type.mime_type.startsWith("text/"))
        return QString::fromLatin1(body);
    // Stateless treats the body as complete, so a sequence cut off at its end is an error instead
    // of being held for a next call.
    QStringDecoder decoder(detect_unicode_encoding(body), QStringConverter::Flag::Stateless);
    return QString(decoder(body));
}
