/*
 * Counts rewards per sender in fixed windows, each opened by the first reward that finds no
 * current one.
 */
#include "modules/learn/videochat/PVRewardGate.h"

#include "general/utils/MonotonicClock.h"
#include "general/utils/logger/Log.h"

PVRewardGate::PVRewardGate() : m_clock(monotonicMs) {}

bool PVRewardGate::admit(const QString &sender)
{
    // With a window begun at 0, five rewards up to 999 count and a sixth is dropped; one at 1000
    // opens a new window.
    const int64_t now = m_clock();
    auto it = m_windows.find(sender);
    if (it == m_windows.end() || now - it->start >= kWindowMs) {
        // Members are few; a long class still keeps only the recent windows.
        if (m_windows.size() > 64) {
            for (auto old = m_windows.begin(); old != m_windows.end();)
                old = now - old->start >= kWindowMs ? m_windows.erase(old) : std::next(old);
        }
        it = m_windows.insert(sender, Window{now, 0, 0});
    }
    if (it->counted < kPerSecond) {
        ++it->counted;
        return true;
    }
    // The old value is tested, so only a window's first drop is logged.
    if (it->dropped++ == 0)
        logWarning(QStringLiteral("rewards from %1 beyond %2 a second dropped").arg(sender).arg(kPerSecond));
    return false;
}
