/*
 * Keeps the message twice: as UTF-8 for what(), unconverted for message().
 */
#include "core/launcher_error.h"

LauncherError::LauncherError(const QString& message)
    : std::runtime_error(message.toStdString())
    , text(message)
{
}
