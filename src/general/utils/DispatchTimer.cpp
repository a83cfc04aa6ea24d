/*
 * Runs a handler from a QTimer that lives in a replaceable source object. Operations on the source
 * pass through onQueue(), which runs a step at once on the queue's thread or posts it there, so
 * the source and its suspend count change on that one thread. start() builds a source, connects
 * the handler, sets the interval and only then starts the Qt timer. Each event first checks that
 * its source is still the current one, which silences events left over from an earlier start.
 */
#include "general/utils/DispatchTimer.h"

#include "general/utils/logger/Log.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <climits>
#include <cmath>

// One schedule: the Qt timer and the handler its events call. The timer is deleted through its
// event loop, so a source can be released from inside its own event.
struct DispatchTimer::Source
{
    // A new QTimer belongs to the calling thread, and Qt lets only that thread hand it over, so
    // the move has to happen here, before the timer is started.
    explicit Source(QObject *queue) : timer(new QTimer)
    {
        // Qt's default coarse timers may drift by about 5 percent, which is 6 s on an interval of
        // 120 s.
        timer->setTimerType(Qt::PreciseTimer);
        if (queue && queue->thread() != timer->thread())
            timer->moveToThread(queue->thread());
    }
    ~Source()
    {
        // The pointer is copied because the posted step can run after this Source is gone; it must
        // not capture `this`.
        QTimer *t = timer;
        if (t->thread() == QThread::currentThread()) {
            t->stop();
            t->deleteLater();
        } else {
            // A QTimer may be stopped only from its own thread, so the stop and the deletion are
            // posted there.
            QMetaObject::invokeMethod(
                t,
                [t] {
                    t->stop();
                    t->deleteLater();
                },
                Qt::QueuedConnection);
        }
    }
    QTimer *timer;
    QMetaObject::Connection connection;
};

namespace {

std::chrono::milliseconds toMilliseconds(double seconds)
{
    // Whole microseconds first, as the schedule is defined in them; then the event loop's
    // milliseconds, rounded up so an event never comes early.
    const double micro = std::trunc(seconds * 1e6);
    // Without the isnan test a NaN would reach the finite check below and become the longest
    // interval instead of 0. For a valid value, 0.0015 s gives 1500 microseconds, then 1.5, then 2
    // ms.
    if (std::isnan(micro) || micro <= 0)
        return std::chrono::milliseconds(0);
    const double ms = std::ceil(micro / 1000.0);
    // Qt holds the interval as an int of milliseconds, so INT_MAX, nearly 25 days, is the ceiling;
    // positive infinity ends here too.
    if (!std::isfinite(ms) || ms > double(INT_MAX)) {
        logError(QStringLiteral("DispatchTimer: interval %1 s is too long, using the longest one").arg(seconds));
        return std::chrono::milliseconds(INT_MAX);
    }
    return std::chrono::milliseconds(qint64(ms));
}

} // namespace

std::shared_ptr<DispatchTimer> DispatchTimer::create(double interval, bool repeats, Handler handler, QObject *queue)
{
    // The constructor is private, so std::make_shared cannot call it. The shared_ptr must exist
    // before any operation, since weak_from_this() depends on it.
    return std::shared_ptr<DispatchTimer>(new DispatchTimer(interval, repeats, std::move(handler), queue));
}

DispatchTimer::DispatchTimer(double interval, bool repeats, Handler handler, QObject *queue)
    : m_repeats(repeats)
    , m_handler(std::move(handler))
    , m_queue(queue ? queue : QCoreApplication::instance())
    , m_interval(interval)
{
}

DispatchTimer::~DispatchTimer()
{
    logDebug(QStringLiteral("DispatchTimer Deinit"));
}

void DispatchTimer::onQueue(std::function<void(DispatchTimer &)> step)
{
    // The QPointer turns null once the queue object is destroyed; steps then run in place on the
    // calling thread.
    QObject *queue = m_queue;
    if (!queue || queue->thread() == QThread::currentThread()) {
        step(*this);
        return;
    }
    // A posted step holds the timer weakly: if the last owner lets go first, the step is skipped.
    std::weak_ptr<DispatchTimer> weak = weak_from_this();
    QMetaObject::invokeMethod(
        queue,
        [weak, step = std::move(step)] {
            if (auto self = weak.lock())
                step(*self);
        },
        Qt::QueuedConnection);
}

void DispatchTimer::installHandler(const Handler &handler)
{
    if (!m_source)
        return;
    // Without this, an event would call both the old and the new handler. On a fresh source the
    // connection is empty and nothing is disconnected.
    QObject::disconnect(m_source->connection);
    std::weak_ptr<DispatchTimer> weak = weak_from_this();
    // A strong pointer here would make the source own itself through its timer's connection, and
    // it would never be released.
    std::weak_ptr<Source> source = m_source;
    m_source->connection = QObject::connect(m_source->timer, &QTimer::timeout, [weak, source, handler] {
        // The locked pointer also keeps the timer alive while the handler runs.
        auto self = weak.lock();
        // A source that was replaced or released since its event was queued says nothing.
        if (!self || !self->m_source || self->m_source != source.lock())
            return;
        if (handler)
            handler(*self);
    });
}

// Needs a source. It does not start a stopped timer, so a suspended source can take a new interval
// and stay silent.
void DispatchTimer::schedule(bool repeating)
{
    m_source->timer->setSingleShot(!repeating);
    m_source->timer->setInterval(toMilliseconds(m_interval));
}

void DispatchTimer::releaseSource()
{
    m_source.reset();
    // The count belongs to the source, so the next one begins unsuspended.
    m_suspendCount = 0;
}

void DispatchTimer::start()
{
    onQueue([](DispatchTimer &self) {
        self.releaseSource();
        self.m_source = std::make_shared<Source>(self.m_queue);
        // The source must exist by now: installHandler() would return without connecting anything,
        // and schedule() dereferences it.
        self.installHandler(self.m_handler);
        self.schedule(self.m_repeats);
        self.m_source->timer->start();
    });
}

void DispatchTimer::fire()
{
    // Keeps the timer alive if the handler drops its owner's reference.
    std::shared_ptr<DispatchTimer> keep = weak_from_this().lock();
    if (m_handler)
        m_handler(*this);
    // Read after the handler, so a setRepeats() inside it counts. With an interval of 120 s,
    // firing 50 s into the wait puts the next event 170 s after the original start.
    if (m_repeats)
        start();
    else
        invalidate();
}

void DispatchTimer::suspend()
{
    onQueue([](DispatchTimer &self) {
        if (!self.m_source)
            return;
        self.m_source->timer->stop();
        // Nothing counts this down again; releaseSource() clears it, so one start() ends two
        // suspends.
        ++self.m_suspendCount;
    });
}

void DispatchTimer::invalidate()
{
    onQueue([](DispatchTimer &self) { self.releaseSource(); });
}

void DispatchTimer::rescheduleRepeatingWithInterval(double interval)
{
    m_interval = interval;
    onQueue([](DispatchTimer &self) {
        if (!self.m_source)
            return;
        self.schedule(true);
        // Starting a running QTimer restarts its wait, so the new interval counts from now.
        if (self.m_suspendCount == 0)
            self.m_source->timer->start();
    });
}

void DispatchTimer::replaceHandler(Handler handler)
{
    m_handler = std::move(handler);
    // With no source only the stored handler changes, and the next start() connects it.
    onQueue([](DispatchTimer &self) { self.installHandler(self.m_handler); });
}
