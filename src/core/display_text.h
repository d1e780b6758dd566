#pragma once

#include <QString>

// Text from outside that a log line or a message box quotes (an address, a reason that holds
// one) keeps at most this many characters.
inline constexpr int MAX_QUOTED_DETAIL_LENGTH = 2000;

// `text` when it has at most `limit` characters (UTF-16 units); otherwise its first
// `limit` - 1 characters followed by "…", never splitting a surrogate pair.
QString cut_for_display(const QString& text, int limit);

// The bidirectional controls (embeddings, overrides, isolates and marks): in quoted text they
// would reorder what is shown of the text around them.
bool is_bidi_control(char16_t c);

// Text from outside as a message box or a log line quotes it: its bidirectional controls
// written as \uNNNN, and cut to MAX_QUOTED_DETAIL_LENGTH. Log lines escape the other control
// characters as they are written (log_line).
QString quoted_detail(const QString& text);
