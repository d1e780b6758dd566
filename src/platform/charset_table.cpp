/*
 * Resolves a declared character set name to the data needed to decode it, by scanning a constant
 * table from the top. A row whose Unicode encoding is set is decoded by Qt itself in
 * platform::decode_charset(); a row that leaves it empty goes on to decode_code_page() with its
 * code page and converter name. The table is only read, so lookups need no set-up and share no
 * changing state.
 */
#include "platform/charset_table.h"

#include <array>

namespace {

// One row of the table. The aliases need not repeat the IANA name, which find_charset() compares
// separately. The converter name is not searched: "windows-31j" is found because it is listed as
// an alias too. A row with more than eight aliases does not compile.
struct Entry {
    // Its text pointers refer to string literals, so the copy that find_charset() returns stays
    // valid for the whole run.
    Charset charset;
    // Aliases, in lower case as names are compared; the places left over stay nullptr.
    std::array<const char*, 8> aliases;
};

using E = QStringConverter::Encoding;

// Where Windows' code page is a superset of the IANA set (GBK for GB2312, the Windows forms of
// Shift_JIS, Big5 and EUC-KR), the other systems use that superset too, so that the same bytes
// give the same text. Sets that Windows has no code page for (ISO-8859-10, -11, -14, -16) are
// left out rather than decoded on one system only.
const Entry TABLE[] = {
    {{"UTF-8", 65001, "UTF-8", E::Utf8}, {"utf8", "unicode-1-1-utf-8"}},
    {{"UTF-16", 1200, "UTF-16", E::Utf16}, {}},
    {{"UTF-16LE", 1200, "UTF-16LE", E::Utf16LE}, {}},
    {{"UTF-16BE", 1201, "UTF-16BE", E::Utf16BE}, {}},
    {{"UTF-32", 12000, "UTF-32", E::Utf32}, {}},
    {{"UTF-32LE", 12000, "UTF-32LE", E::Utf32LE}, {}},
    {{"UTF-32BE", 12001, "UTF-32BE", E::Utf32BE}, {}},
    {{"US-ASCII", 20127, "US-ASCII", {}},
     {"ascii", "us", "iso-ir-6", "ansi_x3.4-1968", "iso646-us", "csascii", "cp367"}},
    {{"windows-1250", 1250, "windows-1250", {}}, {"cp1250", "x-cp1250"}},
    {{"windows-1251", 1251, "windows-1251", {}}, {"cp1251", "x-cp1251"}},
    {{"windows-1252", 1252, "windows-1252", {}}, {"cp1252", "x-cp1252"}},
    {{"windows-1253", 1253, "windows-1253", {}}, {"cp1253", "x-cp1253"}},
    {{"windows-1254", 1254, "windows-1254", {}}, {"cp1254", "x-cp1254"}},
    {{"windows-1255", 1255, "windows-1255", {}}, {"cp1255", "x-cp1255"}},
    {{"windows-1256", 1256, "windows-1256", {}}, {"cp1256", "x-cp1256"}},
    {{"windows-1257", 1257, "windows-1257", {}}, {"cp1257", "x-cp1257"}},
    {{"windows-1258", 1258, "windows-1258", {}}, {"cp1258", "x-cp1258"}},
    {{"windows-874", 874, "windows-874", {}}, {"cp874", "x-cp874"}},
    {{"ISO-8859-1", 28591, "ISO-8859-1", {}},
     {"iso_8859-1", "iso8859-1", "latin1", "l1", "iso-ir-100", "cp819", "ibm819"}},
    {{"ISO-8859-2", 28592, "ISO-8859-2", {}},
     {"iso_8859-2", "iso8859-2", "latin2", "l2", "iso-ir-101", "csisolatin2"}},
    {{"ISO-8859-3", 28593, "ISO-8859-3", {}},
     {"iso_8859-3", "iso8859-3", "latin3", "l3", "iso-ir-109", "csisolatin3"}},
    {{"ISO-8859-4", 28594, "ISO-8859-4", {}},
     {"iso_8859-4", "iso8859-4", "latin4", "l4", "iso-ir-110", "csisolatin4"}},
    {{"ISO-8859-5", 28595, "ISO-8859-5", {}},
     {"iso_8859-5", "iso8859-5", "cyrillic", "iso-ir-144", "csisolatincyrillic"}},
    {{"ISO-8859-6", 28596, "ISO-8859-6", {}},
     {"iso_8859-6", "iso8859-6", "arabic", "iso-ir-127", "csisolatinarabic"}},
    {{"ISO-8859-7", 28597, "ISO-8859-7", {}},
     {"iso_8859-7", "iso8859-7", "greek", "greek8", "iso-ir-126", "csisolatingreek"}},
    {{"ISO-8859-8", 28598, "ISO-8859-8", {}},
     {"iso_8859-8", "iso8859-8", "hebrew", "iso-ir-138", "csisolatinhebrew"}},
    {{"ISO-8859-9", 28599, "ISO-8859-9", {}},
     {"iso_8859-9", "iso8859-9", "latin5", "l5", "iso-ir-148", "csisolatin5"}},
    {{"ISO-8859-13", 28603, "ISO-8859-13", {}}, {"iso_8859-13", "iso8859-13", "latin7"}},
    {{"ISO-8859-15", 28605, "ISO-8859-15", {}},
     {"iso_8859-15", "iso8859-15", "latin-9", "latin9", "l9"}},
    {{"KOI8-R", 20866, "KOI8-R", {}}, {"koi8", "cskoi8r"}},
    {{"KOI8-U", 21866, "KOI8-U", {}}, {"koi8-ru"}},
    {{"IBM437", 437, "IBM437", {}}, {"cp437", "437", "cspc8codepage437"}},
    {{"IBM850", 850, "IBM850", {}}, {"cp850", "850", "cspc850multilingual"}},
    {{"IBM866", 866, "IBM866", {}}, {"cp866", "866", "csibm866"}},
    {{"macintosh", 10000, "macintosh", {}}, {"mac", "csmacintosh", "x-mac-roman"}},
    {{"Shift_JIS", 932, "windows-31j", {}},
     {"shift-jis", "sjis", "ms_kanji", "csshiftjis", "windows-31j", "cp932", "x-sjis"}},
    {{"EUC-JP", 20932, "EUC-JP", {}}, {"cseucpkdfmtjapanese", "x-euc-jp"}},
    {{"GBK", 936, "GBK", {}},
     {"gb2312", "csgb2312", "euc-cn", "cp936", "ms936", "windows-936", "x-gbk"}},
    {{"GB18030", 54936, "GB18030", {}}, {}},
    {{"Big5", 950, "windows-950", {}}, {"csbig5", "cn-big5", "x-x-big5", "cp950"}},
    {{"EUC-KR", 949, "windows-949", {}},
     {"cseuckr", "ks_c_5601-1987", "korean", "windows-949", "cp949", "x-euc-kr"}},
};

} // namespace

// Only whole names match, and the first matching row wins, so a name entered in two rows would
// resolve to the upper one. For example, " Latin1 " becomes "latin1", equals no IANA name, and is
// then found among the aliases of ISO-8859-1, which gives code page 28591.
std::optional<Charset> find_charset(const QByteArray& name)
{
    // Only the requested name is lowered for the alias comparison, so an alias written with a
    // capital letter in the table would never match.
    const QByteArray wanted = name.trimmed().toLower();
    if (wanted.isEmpty())
        return std::nullopt;
    for (const Entry& entry : TABLE) {
        // The table keeps the usual spelling of the IANA names, so they are lowered here: "KOI8-R"
        // meets a wanted "koi8-r".
        if (QByteArray(entry.charset.name).toLower() == wanted)
            return entry.charset;
        for (const char* alias : entry.aliases) {
            // Unused places are skipped by the null test; the comparison is QByteArray's own, of
            // the characters and not of the pointers.
            if (alias && wanted == alias)
                return entry.charset;
        }
    }
    // A name such as "iso-8859-10" ends here, and decode_body_text() then gives no text instead of
    // falling back to the media type.
    return std::nullopt;
}
