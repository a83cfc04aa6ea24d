#pragma once

#include "general/utils/DispatchTimer.h"

#include <functional>
#include <memory>

// Counts a duration down on a repeating DispatchTimer and reports the time left on every tick.
// The last report can be zero or negative (10 s by 3 s: 7, 4, 1, -2); after it the countdown
// stays silent, but its timer keeps ticking until suspended or invalidated.
class CountdownTimer : public std::enable_shared_from_this<CountdownTimer>
{
public:
    using Handler = std::function<void(CountdownTimer &countdown, double timeleft)>;

    // Nothing runs until start().
    static std::shared_ptr<CountdownTimer> create(double duration, double tickInterval, Handler handler,
                                                  QObject *queue = nullptr);

    CountdownTimer(const CountdownTimer &) = delete;
    CountdownTimer &operator=(const CountdownTimer &) = delete;

    void start();
    // Sets the time left back to the duration, then starts.
    void restart();
    void suspend();
    void invalidate();

    const std::shared_ptr<DispatchTimer> &dispatchTimer() const { return m_dispatchTimer; }
    double duration() const { return m_duration; }
    double timeleft() const { return m_timeleft; }
    void setTimeleft(double timeleft) { m_timeleft = timeleft; }

private:
    explicit CountdownTimer(double duration);

    std::shared_ptr<DispatchTimer> m_dispatchTimer;
    double m_duration;
    double m_timeleft;
};
