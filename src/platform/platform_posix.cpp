#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QtGlobal>

namespace platform {

QString home_directory()
{
    const QString from_environment = home_directory_from_environment();
    if (!from_environment.isEmpty())
        return from_environment;
    return QDir::homePath();
}

QString program_files_default()
{
    return QStringLiteral("/opt");
}

std::optional<QString> decode_local_text(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString make_owner_executable(const QString& path)
{
    QFile file(path);
    if (!file.setPermissions(file.permissions() | QFileDevice::ExeOwner))
        return file.errorString();
    return {};
}

} // namespace platform
