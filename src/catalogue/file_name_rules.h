#pragma once

#include <QString>

// True when text names one plain file or folder inside another folder on every system the
// launcher runs on: not empty, no separator or drive colon, not "." or "..", and not a
// reserved Windows device name (CON, NUL, COM1, LPT1, ...) with or without an extension.
// Names that Windows would silently change or refuse are rejected as well: a trailing dot or
// space, control characters and the characters < > " | ? *.
bool is_plain_file_name_part(const QString& text);
