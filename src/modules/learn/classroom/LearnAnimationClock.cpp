/*
 * Runs delayed blocks and animations either on Qt's timers or on a hand-driven time. The manual
 * clock queues blocks with their due time and keeps its animations paused; advance() splits the
 * requested time into short steps, and step() moves the animations and then runs the blocks that
 * are due. Blocks and animation handlers may schedule more work while this goes on.
 */
#include "modules/learn/classroom/LearnAnimationClock.h"

#include <QAbstractAnimation>
#include <QTimer>

#include <algorithm>
#include <cmath>

LearnAnimationClock *LearnAnimationClock::system()
{
    static LearnAnimationClock clock;
    return &clock;
}

void LearnAnimationClock::after(double seconds, QObject *context, std::function<void()> block)
{
    // Rounded to whole milliseconds, so 0.0126 s waits 13 ms; a negative delay counts as 0.
    QTimer::singleShot(std::max(0, int(std::lround(seconds * 1000.0))), context, std::move(block));
}

void LearnAnimationClock::start(QAbstractAnimation *animation)
{
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ManualAnimationClock::after(double seconds, QObject *context, std::function<void()> block)
{
    // The running number breaks ties: two blocks due at the same time run in the order they were
    // scheduled.
    m_steps.push_back({m_now + std::max(0.0, seconds), m_order++, context, std::move(block)});
}

void ManualAnimationClock::start(QAbstractAnimation *animation)
{
    // Started and paused at once: it moves only with advance().
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    animation->pause();
    // Held by a QPointer, because the animation deletes itself once it stops.
    m_animations.emplace_back(animation);
}

std::vector<double> ManualAnimationClock::pendingDueTimes() const
{
    std::vector<Step const *> ordered;
    for (const Step &step : m_steps)
        ordered.push_back(&step);
    std::sort(ordered.begin(), ordered.end(), [](const Step *a, const Step *b) { return a->order < b->order; });
    std::vector<double> times;
    for (const Step *step : ordered)
        times.push_back(step->due);
    return times;
}

int ManualAnimationClock::runningAnimations() const
{
    // Paused animations count as running, since that is the state this clock keeps them in.
    return int(std::count_if(m_animations.begin(), m_animations.end(), [](const QPointer<QAbstractAnimation> &a) {
        return a && a->state() != QAbstractAnimation::Stopped;
    }));
}

void ManualAnimationClock::advance(double seconds)
{
    // Steps of 10 ms, so that steps and animation ends keep their order.
    const double end = m_now + seconds;
    // Advancing by 0.025 takes steps of 10, 10 and 5 ms. The small tolerance keeps a rounding
    // remainder from causing one more, almost empty step.
    while (m_now < end - 1e-9)
        step(std::min(end, m_now + 0.01));
}

void ManualAnimationClock::step(double to)
{
    const int deltaMs = int(std::lround((to - m_now) * 1000.0));
    // Set before any handler runs, so a delay asked for by a handler counts from the new time.
    m_now = to;
    // Animations first: an animation that ends now reports before a step due now runs.
    const std::vector<QPointer<QAbstractAnimation>> running = m_animations;
    // Walks a copy, because a handler of an ending animation may start another one and so change
    // the member list.
    for (const QPointer<QAbstractAnimation> &animation : running) {
        if (animation && animation->state() == QAbstractAnimation::Paused)
            animation->setCurrentTime(animation->currentTime() + deltaMs);
    }
    m_animations.erase(std::remove_if(m_animations.begin(), m_animations.end(),
                                      [](const QPointer<QAbstractAnimation> &a) {
                                          return !a || a->state() == QAbstractAnimation::Stopped;
                                      }),
                       m_animations.end());
    // The earliest step is searched anew each round, so a block that schedules another with no
    // delay sees it run in this same pass.
    for (;;) {
        auto due = std::min_element(m_steps.begin(), m_steps.end(), [](const Step &a, const Step &b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (due == m_steps.end() || due->due > m_now + 1e-9)
            break;
        // Taken out of the list before it runs, because the block may add steps and move the
        // vector's storage.
        Step ready = std::move(*due);
        m_steps.erase(due);
        // A step whose context was destroyed is dropped without running.
        if (ready.context)
            ready.block();
    }
}
