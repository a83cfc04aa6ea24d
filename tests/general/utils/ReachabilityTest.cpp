/*
 * Checks how network flags become a reachability status, and how a monitor turns a change reported
 * by its source into a notification. A fake source stands between the test and the system: the
 * test sets the flags, then calls the callback which the monitor handed over at start. The monitor
 * posts through the shared NotificationCenter, where the test's observer listens. The last test
 * uses the real global monitor.
 */
#include "general/utils/Reachability.h"
#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"

#include <gtest/gtest.h>

using namespace ReachabilityFlag;

namespace {

// Flags and changes under the test's control.
class FakeSource final : public ReachabilitySource
{
public:
    // Both pointers lead to locals of the test, which are declared before the monitor and so
    // outlive the source it owns.
    unsigned *flagsValue;
    std::function<void()> *changedOut;
    explicit FakeSource(unsigned *value, std::function<void()> *changed) : flagsValue(value), changedOut(changed) {}
    unsigned flags() override { return *flagsValue; }
    bool start(std::function<void()> changed) override
    {
        *changedOut = std::move(changed);
        ++starts;
        return true;
    }
    // Emptying the callback lets the test see that the source was stopped.
    void stop() override { *changedOut = nullptr; }
    int starts = 0;
};

} // namespace

TEST(Reachability, StatusFromFlags)
{
    struct Case
    {
        unsigned flags;
        ReachabilityStatus status;
    };
    // A required connection makes a reachable host unreachable, unless it can come up on traffic
    // or on demand. A needed intervention cancels that again, but does not matter when no
    // connection is required.
    const Case cases[] = {
        {0, ReachabilityStatus::notReachable},
        {reachable, ReachabilityStatus::reachableViaWiFi},
        {reachable | connectionRequired, ReachabilityStatus::notReachable},
        {reachable | connectionRequired | connectionOnTraffic, ReachabilityStatus::reachableViaWiFi},
        {reachable | connectionRequired | connectionOnDemand, ReachabilityStatus::reachableViaWiFi},
        {reachable | connectionRequired | connectionOnDemand | interventionRequired, ReachabilityStatus::notReachable},
        {reachable | interventionRequired, ReachabilityStatus::reachableViaWiFi},
        {connectionRequired | connectionOnTraffic, ReachabilityStatus::notReachable},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Reachability::statusForFlags(c.flags), c.status) << c.flags;
    // No combination of the five conditions leads to the WWAN case.
    for (unsigned flags = 0; flags < 64; ++flags)
        EXPECT_NE(Reachability::statusForFlags(flags), ReachabilityStatus::reachableViaWWAN);
}

TEST(Reachability, NotifierStartsOnceAndPostsEachChangeWithTheMonitor)
{
    unsigned flags = 0;
    std::function<void()> changed;
    auto source = std::make_unique<FakeSource>(&flags, &changed);
    // The monitor takes ownership of the source; this plain pointer stays valid as long as the
    // monitor lives.
    FakeSource *fake = source.get();
    Reachability monitor(std::move(source));

    int posts = 0;
    bool reachableSeen = false;
    const auto token =
        NotificationCenter::instance().addObserver(NotificationName::ReachabilityChanged, [&](const Notification &n) {
            EXPECT_EQ(n.object.value<QObject *>(), &monitor);
            EXPECT_TRUE(n.userInfo.isEmpty());
            ++posts;
            reachableSeen = monitor.isReachable();
        });

    EXPECT_TRUE(monitor.startNotifier());
    // A second start is refused and does not reach the source, so its start count stays at 1.
    EXPECT_FALSE(monitor.startNotifier());
    EXPECT_EQ(fake->starts, 1);

    // The flags are set before the callback, since the observer asks the monitor for its state
    // during the post.
    flags = reachable;
    changed();
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(reachableSeen);

    monitor.stopNotifier();
    monitor.stopNotifier();
    // Stopping twice does no harm, and the callback is gone, so it may be called again only after
    // the next start.
    EXPECT_FALSE(changed);
    EXPECT_TRUE(monitor.startNotifier());
    flags = 0;
    changed();
    EXPECT_EQ(posts, 2);
    EXPECT_FALSE(reachableSeen);
    // The observer captures locals of this test, so it must leave the shared centre before they go
    // out of scope.
    NotificationCenter::instance().removeObserver(token);
}

TEST(Reachability, TheGlobalMonitorAnswersOnAMachineWithoutANetworkManager)
{
    Reachability *global = Reachability::global();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global, Reachability::global());
    const ReachabilityStatus status = global->status();
    // The status depends on the machine, so only its agreement with isReachable() is checked.
    EXPECT_EQ(global->isReachable(), status != ReachabilityStatus::notReachable);
}
