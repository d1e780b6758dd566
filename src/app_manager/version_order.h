#pragma once

#include <QString>

// Natural order of version texts: runs of digits compare by numeric value (leading zeros
// ignored), other runs by character code, a digit run against another run by their first
// characters; with all pairs equal, fewer runs is lower. Returns <0, 0 or >0.
int compare_versions(const QString& left, const QString& right);
