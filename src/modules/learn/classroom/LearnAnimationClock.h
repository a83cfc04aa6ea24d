#pragma once
// Where the classroom's delayed steps and animations get their time from. The default runs them
// on the main queue's timers; ManualAnimationClock (tests) holds them until advance() is called.

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QAbstractAnimation;

class LearnAnimationClock
{
public:
    virtual ~LearnAnimationClock() = default;

    // The process's default clock.
    static LearnAnimationClock *system();

    // Runs `block` on the main thread `seconds` from now, unless `context` is gone by then.
    virtual void after(double seconds, QObject *context, std::function<void()> block);
    // Starts `animation`; it deletes itself when it stops.
    virtual void start(QAbstractAnimation *animation);
};

// A clock that moves only when told: delayed steps run and animations advance in advance().
class ManualAnimationClock : public LearnAnimationClock
{
public:
    void after(double seconds, QObject *context, std::function<void()> block) override;
    void start(QAbstractAnimation *animation) override;

    // Moves time forward by `seconds` in small steps, running each delayed step when it falls due
    // and moving every running animation along.
    void advance(double seconds);
    double now() const { return m_now; }
    int pendingSteps() const { return int(m_steps.size()); }
    // When the pending steps fall due, in the order they were scheduled.
    std::vector<double> pendingDueTimes() const;
    int runningAnimations() const;

private:
    struct Step
    {
        double due;
        quint64 order;
        QPointer<QObject> context;
        std::function<void()> block;
    };
    void step(double to);

    double m_now = 0;
    quint64 m_order = 0;
    std::vector<Step> m_steps;
    std::vector<QPointer<QAbstractAnimation>> m_animations;
};
