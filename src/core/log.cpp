#include "core/log.h"

#include "core/display_text.h"

#include <algorithm>
#include <cstdio>

namespace {

bool needs_escape(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || is_bidi_control(c);
}

} // namespace

QString log_escaped(const QString& text)
{
    // Text with nothing to escape is returned as it came, without building a new string.
    const auto first =
        std::find_if(text.cbegin(), text.cend(), [](QChar c) { return needs_escape(c.unicode()); });
    if (first == text.cend())
        return text;
    QString result = text.left(first - text.cbegin());
    for (auto it = first; it != text.cend(); ++it) {
        const char16_t c = it->unicode();
        // "a", a line feed and "b" become "a\x0ab".
        if (!needs_escape(c))
            result += *it;
        else if (c <= 0xff)
            result += QStringLiteral("\\x%1").arg(unsigned(c), 2, 16, QLatin1Char('0'));
        else
            result += QStringLiteral("\\u%1").arg(unsigned(c), 4, 16, QLatin1Char('0'));
    }
    return result;
}

void log_line(const QString& line)
{
    // The newline is added after escaping, or it would be escaped too.
    const QByteArray bytes = log_escaped(line).toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}
