#pragma once
// Bounds the rewards one member of the class can give: at most kPerSecond a second count, the
// rest are dropped with one log line per burst, so a flood of reward messages cannot keep the
// classroom busy.

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>

class PVRewardGate
{
public:
    static constexpr int kPerSecond = 5;
    static constexpr int64_t kWindowMs = 1000;

    PVRewardGate();
    // Whether this reward from `sender` counts.
    bool admit(const QString &sender);
    // Tests: milliseconds of a monotonic clock.
    void setClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }

private:
    struct Window
    {
        int64_t start = 0;
        int counted = 0;
        int dropped = 0;
    };
    std::function<int64_t()> m_clock;
    QHash<QString, Window> m_windows;
};
