/*
 * Runs parec as a child, drains its pipe on a thread and answers questions about the sound from
 * the bytes gathered. With each read the thread notes the latest moment at which sample 0 can have
 * been heard; sampleTime turns a sample's index into a clock time from those notes, and sampleAt
 * goes the other way. Buffer and notes are shared under m_mutex, which the public queries take
 * before calling either.
 */
#include "support/TimedRecording.h"

#include <QtEndian>

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr qint64 kRate = 48000;
constexpr qsizetype kWindow = 480; // 10 ms
constexpr qsizetype kPlacingSamples = 2 * kRate;

double windowRms(const QByteArray &pcm, qsizetype first, qsizetype count)
{
    double sum = 0;
    for (qsizetype i = first; i < first + count; ++i) {
        const double sample = qFromLittleEndian<qint16>(pcm.constData() + i * 2);
        sum += sample * sample;
    }
    return std::sqrt(sum / double(std::max<qsizetype>(count, 1)));
}

} // namespace

TimedRecording::TimedRecording(const QString &server, const QString &sink)
{
    int pipe[2];
    // Both ends close on exec, so no other program started meanwhile can hold the write end open
    // and keep the reader from seeing the end. dup2's copy on parec's stdout does not inherit the
    // flag.
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return;
    const QByteArray address = server.toUtf8();
    const QByteArray device = QStringLiteral("--device=%1.monitor").arg(sink).toUtf8();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipe[1], STDOUT_FILENO);
        ::setenv("PULSE_SERVER", address.constData(), 1);
        ::execlp("parec", "parec", device.constData(), "--format=s16le", "--rate=48000", "--channels=1",
                 "--latency-msec=10", "--raw", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(pipe[1]);
    if (pid < 0) {
        ::close(pipe[0]);
        return;
    }
    m_pid = pid;
    m_reader = std::thread([this, fd = pipe[0]] { read(fd); });
}

TimedRecording::~TimedRecording()
{
    stop();
}

// parec has to end before the join: the reader leaves its loop once the pipe's write end is
// closed. A second call finds neither a pid nor a joinable thread and does nothing.
void TimedRecording::stop()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    if (m_reader.joinable())
        m_reader.join();
}

void TimedRecording::read(int fd)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        // Taken before the lock, so waiting for a query to finish does not make the read look
        // later than it was.
        const qint64 now = g_get_monotonic_time();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pcm.append(buffer, qsizetype(n));
        // The last whole sample read was heard at the latest now.
        const qsizetype heard = m_pcm.size() / 2;
        m_reads.emplace_back(heard, now - qint64(heard) * 1000000 / kRate);
    }
    ::close(fd);
}

// Needs m_reads sorted by sample count, which holds because m_pcm only grows. With reads {480,
// 1000000} and {960, 1030000}, sample 480 takes the smaller start and lands at 1000000 + 10000 =
// 1010000. A sample past the last read is placed by that read.
qint64 TimedRecording::sampleTime(qsizetype sample) const
{
    const qint64 offset = qint64(sample) * 1000000 / kRate;
    if (m_reads.empty())
        return offset;
    auto read = std::lower_bound(m_reads.begin(), m_reads.end(), sample,
                                 [](const std::pair<qsizetype, qint64> &r, qsizetype s) { return r.first < s; });
    if (read == m_reads.end())
        read = std::prev(m_reads.end());
    qint64 first = read->second;
    for (; read != m_reads.end() && read->first <= sample + kPlacingSamples; ++read)
        first = std::min(first, read->second);
    return first + offset;
}

qsizetype TimedRecording::sampleAt(qint64 us) const
{
    // The placing moves slowly: two steps from a guess come within a sample or so.
    qsizetype sample = 0;
    // Each step turns the remaining error into samples: 10000 µs off moves the index by 480.
    for (int step = 0; step < 3; ++step)
        sample = std::max<qsizetype>(0, sample + (us - sampleTime(sample)) * kRate / 1000000);
    return sample;
}

qint64 TimedRecording::recordedMs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return qint64(m_pcm.size() / 2) * 1000 / kRate;
}

QList<qint64> TimedRecording::onsets(double thresholdDb, int quietMs) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const double threshold = 32768.0 * std::pow(10.0, thresholdDb / 20.0);
    const qsizetype samples = m_pcm.size() / 2;
    // 20 ms makes 2 windows. At least one is required, so a sound already loud in the first window
    // gives no onset.
    const qsizetype quietWindows = std::max(1, quietMs / 10);
    QList<qint64> found;
    qsizetype quiet = 0;
    for (qsizetype w = 0; (w + 1) * kWindow <= samples; ++w) {
        if (windowRms(m_pcm, w * kWindow, kWindow) <= threshold) {
            ++quiet;
            continue;
        }
        if (quiet >= quietWindows) {
            // The first loud sample of the window, to the millisecond.
            qsizetype at = w * kWindow;
            while (at < (w + 1) * kWindow
                   && std::abs(qFromLittleEndian<qint16>(m_pcm.constData() + at * 2)) <= threshold)
                ++at;
            found.append(sampleTime(at));
        }
        quiet = 0;
    }
    return found;
}

bool TimedRecording::loudAt(qint64 us, double thresholdDb) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_reads.empty() || us < sampleTime(0))
        return false;
    const qsizetype window = sampleAt(us) / kWindow;
    if ((window + 1) * kWindow > m_pcm.size() / 2)
        return false;
    return windowRms(m_pcm, window * kWindow, kWindow) > 32768.0 * std::pow(10.0, thresholdDb / 20.0);
}

double TimedRecording::heardShare(qint64 fromUs, qint64 toUs, double thresholdDb) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const double threshold = 32768.0 * std::pow(10.0, thresholdDb / 20.0);
    const qsizetype samples = m_pcm.size() / 2;
    qsizetype windows = 0;
    qsizetype loud = 0;
    for (qsizetype w = 0; (w + 1) * kWindow <= samples; ++w) {
        const qint64 at = sampleTime(w * kWindow);
        // Only windows lying wholly inside the range count; with none, the share is 0.
        if (at < fromUs || sampleTime((w + 1) * kWindow) > toUs)
            continue;
        ++windows;
        loud += windowRms(m_pcm, w * kWindow, kWindow) > threshold ? 1 : 0;
    }
    return windows == 0 ? 0.0 : double(loud) / double(windows);
}

} // namespace testsupport
