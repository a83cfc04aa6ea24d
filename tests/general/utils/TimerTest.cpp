/*
 * Checks DispatchTimer, the CountdownTimer built on it, and the LearnAsyncUtil helpers that move
 * work between the main thread and the pool. Intervals are given in seconds, while the waits of
 * the helpers here count in milliseconds. Handlers run from an event loop, except for fire(),
 * which calls at once; nothing can therefore happen between two statements unless the test waits.
 * waitUntil serves for events that must come, and runPast for showing that none came.
 */
#include "general/utils/CountdownTimer.h"
#include "general/utils/DispatchTimer.h"
#include "general/utils/LearnAsyncUtil.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <vector>

using testsupport::waitUntil;

namespace {

// The limit for each waitUntil here, far above the intervals under test, so that a slow machine
// delays a test but does not fail it.
constexpr int kGenerous = 10000;

// Runs the event loop until a timer started now with `ms` has fired. Timers whose deadline
// comes earlier have fired by then, so "nothing happened" is checked without guessing times.
// `atDeadline` runs inside that timer's event, before anything due later.
void runPast(int ms, const std::function<void()> &atDeadline = {})
{
    bool done = false;
    QTimer::singleShot(ms, Qt::PreciseTimer, [&done, &atDeadline] {
        if (atDeadline)
            atDeadline();
        done = true;
    });
    // A failed ASSERT in a helper leaves only the helper; the calling test goes on.
    ASSERT_TRUE(waitUntil([&] { return done; }, kGenerous));
}

// Counts calls and notes the thread of the last one. The handler holds a plain pointer to this
// object, so the Counter must be alive whenever the event loop can run the timer. The fields are
// not atomic and suit only timers whose handler runs on the main thread.
struct Counter
{
    int count = 0;
    QThread *thread = nullptr;
    DispatchTimer::Handler handler()
    {
        return [this](DispatchTimer &) {
            ++count;
            thread = QThread::currentThread();
        };
    }
};

} // namespace

TEST(DispatchTimer, NeverStartedNeverCalls)
{
    Counter c;
    auto timer = DispatchTimer::create(0.005, true, c.handler());
    // 60 ms is twelve intervals of 5 ms, so a timer that ran without start() would have been
    // counted.
    runPast(60);
    EXPECT_EQ(c.count, 0);
    EXPECT_FALSE(timer->hasSource());
    // Without a source, invalidating (even twice) and suspending do nothing and create none.
    timer->invalidate();
    timer->invalidate();
    timer->suspend();
    EXPECT_FALSE(timer->hasSource());
}

TEST(DispatchTimer, OneShotCallsOnceOnTheMainThread)
{
    Counter c;
    auto timer = DispatchTimer::create(0.01, false, c.handler());
    timer->start();
    EXPECT_EQ(c.count, 0); // never at once
    ASSERT_TRUE(waitUntil([&] { return c.count == 1; }, kGenerous));
    EXPECT_EQ(c.thread, QCoreApplication::instance()->thread());
    runPast(60);
    EXPECT_EQ(c.count, 1);
    EXPECT_TRUE(timer->hasSource()); // a spent one-shot source stays until replaced
}

TEST(DispatchTimer, RepeatingKeepsCalling)
{
    Counter c;
    auto timer = DispatchTimer::create(0.005, true, c.handler());
    timer->start();
    ASSERT_TRUE(waitUntil([&] { return c.count >= 3; }, kGenerous));
    timer->invalidate();
    // Read after invalidate() with no event loop in between, so any higher count later means a
    // call from a dead timer.
    const int after = c.count;
    runPast(40);
    EXPECT_EQ(c.count, after);
    EXPECT_FALSE(timer->hasSource());
}

TEST(DispatchTimer, SecondStartReplacesTheSchedule)
{
    Counter c;
    auto timer = DispatchTimer::create(0.01, false, c.handler());
    timer->start();
    timer->start();
    // Both starts would be due after 10 ms; a first schedule left in place would make the count 2.
    runPast(80);
    EXPECT_EQ(c.count, 1);
}

TEST(DispatchTimer, SuspendStopsEventsAndStartResumesFresh)
{
    Counter c;
    auto timer = DispatchTimer::create(0.005, true, c.handler());
    timer->start();
    // No events have run since start(), so the count must still be 0 below.
    timer->suspend();
    EXPECT_TRUE(timer->isSuspended());
    runPast(50);
    EXPECT_EQ(c.count, 0);
    timer->suspend();
    // A new interval must not wake a suspended timer; only start() does.
    timer->rescheduleRepeatingWithInterval(0.004); // stays suspended
    runPast(40);
    EXPECT_EQ(c.count, 0);
    EXPECT_TRUE(timer->isSuspended());
    timer->start();
    EXPECT_FALSE(timer->isSuspended());
    ASSERT_TRUE(waitUntil([&] { return c.count >= 2; }, kGenerous));
    timer->suspend();
    timer->invalidate(); // a suspended source is torn down safely
    EXPECT_FALSE(timer->hasSource());
}

TEST(DispatchTimer, FireRunsAtOnceAndRestartsOrEnds)
{
    {
        // For a repeating timer, fire() counts 1 at once and begins a new interval of 200 ms. The
        // count is sampled inside a timer event due at 100 ms, so it is still 1 even when the
        // machine is late, and the next call then makes it 2.
        Counter c;
        auto timer = DispatchTimer::create(0.2, true, c.handler());
        timer->start();
        timer->fire();
        EXPECT_EQ(c.count, 1);
        EXPECT_TRUE(timer->hasSource());
        // Starts at -1, so a sample that was never taken cannot pass for a count.
        int countBefore = -1;
        runPast(100, [&] { countBefore = c.count; }); // well before one interval after the fire
        EXPECT_EQ(countBefore, 1);
        ASSERT_TRUE(waitUntil([&] { return c.count == 2; }, kGenerous));
    }
    {
        // For a one-shot timer, fire() takes the place of the pending call and ends the schedule,
        // so the count stays at 1.
        Counter c;
        auto timer = DispatchTimer::create(0.01, false, c.handler());
        timer->start();
        timer->fire();
        EXPECT_EQ(c.count, 1);
        EXPECT_FALSE(timer->hasSource()); // the pending event is cancelled
        runPast(60);
        EXPECT_EQ(c.count, 1);
    }
}

TEST(DispatchTimer, RescheduleRepeating)
{
    Counter c;
    auto timer = DispatchTimer::create(0.01, false, c.handler());
    // Before start() this only stores the interval; no source appears and nothing is called.
    timer->rescheduleRepeatingWithInterval(0.005);
    EXPECT_FALSE(timer->hasSource());
    EXPECT_DOUBLE_EQ(timer->interval(), 0.005);
    runPast(30);
    EXPECT_EQ(c.count, 0);

    timer->start();
    timer->rescheduleRepeatingWithInterval(0.005); // a running one-shot now repeats
    ASSERT_TRUE(waitUntil([&] { return c.count >= 3; }, kGenerous));
    // Rescheduling makes the running source repeat but leaves the timer's own setting as created.
    // fire() goes by that setting, and so it ends the source instead of starting a new interval.
    EXPECT_FALSE(timer->repeats());
    timer->fire(); // still a one-shot for fire
    EXPECT_FALSE(timer->hasSource());
}

TEST(DispatchTimer, ReplaceHandlerReachesTheRunningSource)
{
    Counter first, second;
    auto timer = DispatchTimer::create(0.005, true, first.handler());
    timer->start();
    ASSERT_TRUE(waitUntil([&] { return first.count >= 1; }, kGenerous));
    // Takes effect on the source already running, without a new start: the first handler's count
    // stands still from here on.
    timer->replaceHandler(second.handler());
    const int firstCount = first.count;
    ASSERT_TRUE(waitUntil([&] { return second.count >= 2; }, kGenerous));
    EXPECT_EQ(first.count, firstCount);

    // Assigning the field only reaches the next start.
    Counter third;
    // The running source goes on calling the second handler until start() builds a new schedule
    // with the third.
    timer->setHandler(third.handler());
    const int secondCount = second.count;
    ASSERT_TRUE(waitUntil([&] { return second.count > secondCount; }, kGenerous));
    EXPECT_EQ(third.count, 0);
    timer->start();
    ASSERT_TRUE(waitUntil([&] { return third.count >= 1; }, kGenerous));
}

TEST(DispatchTimer, DroppedTimerStops)
{
    Counter c;
    auto timer = DispatchTimer::create(0.005, true, c.handler());
    timer->start();
    // Gives up the test's handle to a started timer; the pending schedule does not keep it going,
    // so no call follows.
    timer.reset();
    runPast(50);
    EXPECT_EQ(c.count, 0);
}

TEST(DispatchTimer, HandlerMayDropAndInvalidateItsOwnTimer)
{
    std::shared_ptr<DispatchTimer> timer;
    int count = 0;
    // The handler captures the outer pointer by reference and drops it while it is itself running.
    // The timer must therefore survive until the handler returns, and t is not used after the
    // reset.
    timer = DispatchTimer::create(0.005, true, [&](DispatchTimer &t) {
        ++count;
        t.invalidate();
        timer.reset();
    });
    timer->start();
    ASSERT_TRUE(waitUntil([&] { return count == 1; }, kGenerous));
    runPast(40);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(timer, nullptr);
}

TEST(DispatchTimer, HandlerRunsOnTheQueueThread)
{
    QThread worker;
    worker.start();
    // The handler runs on the thread this object lives in. It has no parent, since an object with
    // one cannot be moved to another thread.
    QObject queue;
    queue.moveToThread(&worker);
    // Written on the worker and read on the main thread, hence atomic.
    std::atomic<int> count{0};
    std::atomic<QThread *> thread{nullptr};
    auto timer = DispatchTimer::create(
        0.005, false,
        [&](DispatchTimer &) {
            // Stored before the count goes up, so a main thread that sees the count of 1 also sees
            // the thread.
            thread = QThread::currentThread();
            ++count;
        },
        &queue);
    timer->start();
    ASSERT_TRUE(waitUntil([&] { return count.load() == 1; }, kGenerous));
    EXPECT_EQ(thread.load(), &worker);
    // The timer goes first, while the worker's event loop still runs; the thread must then have
    // finished before the QThread object is destroyed.
    timer.reset();
    worker.quit();
    worker.wait();
}

TEST(CountdownTimer, ReportsDownToTheLastTickThenStaysSilent)
{
    // With 10 ms in steps of 3 ms, the time left is reported as 7, 4, 1 and -2 ms. The first value
    // at or below zero is the last report, though the timer underneath keeps ticking.
    std::vector<double> reports;
    auto countdown =
        CountdownTimer::create(0.010, 0.003, [&](CountdownTimer &, double left) { reports.push_back(left); });
    runPast(20);
    EXPECT_TRUE(reports.empty()); // nothing before start
    countdown->start();
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 4; }, kGenerous));
    runPast(40);
    ASSERT_EQ(reports.size(), 4u);
    const double expected[] = {0.007, 0.004, 0.001, -0.002};
    // Repeated subtraction of such fractions is not exact in binary, hence the tolerance.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(reports[i], expected[i], 1e-12);
    EXPECT_TRUE(countdown->dispatchTimer()->hasSource()); // still ticking

    // Begins again from the full 10 ms, and reports again: the fifth value is 7 ms, like the
    // first.
    countdown->restart();
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 5; }, kGenerous));
    EXPECT_NEAR(reports[4], 0.007, 1e-12);
    countdown->invalidate();
}

TEST(CountdownTimer, ExactDivisionEndsAtZero)
{
    std::vector<double> reports;
    auto countdown =
        CountdownTimer::create(0.010, 0.005, [&](CountdownTimer &, double left) { reports.push_back(left); });
    countdown->start();
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; }, kGenerous));
    runPast(30);
    // 0.010 is exactly twice 0.005 as a double too, so the values can be compared without a
    // tolerance. Reaching 0 ends the reports; there is no further one at -0.005.
    EXPECT_EQ(reports, (std::vector<double>{0.005, 0.0}));
    countdown->suspend();
    EXPECT_TRUE(countdown->dispatchTimer()->isSuspended());
}

TEST(LearnAsyncUtil, MainQueueStepsRunLaterOnTheMainThread)
{
    bool ran = false;
    LearnAsyncUtil::asyncMainWithBlock([&] { ran = true; });
    // The block is queued, not run inside the call, even though the caller is already on the main
    // thread.
    EXPECT_FALSE(ran);
    ASSERT_TRUE(waitUntil([&] { return ran; }, kGenerous));

    bool later = false;
    // A delay of 0 still goes through the event loop, so the flag is unset when the call returns.
    LearnAsyncUtil::mainAfterSeconds(0, [&] { later = true; });
    EXPECT_FALSE(later);
    ASSERT_TRUE(waitUntil([&] { return later; }, kGenerous));

    // Order follows the deadlines.
    std::vector<int> order;
    // Queued first but due later, so the order of the calls must not decide the order of the
    // results.
    LearnAsyncUtil::mainAfterSeconds(0.06, [&] { order.push_back(2); });
    LearnAsyncUtil::mainAfterSeconds(0.01, [&] { order.push_back(1); });
    ASSERT_TRUE(waitUntil([&] { return order.size() == 2; }, kGenerous));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(LearnAsyncUtil, TaskRunsInThePoolThenCallbackOnMain)
{
    // The block writes these two on a pool thread, so they are atomic; the callback's variables
    // stay on the main thread and need not be.
    std::atomic<bool> blockDone{false};
    std::atomic<QThread *> blockThread{nullptr};
    bool callbackSawBlockDone = false;
    QThread *callbackThread = nullptr;
    bool called = false;
    LearnAsyncUtil::asyncTaskWithBlock(
        [&] {
            blockThread = QThread::currentThread();
            blockDone = true;
        },
        [&] {
            // Records whether the block had finished by the time the callback began.
            callbackSawBlockDone = blockDone.load();
            callbackThread = QThread::currentThread();
            called = true;
        });
    ASSERT_TRUE(waitUntil([&] { return called; }, kGenerous));
    EXPECT_TRUE(callbackSawBlockDone);
    EXPECT_EQ(callbackThread, QCoreApplication::instance()->thread());
    EXPECT_NE(blockThread.load(), QCoreApplication::instance()->thread());

    std::atomic<bool> alone{false};
    // The callback may be left out.
    LearnAsyncUtil::asyncTaskWithBlock([&] { alone = true; });
    ASSERT_TRUE(waitUntil([&] { return alone.load(); }, kGenerous));
}
