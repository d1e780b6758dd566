#pragma once

#include <QString>

// Writes one plain line to standard output and flushes it, so a parent reading a pipe sees
// every line even when the program ends right after. Control characters in the line are
// written as escapes (see log_escaped), so text from outside can never start a line of its own
// or reach the terminal as a command.
void log_line(const QString& line);

// `text` with every control character (C0, DEL, C1), the Unicode line and paragraph separators
// and the bidirectional controls (embeddings, overrides, isolates and marks) written as \xNN or
// \uNNNN. Applying it again changes nothing.
QString log_escaped(const QString& text);
