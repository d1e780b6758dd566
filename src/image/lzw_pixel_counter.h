#pragma once

#include <QtGlobal>

#include <array>

// Counts the pixels that the LZW codes of one GIF frame spell out, code by code as a GIF
// decoder expands them, without expanding them: each table entry keeps the length of its run
// instead of its pixels. A decoder's work grows with that count, not with the frame's size: a
// few bytes of codes can spell runs of thousands of pixels each, and the codes may go on long
// after the frame is full.
class LzwPixelCounter {
public:
    explicit LzwPixelCounter(int min_code_size);

    void add(quint8 byte);
    // The end code came; later bytes are not read.
    bool ended() const { return end_seen; }
    qint64 pixels() const { return pixel_count; }

private:
    static constexpr int MAX_CODES = 4096; // 12-bit codes
    // Decoders give up on a longer run: more than a full table's chain cannot be valid.
    static constexpr qint64 MAX_RUN = qint64(2) * MAX_CODES;

    void take(int code);
    void reset_table();
    qint64 run_of(int code) const;

    int clear_code;
    int first_code_size;
    int code_size = 0;
    int next_code = 0;
    int grow_at = 0; // the code size grows when next_code reaches it
    int previous = 0;
    bool after_clear = true;
    bool end_seen = false;
    quint32 bits = 0;
    int bit_count = 0;
    qint64 pixel_count = 0;
    std::array<qint64, MAX_CODES> runs{};
};
