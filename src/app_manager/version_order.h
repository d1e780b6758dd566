#pragma once

#include <QString>

// The order of version texts as package managers order them. A version is parts between dots,
// a missing part counting as 0 (1 = 1.0 = 1.0.0.0). Parts that start with a number compare by
// its value (leading zeros ignored), and a part whose number is followed by more text comes
// before the bare number (1.0-beta < 1.0 < 1.0.1); the texts after equal numbers, and parts
// without a number, compare in natural order: runs of digits by value, other runs by code
// point, a digit run against another run by their first characters, fewer runs lower.
// Returns <0, 0 or >0.
int compare_versions(const QString& left, const QString& right);
