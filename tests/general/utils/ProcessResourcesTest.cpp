// The tests' class-after-class tally (support/ProcessResources.h), against what the process's
// libraries keep for themselves.
#include "support/ProcessResources.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kBusyThreads = 8;

// Qt's global pool keeps the threads its busiest moment needed for as long as something uses it
// now and then (a view painting frames scales each one over the pool), each thread with its event
// dispatcher's descriptor. A loaded machine makes such a moment in the middle of a day of classes:
// those threads are Qt's, no class's leftovers.
TEST(ResourceTally, ThreadsThatQtsPoolKeepsAreNoClasssLeftovers)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    const int maxThreads = pool->maxThreadCount();
    pool->setMaxThreadCount(std::max(maxThreads, kBusyThreads));
    QSemaphore started, go, finished;
    // `threads` tasks at once: each holds its thread until all have started.
    const auto busyMoment = [&](int threads) {
        for (int i = 0; i < threads; ++i)
            pool->start([&] {
                started.release();
                go.acquire();
                finished.release();
            });
        started.acquire(threads);
        go.release(threads);
        finished.acquire(threads);
    };
    // As a painting view does: a small task now and then, each taken by the thread idle longest.
    QTimer painting;
    painting.setInterval(50);
    QObject::connect(&painting, &QTimer::timeout, pool, [pool] { pool->start([] {}); });
    painting.start();

    testsupport::ResourceTally tally;
    for (int lesson = 1; lesson <= 3; ++lesson) {
        SCOPED_TRACE(lesson);
        busyMoment(lesson == 3 ? kBusyThreads : 1);
        EXPECT_TRUE(tally.classEnded()) << tally.table().toStdString();
    }
    painting.stop();
    pool->waitForDone();
    pool->setMaxThreadCount(maxThreads);
}

} // namespace
