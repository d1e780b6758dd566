#pragma once

#include <QString>

// Text from outside that a log line or a message box quotes (an address, a reason that holds
// one) keeps at most this many characters.
inline constexpr int MAX_QUOTED_DETAIL_LENGTH = 2000;

// `text` when it has at most `limit` characters (UTF-16 units); otherwise its first
// `limit` - 1 characters followed by "…", never splitting a surrogate pair.
QString cut_for_display(const QString& text, int limit);

// Text from outside as a log line or a message box quotes it: its control characters and
// bidirectional controls written as escapes (log_escaped), so that it can neither start a line
// of its own nor reorder the text around it, and cut to MAX_QUOTED_DETAIL_LENGTH.
QString quoted_detail(const QString& text);
