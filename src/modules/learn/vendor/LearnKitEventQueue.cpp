/*
 * Carries kit events from the posting thread to the gateway's thread. post appends work and
 * schedules a drain if none is pending; drain runs the work in order until the queue is empty, its
 * time slice is used up or the gateway is detached.
 */
#include "modules/learn/vendor/LearnKitEventQueue.h"

#include "modules/learn/vendor/LearnVendorKit.h"

#include <QElapsedTimer>

void LearnKitEventQueue::post(const Weak &weak, Work work)
{
    const std::shared_ptr<LearnKitEventQueue> queue = weak.lock();
    if (!queue)
        return;
    std::lock_guard<std::mutex> lock(queue->m_mutex);
    if (!queue->m_gateway)
        return;
    queue->m_pending.push_back(std::move(work));
    // Ten events posted before the drain runs cause one queued call, not ten.
    if (!queue->m_drainPosted)
        postDrain(queue);
}

void LearnKitEventQueue::detach()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_gateway = nullptr;
    m_pending.clear();
}

void LearnKitEventQueue::postDrain(const std::shared_ptr<LearnKitEventQueue> &queue)
{
    queue->m_drainPosted = true;
    // The gateway is the context: if it is gone when the main thread gets there, nothing runs.
    QMetaObject::invokeMethod(
        queue->m_gateway, [weak = Weak(queue)] { drain(weak); }, Qt::QueuedConnection);
}

void LearnKitEventQueue::drain(const Weak &weak)
{
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        const std::shared_ptr<LearnKitEventQueue> queue = weak.lock();
        if (!queue)
            return;
        Work work;
        LearnVendorKit *gateway = nullptr;
        {
            std::lock_guard<std::mutex> lock(queue->m_mutex);
            gateway = queue->m_gateway;
            if (!gateway || queue->m_pending.empty()) {
                // Cleared under the same lock as the empty check, so a later post schedules a new
                // drain and no event is stranded.
                queue->m_drainPosted = false;
                return;
            }
            // Checked between items only, so one long item can overrun the slice.
            if (slice.elapsed() >= LearnVendorKit::kDeliverySliceMs) {
                // The rest in order on a later turn, after what else is waiting.
                postDrain(queue);
                return;
            }
            work = std::move(queue->m_pending.front());
            queue->m_pending.pop_front();
        }
        // Runs unlocked, because work that posts again or destroys the gateway takes this
        // non-recursive mutex itself.
        work(gateway);
    }
}
