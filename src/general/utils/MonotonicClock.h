#pragma once
// Milliseconds of a steady clock since its first use in the process: for rate limits and
// time-outs, which must not jump with the wall clock.

#include <QElapsedTimer>

#include <cstdint>

inline int64_t monotonicMs()
{
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}
