#pragma once
// The longest time the main thread went without running its event loop, measured with a short
// timer: a call that blocks the thread (a connect waiting on the network, a join of a thread that
// does) shows as a gap as long as the block. While a gap lasts, a watching thread samples the main
// thread's stack, so that a gap seen once on a loaded machine says where the thread was.
//
//   testsupport::MainThreadGaps gaps;   // measures from here on
//   ... drive the program, waitUntil(...) ...
//   EXPECT_LT(gaps.longestMs(), testsupport::scaledMs(1000)) << gaps.longestWhere().toStdString();

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

namespace testsupport {

class MainThreadGaps
{
public:
    // On the main thread.
    MainThreadGaps();
    ~MainThreadGaps();
    MainThreadGaps(const MainThreadGaps &) = delete;
    MainThreadGaps &operator=(const MainThreadGaps &) = delete;

    // Counts the time since the last tick too, so a block that has just ended is not missed.
    qint64 longestMs();
    // The main thread's stacks sampled during the longest gap (from kSampleAfterMs into a gap on,
    // every kSampleEveryMs), innermost call first; empty when no gap lasted that long. Ends the
    // measure: naming the frames blocks the main thread.
    QString longestWhere();

    static constexpr int kSampleAfterMs = 400;
    static constexpr int kSampleEveryMs = 200;

private:
    struct Sample
    {
        qint64 gapStartMs;
        qint64 atMs;
        std::vector<void *> frames;
    };

    void tick();
    void watch();
    void stopWatching();

    QElapsedTimer m_clock;
    QTimer m_timer;
    const pthread_t m_mainThread;
    std::atomic<qint64> m_last{0};
    qint64 m_longest = 0;
    bool m_ended = false;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::vector<Sample> m_current;      // of the gap under way
    std::vector<Sample> m_longestWhere; // of the longest gap so far
    std::thread m_watcher;
};

} // namespace testsupport
