/*
 * Limits received-message logging by length and by rate. clip shortens a text, while admit counts
 * lines per sender in one-second windows. Suppressed lines are reported by summarise, reached
 * either from the sender's next line or from the timer, whichever comes first.
 */
#include "modules/learn/im/LearnIMReceiveLog.h"

#include "general/utils/MonotonicClock.h"
#include "general/utils/logger/Log.h"

namespace {

int utf8Bytes(char16_t unit, bool surrogatePair)
{
    if (surrogatePair)
        return 4;
    // A lone surrogate counts as three bytes, the size of the replacement character it becomes in
    // UTF-8.
    return unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
}

} // namespace

LearnIMReceiveLog::LearnIMReceiveLog(QObject *parent) : QObject(parent), m_clock(monotonicMs)
{
    m_summaryTimer.setInterval(int(kWindowMs));
    connect(&m_summaryTimer, &QTimer::timeout, this, &LearnIMReceiveLog::writeSummaries);
}

QString LearnIMReceiveLog::clip(const QString &text)
{
    // A UTF-16 unit needs at most three UTF-8 bytes, so up to 1365 units (4095 bytes) fit without
    // being measured.
    return text.size() * 3 <= kMaxTextBytes ? text : clip(QStringView(text));
}

QString LearnIMReceiveLog::clip(QStringView text)
{
    // Only the kept part is walked: a megabyte of text costs no more than four kilobytes.
    qsizetype kept = 0;
    int bytes = 0;
    const qsizetype size = text.size();
    if (size * 3 <= kMaxTextBytes)
        return text.toString();
    while (kept < size) {
        const char16_t unit = text.at(kept).unicode();
        // Both halves of a pair are kept or cut together, so the clipped text never ends in half a
        // character.
        const bool pair = QChar::isHighSurrogate(unit) && kept + 1 < size && text.at(kept + 1).isLowSurrogate();
        const int add = utf8Bytes(unit, pair);
        if (bytes + add > kMaxTextBytes)
            break;
        bytes += add;
        kept += pair ? 2 : 1;
    }
    if (kept == size)
        return text.toString();
    return text.left(kept).toString() + QStringLiteral("… (%1 characters)").arg(size);
}

bool LearnIMReceiveLog::admit(const QString &sender)
{
    const int64_t now = m_clock();
    Window &window = m_windows[sender];
    if (now - window.start >= kWindowMs) {
        // The old count must be reported before the window restarts, or it would be credited to
        // the new second.
        summarise(sender, window);
        window.start = now;
        window.written = 0;
    }
    if (window.written < kLinesPerSecond) {
        ++window.written;
        return true;
    }
    // Only the first suppressed line in a window needs to start the timer, and a running timer is
    // left alone so that steady traffic cannot keep postponing it.
    if (window.notWritten++ == 0 && !m_summaryTimer.isActive())
        m_summaryTimer.start();
    return false;
}

void LearnIMReceiveLog::writeSummaries()
{
    const int64_t now = m_clock();
    bool pending = false;
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        if (now - it->start >= kWindowMs) {
            summarise(it.key(), it.value());
            it = m_windows.erase(it); // a quiet sender keeps no entry
            continue;
        }
        // Windows still open with suppressed lines keep the timer running for another round;
        // without them it stops.
        pending = pending || it->notWritten > 0;
        ++it;
    }
    if (!pending)
        m_summaryTimer.stop();
}

void LearnIMReceiveLog::summarise(const QString &sender, Window &window)
{
    if (window.notWritten == 0)
        return;
    logWarning(QStringLiteral("%1 lines of received messages from %2 not written in one second")
                   .arg(window.notWritten)
                   .arg(sender));
    window.notWritten = 0;
}
