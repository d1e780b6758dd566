#pragma once

#include <QString>

// The full name of a packaged resource file. The resources are compiled into the program, so
// the resource directory is Qt's resource root and the name always resolves.
QString resource_path(const QString& relative_name);
