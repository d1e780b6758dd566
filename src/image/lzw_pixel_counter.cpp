#include "image/lzw_pixel_counter.h"

#include <algorithm>

LzwPixelCounter::LzwPixelCounter(int min_code_size)
    : clear_code(1 << min_code_size)
    , first_code_size(min_code_size + 1)
{
    reset_table();
}

void LzwPixelCounter::reset_table()
{
    code_size = first_code_size;
    next_code = clear_code + 2;
    grow_at = 2 * clear_code;
}

void LzwPixelCounter::add(quint8 byte)
{
    if (end_seen)
        return;
    bits |= quint32(byte) << bit_count;
    bit_count += 8;
    while (bit_count >= code_size && !end_seen) {
        const int code = int(bits & ((1u << code_size) - 1));
        bits >>= code_size;
        bit_count -= code_size;
        take(code);
    }
}

// The run a code stands for while the table holds `next_code` entries; a code the table does
// not hold yet counts as the longest run, which only broken data sends.
qint64 LzwPixelCounter::run_of(int code) const
{
    if (code < clear_code + 2)
        return 1;
    return code < next_code ? runs[size_t(code)] : MAX_RUN;
}

void LzwPixelCounter::take(int code)
{
    if (code == clear_code) {
        // A clear code right after another one changes nothing, as in decoders.
        if (!after_clear)
            reset_table();
        after_clear = true;
        return;
    }
    if (code == clear_code + 1) {
        end_seen = true;
        return;
    }
    if (after_clear) {
        after_clear = false;
        previous = code;
        ++pixel_count;
        return;
    }
    // A code one past the table repeats the previous run and its first pixel.
    const qint64 run = code >= next_code ? run_of(previous) + 1 : run_of(code);
    pixel_count += std::min(run, MAX_RUN);
    if (next_code < MAX_CODES) {
        runs[size_t(next_code)] = std::min(run_of(previous) + 1, MAX_RUN);
        ++next_code;
        if (next_code >= grow_at && grow_at < MAX_CODES) {
            grow_at *= 2;
            ++code_size;
        }
    }
    previous = code;
}
