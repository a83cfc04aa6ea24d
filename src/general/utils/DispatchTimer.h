#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QTimer;

// A one-shot or repeating timer whose handler runs on the thread of a chosen queue object (the
// application object, i.e. the main thread, by default). Made with create() and shared through
// std::shared_ptr; the timer's own events hold it only weakly, so a timer that its owner drops
// stops even when nobody invalidated it.
//
//   auto timer = DispatchTimer::create(120, true, [weak](DispatchTimer &) { ... });
//   timer->start(); // first event 120 s later, then every 120 s
//
// States: idle (no source), running, suspended. Each start() replaces the source, so starting
// twice never doubles the events; a replaced or invalidated source delivers nothing more.
// A suspended source is simply stopped, so replacing, invalidating or dropping it is safe.
//
// Operations are meant for the queue's thread (the main thread in every use). A call from
// another thread reaches the source through the queue's event loop, shortly after the call.
class DispatchTimer : public std::enable_shared_from_this<DispatchTimer>
{
public:
    using Handler = std::function<void(DispatchTimer &timer)>;

    // `interval` in seconds; the schedule uses it in whole microseconds, rounded up to the
    // millisecond precision of the event loop. Nothing is scheduled until start().
    static std::shared_ptr<DispatchTimer> create(double interval, bool repeats, Handler handler,
                                                 QObject *queue = nullptr);
    ~DispatchTimer();

    DispatchTimer(const DispatchTimer &) = delete;
    DispatchTimer &operator=(const DispatchTimer &) = delete;

    // A fresh source, first event one interval from now.
    void start();
    // Runs the handler at once on the calling thread, then restarts a repeating timer from now
    // or invalidates a one-shot timer.
    void fire();
    // Stops the events and keeps the source; a later start() gives a fresh schedule.
    void suspend();
    // Drops the source; harmless when there is none.
    void invalidate();
    // Stores the interval; an existing source repeats with it from now (even a one-shot one,
    // whose `repeats` stays false). A suspended source stays suspended.
    void rescheduleRepeatingWithInterval(double interval);
    // Stores the handler and gives it to the existing source, from its next event on.
    void replaceHandler(Handler handler);

    bool repeats() const { return m_repeats; }
    void setRepeats(bool repeats) { m_repeats = repeats; }
    // Setting the handler directly reaches only the next start(); replaceHandler() reaches the
    // running source too.
    const Handler &handler() const { return m_handler; }
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    QObject *queue() const { return m_queue; }
    double interval() const { return m_interval; }
    void setInterval(double interval) { m_interval = interval; }

    bool hasSource() const { return m_source != nullptr; }
    bool isSuspended() const { return m_source && m_suspendCount > 0; }

private:
    DispatchTimer(double interval, bool repeats, Handler handler, QObject *queue);

    struct Source;
    void installHandler(const Handler &handler);
    void schedule(bool repeating);
    void releaseSource();
    // Runs `step` on the queue's thread: now when already there, else through its event loop.
    void onQueue(std::function<void(DispatchTimer &)> step);

    std::shared_ptr<Source> m_source;
    bool m_repeats = false;
    Handler m_handler;
    QPointer<QObject> m_queue;
    double m_interval = 0;
    int m_suspendCount = 0;
};
