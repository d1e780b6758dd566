#pragma once

#include <QString>

// Writes one plain line to standard output and flushes it, so a parent reading a pipe sees
// every line even when the program ends right after.
void log_line(const QString& line);
