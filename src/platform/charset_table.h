#pragma once

#include <QByteArray>
#include <QStringConverter>

#include <optional>

// The character sets a server may declare, by IANA name and common alias, the same on every
// system: Windows decodes the legacy ones through its code pages, other systems through Qt's
// converters (ICU), and a name outside this table is refused everywhere.
struct Charset {
    const char* name;     // the IANA name
    unsigned code_page;   // Windows' code page
    const char* icu_name; // what Qt's converters know it as elsewhere
    // Set for the Unicode forms, which Qt decodes itself on every system.
    std::optional<QStringConverter::Encoding> unicode;
};

// The entry `name` (an IANA name or alias, in any case, blanks around it ignored) stands for.
std::optional<Charset> find_charset(const QByteArray& name);
