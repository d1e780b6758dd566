#include "platform/platform.h"

#include <QStringDecoder>
#include <QtGlobal>

namespace platform {

QString home_directory()
{
    const QString from_environment = home_directory_from_environment();
    if (!from_environment.isEmpty())
        return from_environment;
    return {};
}

QString program_files_default()
{
    return QStringLiteral("C:/Program Files (x86)");
}

std::optional<QString> decode_local_text(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringConverter::System);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString make_owner_executable(const QString&)
{
    return {};
}

} // namespace platform
