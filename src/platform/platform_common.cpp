/*
 * Holds the platform functions whose code is the same on every system, leaving the legacy
 * character sets to decode_code_page().
 */
#include "platform/platform.h"

#include <QDir>
#include <QStringDecoder>

namespace platform {

QString home_directory_from_environment()
{
    const QString profile = qEnvironmentVariable("USERPROFILE");
    if (!profile.isEmpty())
        return profile;
    // An unset variable reads as an empty string, so with neither set the result is empty.
    return qEnvironmentVariable("HOMEDRIVE") + qEnvironmentVariable("HOMEPATH");
}

std::optional<QString> decode_charset(const QByteArray& bytes, const Charset& charset)
{
    if (charset.unicode) {
        QStringDecoder decoder(*charset.unicode, QStringConverter::Flag::Stateless);
        return QString(decoder(bytes));
    }
    return decode_code_page(bytes, charset);
}

QString native_path(const QString& path)
{
    if (path.isEmpty())
        return path;
    // Cleaning comes first: "a//b/" becomes "a/b", then "a\b" on Windows.
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

} // namespace platform
