#pragma once
// The longest time the main thread went without running its event loop, measured with a short
// timer: a call that blocks the thread (a connect waiting on the network, a join of a thread that
// does) shows as a gap as long as the block.
//
//   testsupport::MainThreadGaps gaps;   // measures from here on
//   ... drive the program, waitUntil(...) ...
//   EXPECT_LT(gaps.longestMs(), testsupport::scaledMs(1000));

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace testsupport {

class MainThreadGaps
{
public:
    MainThreadGaps()
    {
        m_clock.start();
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
    }
    // Counts the time since the last tick too, so a block that has just ended is not missed.
    qint64 longestMs()
    {
        tick();
        return m_longest;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

} // namespace testsupport
