/*
 * Keeps the named mutex open from construction to destruction; a failed creation leaves a null
 * handle, unreported.
 */
#include "platform/running_marker.h"

#include <windows.h>

RunningMarker::RunningMarker(const QString& name)
{
    const std::wstring full_name = QStringLiteral("Local\\%1").arg(name).toStdWString();
    handle = CreateMutexW(nullptr, FALSE, full_name.c_str());
}

RunningMarker::~RunningMarker()
{
    if (handle)
        CloseHandle(handle);
}
