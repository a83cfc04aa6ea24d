#pragma once
// What a listener hears on a sink of a test's sound server, and when: parec on the sink's monitor,
// read on a thread of its own, each sample placed on the monotonic clock (g_get_monotonic_time's
// microseconds, GStreamer's system clock). A read that came late (a loaded machine) places nothing
// late: the earliest arrival of all the reads fixes the line.

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

namespace testsupport {

class TimedRecording
{
public:
    // Records the sink `sink` of the server at PULSE_SERVER address `server` from now on.
    TimedRecording(const QString &server, const QString &sink);
    ~TimedRecording();
    TimedRecording(const TimedRecording &) = delete;
    TimedRecording &operator=(const TimedRecording &) = delete;

    bool started() const { return m_pid > 0; }
    // Stops recording; what was heard stays.
    void stop();
    // The moments (µs) where a sound louder than `thresholdDb` starts after at least `quietMs` of
    // quiet.
    QList<qint64> onsets(double thresholdDb = -30.0, int quietMs = 20) const;
    // The share of the 10 ms windows between `fromUs` and `toUs` louder than `thresholdDb`.
    double heardShare(qint64 fromUs, qint64 toUs, double thresholdDb = -40.0) const;
    // Whether the 10 ms window heard at `us` was louder than `thresholdDb`; false outside the recording.
    bool loudAt(qint64 us, double thresholdDb = -40.0) const;
    // How much has been recorded, in ms.
    qint64 recordedMs() const;

private:
    void read(int fd);
    qint64 sampleTime(qsizetype sample) const; // under m_mutex

    int m_pid = -1;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    QByteArray m_pcm;
    qint64 m_firstUs = 0; // the earliest estimate of the first sample's moment
    bool m_placed = false;
};

} // namespace testsupport
