#pragma once
// What a listener hears on a sink of a test's sound server, and when: parec on the sink's monitor,
// read on a thread of its own, each sample placed on the monotonic clock (g_get_monotonic_time's
// microseconds, GStreamer's system clock). A read that came late (a loaded machine) places nothing
// late: a sample is placed by the earliest of the reads in the two seconds after it. Only those: a
// monitor need not deliver the clock's number of samples (on a loaded machine a fed null sink's gave
// 180 ppm more, 50 ms in five minutes), and a line fixed by all the reads placed the early sound
// that much too early.
// The monitor hands the sink's sound over as the sink renders it, which a null sink does up to twice
// its latency (the recording's 10 ms) before it plays it: a sample is placed up to kMonitorLeadUs
// before it is heard, never after.

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

class TimedRecording
{
public:
    static constexpr qint64 kMonitorLeadUs = 20000;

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
    // Under m_mutex: the moment of `sample`; the first sample heard at `us`.
    qint64 sampleTime(qsizetype sample) const;
    qsizetype sampleAt(qint64 us) const;

    int m_pid = -1;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    QByteArray m_pcm;
    // For each read, the samples heard by then and the first sample's moment that implies.
    std::vector<std::pair<qsizetype, qint64>> m_reads;
};

} // namespace testsupport
