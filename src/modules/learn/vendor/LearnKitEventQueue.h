#pragma once
// What a kit callback holds instead of the gateway: the kit's events wait here in arrival order
// and the main thread takes them a slice per turn, each run with the gateway. Detaching (the
// gateway's destructor) clears the gateway under the lock, so a callback running on the kit's
// thread either posts while the gateway exists or finds it gone.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class LearnVendorKit;

class LearnKitEventQueue
{
public:
    using Work = std::function<void(LearnVendorKit *)>;
    using Weak = std::weak_ptr<LearnKitEventQueue>;

    explicit LearnKitEventQueue(LearnVendorKit *gateway) : m_gateway(gateway) {}

    // Runs `work` on the main thread with the gateway, unless the gateway is gone by then.
    static void post(const Weak &queue, Work work);
    // From here on nothing reaches the gateway; a post in progress finishes first.
    void detach();

private:
    // Called with the lock held.
    static void postDrain(const std::shared_ptr<LearnKitEventQueue> &queue);
    static void drain(const Weak &queue);

    std::mutex m_mutex;
    LearnVendorKit *m_gateway = nullptr;
    std::deque<Work> m_pending;
    bool m_drainPosted = false;
};
