#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Decodes an HTTP body by the charset its Content-Type declares. Without one, a JSON type is
// UTF-8, a text type ISO-8859-1, and anything else is recognised as UTF-8, UTF-16 or UTF-32
// from its first bytes. A declared charset outside the launcher's table
// (platform/charset_table.h), or one this system cannot decode, gives no text.
std::optional<QString> decode_body_text(const QByteArray& body, const QByteArray& content_type);
