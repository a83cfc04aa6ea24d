#pragma once
// Milliseconds on a monotonic clock since its first reading: the default clock of the classroom's
// rate limits and bounds (tests give theirs).

#include <QElapsedTimer>

#include <cstdint>

inline int64_t learnMonotonicMs()
{
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}
