#pragma once
// What this process holds open, read from /proc: descriptors (sockets among them) and threads.
// For tests that repeat a class in one process and check that nothing it opened stays.
//
//   testsupport::ResourceTally tally;
//   for (int i = 0; i < 5; ++i) {
//       ... a class ...
//       EXPECT_TRUE(tally.classEnded()) << tally.table().toStdString();
//   }

#include <QList>
#include <QMap>
#include <QString>

namespace testsupport {

struct ProcessResources
{
    int descriptors = 0;
    int sockets = 0;
    int threads = 0;

    static ProcessResources now();
    // Whether no count is above `limit`'s.
    bool within(const ProcessResources &limit) const;
    ProcessResources operator+(const ProcessResources &other) const;
    bool operator==(const ProcessResources &other) const = default;
    QString toString() const;
    // What they are, counted by kind: "descriptor socket", "descriptor anon_inode:[eventfd]",
    // "thread gst-pool" and so on.
    static QMap<QString, int> kindsNow();
};

// The counts after each class of a row of classes. The first class loads what a process keeps
// once (plugins, the sound server's connection, GLib's and GStreamer's thread pools); from the
// second class on, nothing may pile up.
class ResourceTally
{
public:
    // `slack`: what may come and go besides (a thread pool's idle thread, a socket being closed).
    explicit ResourceTally(ProcessResources slack = {2, 1, 3}) : m_slack(slack) {}

    // To be called once a class has ended. Waits (running the event loop, so that deferred
    // deletes happen) until the counts settle: for the first two classes until two readings in a
    // row agree, after that until they are back within the second class's plus the slack, or
    // until GLib's idle pool threads would have gone (35 s; at once when nothing lingers). Qt's
    // global pool's threads are ended before each reading (its idle ones are Qt's, and a view
    // that paints keeps them from expiring). False when they are not back.
    bool classEnded();
    // One line per class, for a failure's message, and on a failure what came since the 2nd class.
    QString table() const;

private:
    ProcessResources m_slack;
    QList<ProcessResources> m_after;
    QMap<QString, int> m_secondKinds;
    QString m_came;
};

} // namespace testsupport
