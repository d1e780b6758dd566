#pragma once

#include <QtGlobal>

#include <chrono>

// What one transfer may cost before it is given up; a zero turns a limit off.
struct TransferLimits {
    // The longest wait for data: for the first byte (connecting included) and between pieces.
    std::chrono::milliseconds data_timeout{0};
    // The whole answer, from the request to its last byte.
    std::chrono::milliseconds deadline{0};
    // Bytes of body kept in memory.
    qint64 max_body_size = 0;
    // The slowest average speed, in bytes a second over speed_window, that is still moving.
    qint64 min_speed = 0;
    std::chrono::milliseconds speed_window{0};
};
