#include "support/ProcessResources.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstring>

#include <unistd.h>

namespace testsupport {

ProcessResources ProcessResources::now()
{
    ProcessResources counts;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &name : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        ++counts.descriptors;
        // A socket's link reads "socket:[inode]". The listing's own descriptor is closed by now
        // and reads as nothing.
        char target[64] = {};
        if (::readlink(QFile::encodeName(fds.filePath(name)).constData(), target, sizeof target - 1) > 0
            && std::strncmp(target, "socket:", 7) == 0)
            ++counts.sockets;
    }
    counts.threads = int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    return counts;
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

// What the application's event loop does between two events: a test's waits run the loop
// without it.
void flushDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

bool ResourceTally::classEnded()
{
    if (m_after.size() < 2) {
        // Settled once two readings a quarter of a second apart agree; the lowest seen counts.
        ProcessResources lowest = ProcessResources::now();
        ProcessResources last = lowest;
        QElapsedTimer sinceLast;
        sinceLast.start();
        waitUntil(
            [&] {
                flushDeferredDeletes();
                if (sinceLast.elapsed() < 250)
                    return false;
                sinceLast.restart();
                const ProcessResources reading = ProcessResources::now();
                lowest = {std::min(lowest.descriptors, reading.descriptors), std::min(lowest.sockets, reading.sockets),
                          std::min(lowest.threads, reading.threads)};
                const bool agree = reading == last;
                last = reading;
                return agree;
            },
            3000);
        m_after.append(lowest);
        return true;
    }
    const ProcessResources limit = m_after.at(1) + m_slack;
    ProcessResources reading;
    const bool back = waitUntil(
        [&] {
            flushDeferredDeletes();
            reading = ProcessResources::now();
            return reading.within(limit);
        },
        5000);
    m_after.append(reading);
    return back;
}

QString ResourceTally::table() const
{
    QString text =
        QStringLiteral("after each class (allowed from the 3rd on: the 2nd's plus %1):\n").arg(m_slack.toString());
    for (qsizetype i = 0; i < m_after.size(); ++i)
        text += QStringLiteral("  class %1: %2\n").arg(i + 1).arg(m_after.at(i).toString());
    return text;
}

} // namespace testsupport
