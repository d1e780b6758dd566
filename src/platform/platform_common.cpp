#include "platform/platform.h"

#include <QDir>

namespace platform {

QString home_directory_from_environment()
{
    const QString profile = qEnvironmentVariable("USERPROFILE");
    if (!profile.isEmpty())
        return profile;
    return qEnvironmentVariable("HOMEDRIVE") + qEnvironmentVariable("HOMEPATH");
}

QString native_path(const QString& path)
{
    if (path.isEmpty())
        return path;
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

} // namespace platform
