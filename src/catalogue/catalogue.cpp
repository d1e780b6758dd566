#include "catalogue/catalogue.h"

#include "catalogue/file_name_rules.h"
#include "core/launcher_error.h"
#include "net/text_decoding.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

const char* const required_text_members[] = {"title", "description", "icon", "install_dir_name",
                                             "executable_name"};

QString to_qstring(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Catalogue text goes into log lines quoted, with control characters written as escapes, so
// that a name can never forge a line of its own.
QString quoted(const QString& text)
{
    QString result = QStringLiteral("\"");
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            result += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            result += c;
    }
    return result + QLatin1Char('"');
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
    return to_qstring(value->dump());
}

std::vector<QString> download_urls(const Json& object)
{
    std::vector<QString> urls;
    const Json* links = member(object, "download_links");
    if (links == nullptr || !links->is_array())
        return urls;
    for (const Json& link : *links) {
        if (link.is_object())
            urls.push_back(optional_text(link, "url").value_or(QString()));
    }
    return urls;
}

std::optional<QString> sha256_text(const Json& object)
{
    const Json* value = member(object, "sha256");
    if (value == nullptr)
        return std::nullopt;
    return value->is_string() ? to_qstring(value->get_ref<const std::string&>()) : QString();
}

// The reason an element cannot be an entry at all, or an empty text when it can.
QString skip_reason(const Json& element)
{
    if (!element.is_object())
        return QStringLiteral("it is not an object.");
    for (const char* name : required_text_members) {
        const Json* value = member(element, name);
        if (value == nullptr || !value->is_string())
            return QStringLiteral("it has no text member \"%1\".").arg(QLatin1String(name));
    }
    return {};
}

AppInfo decode_entry(const Json& element)
{
    AppInfo entry;
    entry.id = optional_text(element, "id");
    entry.title = *optional_text(element, "title");
    entry.description = *optional_text(element, "description");
    entry.icon = *optional_text(element, "icon");
    entry.latest_version = version_text(element);
    entry.install_dir_name = *optional_text(element, "install_dir_name");
    entry.executable_name = *optional_text(element, "executable_name");
    entry.download_urls = download_urls(element);
    entry.sha256 = sha256_text(element);
    return entry;
}

QString invalid_names_note(qsizetype index, const AppInfo& entry)
{
    QStringList problems;
    if (!is_plain_file_name_part(entry.install_dir_name))
        problems << QStringLiteral("its install_dir_name %1").arg(quoted(entry.install_dir_name));
    if (!is_plain_file_name_part(entry.executable_name))
        problems << QStringLiteral("its executable_name %1").arg(quoted(entry.executable_name));
    const QString verb = problems.size() == 1 ? QStringLiteral("is not a plain file name")
                                              : QStringLiteral("are not plain file names");
    return QStringLiteral("Catalogue entry %1 (%2) is shown as Not Installed: %3 %4.")
        .arg(index)
        .arg(quoted(entry.title), problems.join(QStringLiteral(" and ")), verb);
}

} // namespace

Catalogue decode_catalogue(const QByteArray& body, const QByteArray& content_type)
{
    const std::optional<QString> text = decode_body_text(body, content_type);
    if (!text)
        throw LauncherError(QStringLiteral("The catalogue is in a character set that is unknown."));

    const QByteArray utf8 = text->toUtf8();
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
        if (const QString reason = skip_reason(element); !reason.isEmpty()) {
            catalogue.notes
                << QStringLiteral("Skipping catalogue entry %1: %2").arg(index).arg(reason);
        } else {
            AppInfo entry = decode_entry(element);
            if (!entry.has_valid_names())
                catalogue.notes << invalid_names_note(index, entry);
            catalogue.entries.push_back(std::move(entry));
        }
        ++index;
    }
    return catalogue;
}
