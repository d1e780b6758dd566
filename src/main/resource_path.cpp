/*
 * Puts Qt's resource root before a name: "a.png" gives ":/a.png".
 */
#include "main/resource_path.h"

QString resource_path(const QString& relative_name)
{
    return QStringLiteral(":/") + relative_name;
}
