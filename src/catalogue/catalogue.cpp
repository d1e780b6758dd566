#include "catalogue/catalogue.h"

#include "catalogue/file_name_rules.h"
#include "core/launcher_error.h"
#include "core/log.h"
#include "net/text_decoding.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// decode_entry dereferences each of these without a test, so a name removed here needs a fallback
// there.
const char* const REQUIRED_TEXT_MEMBERS[] = {"title", "description", "icon", "install_dir_name",
                                             "executable_name"};

QString to_qstring(const std::string& text)
{
    // Passing the size keeps the text after an embedded NUL, which a JSON string can hold as an
    // escape.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Catalogue text goes into notes quoted and escaped as every log line is, so that a note
// reads the same before and after it is written.
QString quoted(const QString& text)
{
    return QLatin1Char('"') + log_escaped(text) + QLatin1Char('"');
}

// True when arrays and objects nest deeper than `limit` anywhere in the JSON text. The
// library's parser keeps its own stack, but turning a value into text recurses once per level,
// so depth is refused before parsing. Brackets inside strings do not count. In a text that is
// not JSON the count can be off after the first error, but the parser then fails at that error
// and keeps no value at all.
bool nests_deeper_than(const QByteArray& json, int limit)
{
    // Counts the brackets open at this point: [{"a":[1]}] reaches 3, so a limit of 3 accepts it
    // and a limit of 2 refuses it.
    int depth = 0;
    bool in_string = false;
    // Set by a backslash and cleared by the very next character, so an escaped quote does not end
    // the string, while a quote after two backslashes does.
    bool escaped = false;
    // Going byte by byte works because a multi-byte UTF-8 character contains no byte equal to a
    // quote, backslash or bracket.
    for (const char c : json) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// The values that a Python-style truth test counts as empty.
bool is_empty_document(const Json& document)
{
    switch (document.type()) {
    case Json::value_t::null:
        return true;
    case Json::value_t::boolean:
        return !document.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return document.get<double>() == 0.0;
    case Json::value_t::string:
        return document.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
        return document.empty();
    default:
        return false;
    }
}

const Json* member(const Json& object, const char* name)
{
    const auto found = object.find(name);
    // The pointer refers into the parsed document, so it is usable only while that document exists
    // unchanged.
    return found == object.end() ? nullptr : &*found;
}

std::optional<QString> optional_text(const Json& object, const char* name)
{
    const Json* value = member(object, name);
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    return to_qstring(value->get_ref<const std::string&>());
}

std::optional<QString> version_text(const Json& object)
{
    const Json* value = member(object, "latest_version");
    if (value == nullptr || value->is_null())
        return std::nullopt;
    if (value->is_string())
        return to_qstring(value->get_ref<const std::string&>());
    // A number comes out as parsed, not as typed: 2.10 gives "2.1".
    return to_qstring(value->dump());
}

std::vector<QString> download_urls(const Json& object)
{
    std::vector<QString> urls;
    const Json* links = member(object, "download_links");
    if (links == nullptr || !links->is_array())
        return urls;
    // An object without a text "url" still adds an empty text, while other elements add nothing:
    // [{"url":"a"}, 5, {}] gives "a" and "".
    for (const Json& link : *links) {
        if (link.is_object())
            urls.push_back(optional_text(link, "url").value_or(QString()));
    }
    return urls;
}

std::optional<QString> sha256_text(const Json& object)
{
    const Json* value = member(object, "sha256");
    // A null member counts as present and gives the empty text, whereas version_text treats null
    // as none.
    if (value == nullptr)
        return std::nullopt;
    return value->is_string() ? to_qstring(value->get_ref<const std::string&>()) : QString();
}

// The reason an element cannot be an entry at all, or an empty text when it can.
QString skip_reason(const Json& element)
{
    if (!element.is_object())
        return QStringLiteral("it is not an object.");
    // Only the first failing member, in list order, is named.
    for (const char* name : REQUIRED_TEXT_MEMBERS) {
        const Json* value = member(element, name);
        if (value == nullptr || !value->is_string())
            return QStringLiteral("it has no text member \"%1\".").arg(QLatin1String(name));
    }
    return {};
}

AppInfo decode_entry(const Json& element, const CatalogueRules& rules, const QString& base_icon_url)
{
    AppInfo entry;
    entry.id = optional_text(element, "id");
    entry.title = rules.shown_title(*optional_text(element, "title"));
    entry.description = rules.shown_description(*optional_text(element, "description"));
    entry.icon = base_icon_url + *optional_text(element, "icon");
    entry.latest_version = version_text(element);
    entry.install_dir_name = *optional_text(element, "install_dir_name");
    entry.executable_name = *optional_text(element, "executable_name");
    entry.download_urls = download_urls(element);
    entry.sha256 = sha256_text(element);
    return entry;
}

// Expects at least one bad name, which the caller has established with has_valid_names; with two,
// the reasons are joined by "and" and the verb turns plural.
QString invalid_names_note(qsizetype index, const AppInfo& entry, const CatalogueRules& rules)
{
    // A name is shown no longer than a title.
    const auto shown_name = [&](const QString& name) {
        return quoted(cut_for_display(name, rules.max_title_length));
    };
    QStringList problems;
    if (!is_plain_file_name_part(entry.install_dir_name))
        problems
            << QStringLiteral("its install_dir_name %1").arg(shown_name(entry.install_dir_name));
    if (!is_plain_file_name_part(entry.executable_name))
        problems << QStringLiteral("its executable_name %1").arg(shown_name(entry.executable_name));
    const QString verb = problems.size() == 1 ? QStringLiteral("is not a plain file name")
                                              : QStringLiteral("are not plain file names");
    // The three texts go into a single arg call, so a title that itself contains "%3" is not taken
    // for a placeholder and filled in by a later step.
    return QStringLiteral("Catalogue entry %1 (%2) is shown as Not Installed: %3 %4.")
        .arg(index)
        .arg(quoted(entry.title), problems.join(QStringLiteral(" and ")), verb);
}

} // namespace

Catalogue decode_catalogue(const QByteArray& body, const QByteArray& content_type,
                           const CatalogueRules& rules, const QString& base_icon_url)
{
    const std::optional<QString> text = decode_body_text(body, content_type);
    if (!text)
        throw LauncherError(QStringLiteral("The catalogue is in a character set that is unknown."));

    const QByteArray utf8 = text->toUtf8();
    if (nests_deeper_than(utf8, rules.max_nesting))
        throw LauncherError(QStringLiteral("The catalogue nests arrays or objects deeper than %1 "
                                           "levels.")
                                .arg(rules.max_nesting));
    Json document;
    try {
        document = Json::parse(utf8.constData(), utf8.constData() + utf8.size());
    } catch (const Json::exception& error) {
        throw LauncherError(QStringLiteral("The catalogue is not valid JSON: %1")
                                .arg(QString::fromUtf8(error.what())));
    }

    Catalogue catalogue;
    if (is_empty_document(document))
        return catalogue;
    if (!document.is_array())
        throw LauncherError(QStringLiteral("The catalogue is not a list of applications."));

    qsizetype index = 0;
    for (const Json& element : document) {
        if (index == rules.max_entries) {
            catalogue.notes << QStringLiteral(
                                   "Only the first %1 catalogue entries are shown; %2 more were "
                                   "left out.")
                                   .arg(rules.max_entries)
                                   .arg(qsizetype(document.size()) - index);
            break;
        }
        if (const QString reason = skip_reason(element); !reason.isEmpty()) {
            catalogue.notes
                << QStringLiteral("Skipping catalogue entry %1: %2").arg(index).arg(reason);
        } else {
            AppInfo entry = decode_entry(element, rules, base_icon_url);
            if (!entry.has_valid_names())
                catalogue.notes << invalid_names_note(index, entry, rules);
            catalogue.entries.push_back(std::move(entry));
        }
        ++index;
    }
    return catalogue;
}
