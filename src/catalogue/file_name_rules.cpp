#include "catalogue/file_name_rules.h"

#include <QStringView>

namespace {

bool is_forbidden_character(QChar c)
{
    if (c.unicode() < 0x20 || c.unicode() == 0x7f)
        return true;
    switch (c.unicode()) {
    case '/':
    case '\\':
    case ':':
    case '<':
    case '>':
    case '"':
    case '|':
    case '?':
    case '*':
        return true;
    default:
        return false;
    }
}

bool is_device_digit(QChar c)
{
    // Windows also reserves COM and LPT followed by a superscript one, two or three.
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QChar(0x00b9) ||
           c == QChar(0x00b2) || c == QChar(0x00b3);
}

// Windows maps a name to a device when the part before its first dot, with trailing spaces
// dropped, is a device name in any letter case: "nul.txt", "Con .log" and "LPT1.tar.gz" all
// name devices.
bool is_reserved_device_name(const QString& text)
{
    QStringView stem(text);
    const qsizetype dot = stem.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        stem = stem.left(dot);
    while (!stem.isEmpty() && stem.back() == QLatin1Char(' '))
        stem.chop(1);

    static const char* const plain_devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : plain_devices) {
        if (stem.compare(QLatin1String(device), Qt::CaseInsensitive) == 0)
            return true;
    }
    if (stem.size() == 4 && is_device_digit(stem[3])) {
        const QStringView prefix = stem.left(3);
        return prefix.compare(QLatin1String("COM"), Qt::CaseInsensitive) == 0 ||
               prefix.compare(QLatin1String("LPT"), Qt::CaseInsensitive) == 0;
    }
    return false;
}

} // namespace

bool is_plain_file_name_part(const QString& text)
{
    if (text.isEmpty() || text == QLatin1String(".") || text == QLatin1String(".."))
        return false;
    for (QChar c : text) {
        if (is_forbidden_character(c))
            return false;
    }
    if (text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char(' ')))
        return false;
    return !is_reserved_device_name(text);
}
