#include "support/ProcessResources.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>

#include <algorithm>

#include <unistd.h>

namespace testsupport {

namespace {

// Where each of this process's descriptors leads ("socket:[inode]", "/dev/null" …); empty for one
// that went while it was read (the listing's own).
QStringList descriptorTargets()
{
    QStringList targets;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &name : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[512] = {};
        const bool read = ::readlink(QFile::encodeName(fds.filePath(name)).constData(), target, sizeof target - 1) > 0;
        targets.append(read ? QString::fromLocal8Bit(target) : QString());
    }
    return targets;
}

QStringList threadIds()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

ProcessResources ProcessResources::now()
{
    ProcessResources counts;
    const QStringList targets = descriptorTargets();
    counts.descriptors = int(targets.size());
    for (const QString &target : targets)
        counts.sockets += target.startsWith(QLatin1String("socket:")) ? 1 : 0;
    counts.threads = int(threadIds().size());
    return counts;
}

QMap<QString, int> ProcessResources::kindsNow()
{
    QMap<QString, int> kinds;
    for (QString kind : descriptorTargets()) {
        if (kind.isEmpty())
            continue;
        // "socket:[inode]", "pipe:[inode]": the kind, not the one.
        if (kind.startsWith(QLatin1String("socket:")) || kind.startsWith(QLatin1String("pipe:")))
            kind = kind.section(QLatin1Char(':'), 0, 0);
        ++kinds[QStringLiteral("descriptor ") + kind];
    }
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : threadIds()) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly))
            ++kinds[QStringLiteral("thread ") + QString::fromLocal8Bit(comm.readAll()).trimmed()];
    }
    return kinds;
}

bool ProcessResources::within(const ProcessResources &limit) const
{
    return descriptors <= limit.descriptors && sockets <= limit.sockets && threads <= limit.threads;
}

ProcessResources ProcessResources::operator+(const ProcessResources &other) const
{
    return {descriptors + other.descriptors, sockets + other.sockets, threads + other.threads};
}

QString ProcessResources::toString() const
{
    return QStringLiteral("descriptors %1, sockets %2, threads %3").arg(descriptors).arg(sockets).arg(threads);
}

namespace {

// A busy moment (a loaded machine) can leave GLib's thread pools more idle threads than before:
// they go by themselves after 15 s of idleness. A class's own leftovers stay.
constexpr int kIdlePoolThreadsGoMs = 35000;

// What the application's event loop does between two events: a test's waits run the loop
// without it.
void flushDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Ends Qt's global pool's threads before a reading. That pool keeps as many threads (each with its
// event dispatcher's descriptor) as its busiest moment needed, and lets none expire while
// something uses it every 30 s: on a loaded machine the frame views' smooth scaling spreads each
// painted frame over more of them, and a view painting during the wait reuses them all in turn.
// They are Qt's, not a class's: waitForDone removes every thread of the pool. A task still
// running after a second keeps its thread, and is counted.
void endQtPoolThreads()
{
    QThreadPool::globalInstance()->waitForDone(scaledMs(1000));
}

ProcessResources withoutQtPoolThreads()
{
    endQtPoolThreads();
    return ProcessResources::now();
}

} // namespace

bool ResourceTally::classEnded()
{
    if (m_after.size() < 2) {
        // Settled once two readings a quarter of a second apart agree; the lowest seen counts.
        ProcessResources lowest = withoutQtPoolThreads();
        ProcessResources last = lowest;
        QElapsedTimer sinceLast;
        sinceLast.start();
        waitUntil(
            [&] {
                flushDeferredDeletes();
                if (sinceLast.elapsed() < 250)
                    return false;
                sinceLast.restart();
                const ProcessResources reading = withoutQtPoolThreads();
                lowest = {std::min(lowest.descriptors, reading.descriptors), std::min(lowest.sockets, reading.sockets),
                          std::min(lowest.threads, reading.threads)};
                const bool agree = reading == last;
                last = reading;
                return agree;
            },
            3000);
        m_after.append(lowest);
        if (m_after.size() == 2) {
            endQtPoolThreads();
            m_secondKinds = ProcessResources::kindsNow();
        }
        return true;
    }
    const ProcessResources limit = m_after.at(1) + m_slack;
    ProcessResources reading;
    const bool back = waitUntil(
        [&] {
            flushDeferredDeletes();
            reading = withoutQtPoolThreads();
            return reading.within(limit);
        },
        kIdlePoolThreadsGoMs);
    m_after.append(reading);
    if (!back) {
        endQtPoolThreads();
        const QMap<QString, int> kinds = ProcessResources::kindsNow();
        for (auto it = kinds.cbegin(); it != kinds.cend(); ++it) {
            if (it.value() > m_secondKinds.value(it.key()))
                m_came += QStringLiteral("  +%1 %2\n").arg(it.value() - m_secondKinds.value(it.key())).arg(it.key());
        }
    }
    return back;
}

QString ResourceTally::table() const
{
    QString text =
        QStringLiteral("after each class (allowed from the 3rd on: the 2nd's plus %1):\n").arg(m_slack.toString());
    for (qsizetype i = 0; i < m_after.size(); ++i)
        text += QStringLiteral("  class %1: %2\n").arg(i + 1).arg(m_after.at(i).toString());
    if (!m_came.isEmpty())
        text += QStringLiteral("more than after the 2nd class:\n") + m_came;
    return text;
}

} // namespace testsupport
