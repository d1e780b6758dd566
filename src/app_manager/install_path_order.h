#pragma once

#include <QString>
#include <QStringList>

// The order in which install roots are searched. A path is split into components, the first
// being the drive together with the root ("c:/", "//server/share/" or "/"), and each component
// is taken in lower case; paths compare component by component, a leading part first.
QStringList install_path_components(const QString& path);

// <0, 0 or >0. Zero means the two paths name the same folder ignoring letter case.
int compare_install_paths(const QString& left, const QString& right);
