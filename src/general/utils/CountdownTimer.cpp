/*
 * Drives a countdown from a repeating timer whose handler takes one interval off per tick. Time is
 * counted in ticks, not read from a clock.
 */
#include "general/utils/CountdownTimer.h"

std::shared_ptr<CountdownTimer> CountdownTimer::create(double duration, double tickInterval, Handler handler,
                                                       QObject *queue)
{
    std::shared_ptr<CountdownTimer> countdown(new CountdownTimer(duration));
    countdown->m_dispatchTimer = DispatchTimer::create(tickInterval, true, {}, queue);
    // The handler holds the countdown weakly: a strong pointer would close a cycle from countdown
    // to timer to handler, and none would be freed.
    std::weak_ptr<CountdownTimer> weak = countdown;
    countdown->m_dispatchTimer->replaceHandler([weak, tickInterval, handler = std::move(handler)](DispatchTimer &) {
        auto self = weak.lock();
        // Written as a negation so that a NaN time left also ends the reports.
        if (!self || !(self->m_timeleft > 0))
            return;
        self->m_timeleft -= tickInterval;
        if (handler)
            handler(*self, self->m_timeleft);
    });
    return countdown;
}

CountdownTimer::CountdownTimer(double duration) : m_duration(duration), m_timeleft(duration) {}

void CountdownTimer::start()
{
    m_dispatchTimer->start();
}

void CountdownTimer::restart()
{
    m_timeleft = m_duration;
    m_dispatchTimer->start();
}

void CountdownTimer::suspend()
{
    m_dispatchTimer->suspend();
}

void CountdownTimer::invalidate()
{
    m_dispatchTimer->invalidate();
}
