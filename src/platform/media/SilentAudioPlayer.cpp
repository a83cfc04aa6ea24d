#include "platform/media/SilentAudioPlayer.h"

#include "general/utils/logger/Log.h"
#include "platform/rtc/AgoraRtcGst.h"

#include <QFile>
#include <QFileInfo>

#include <gst/gst.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

constexpr int kLoadPollMs = 20;

const QString kName = QStringLiteral("silent player");
const QString kScanName = QStringLiteral("silent player length scan");

// Whether `head` (the bytes of a file from `at` on) starts with an MPEG audio frame's header.
bool isFrameHeader(const QByteArray &head, qsizetype at)
{
    if (at + 4 > head.size())
        return false;
    const auto byte = [&](qsizetype i) { return quint8(head[at + i]); };
    return byte(0) == 0xff && (byte(1) & 0xe0) == 0xe0 && ((byte(1) >> 3) & 3) != 1 // version
           && ((byte(1) >> 1) & 3) != 0                                             // layer
           && (byte(2) >> 4) != 15 && ((byte(2) >> 2) & 3) != 3;                    // bitrate, rate
}

// Whether the file is MPEG audio (an MP3) whose first frame carries no header that counts its
// frames (Xing or Info, as LAME writes it, or VBRI): a parser's length of it is then a guess from
// the bitrate of the frames it has seen, right only where that bitrate never changes. Reads a few
// bytes at the file's head, past an ID3v2 tag.
bool mpegAudioWithoutLengthHeader(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    qint64 start = 0;
    for (;;) {
        if (!file.seek(start))
            return false;
        const QByteArray tag = file.read(10);
        if (tag.size() < 10 || !tag.startsWith("ID3"))
            break;
        qint64 size = 0;
        for (int i = 6; i < 10; ++i)
            size = (size << 7) | (quint8(tag[i]) & 0x7f);
        start += 10 + size + ((quint8(tag[5]) & 0x10) ? 10 : 0);
    }
    // The first frame, maybe after a little padding.
    const QByteArray head = file.read(4096);
    qsizetype at = 0;
    while (at + 4 <= head.size() && !isFrameHeader(head, at))
        ++at;
    if (at + 4 > head.size())
        return false;
    const quint8 flags = quint8(head[at + 1]);
    const bool mpeg1 = ((flags >> 3) & 3) == 3;
    const bool mono = (quint8(head[at + 3]) >> 6) == 3;
    const qsizetype sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const auto says = [&](qsizetype offset, const char *id) { return head.mid(at + offset, 4) == id; };
    for (const qsizetype offset : {4 + sideInfo, 4 + 2 + sideInfo}) { // without a CRC, and with one
        if (says(offset, "Xing") || says(offset, "Info"))
            return false;
    }
    return !says(4 + 32, "VBRI");
}

// The length the pipeline's parser or demuxer tells, in ms; 0 when it tells none.
qint64 toldLength(GstElement *pipeline)
{
    gint64 length = 0;
    if (!gst_element_query_duration(pipeline, GST_FORMAT_TIME, &length) || length <= 0)
        return 0;
    return length / GST_MSECOND;
}

} // namespace

struct SilentAudioPlayer::Gate
{
    std::mutex mutex;
    SilentAudioPlayer *owner = nullptr;

    // Any thread: `work` runs on the owner's thread, unless the gate has closed.
    void post(std::function<void()> work)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (owner)
            owner->postToMain(std::move(work));
    }
    void close()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        owner = nullptr;
    }
};

SilentAudioPlayer::SilentAudioPlayer(QObject *parent) : QObject(parent)
{
    m_loadPoll.setInterval(kLoadPollMs);
    connect(&m_loadPoll, &QTimer::timeout, this, &SilentAudioPlayer::pollLoad);
}

SilentAudioPlayer::~SilentAudioPlayer()
{
    releasePipeline();
}

void SilentAudioPlayer::setSource(const QString &path)
{
    releasePipeline();
    m_path = path;
    m_loaded = false;
    m_atEnd = false;
    m_pendingSeek = -1;
    m_guessedDuration = 0;
    if (m_duration != 0) {
        m_duration = 0;
        emit durationChanged(0);
    }
    setState(State::Stopped);
    if (path.isEmpty())
        return;
    // The clock is the sink's: the file plays in real time, into nothing.
    m_pipeline = AgoraRtcGst::parse(
        QStringLiteral("filesrc name=file ! decodebin ! audioconvert ! fakesink name=clock sync=true"));
    if (!m_pipeline) {
        QTimer::singleShot(0, this, [this, generation = m_generation] {
            if (generation == m_generation)
                emit failed();
        });
        return;
    }
    if (GstElement *file = gst_bin_get_by_name(GST_BIN(m_pipeline), "file")) {
        g_object_set(file, "location", QFile::encodeName(QFileInfo(path).absoluteFilePath()).constData(), nullptr);
        gst_object_unref(file);
    }
    const quint64 generation = m_generation;
    m_gate = std::make_shared<Gate>();
    m_gate->owner = this;
    // Through this object's main queue: its wake-up still queued when it goes is dropped with it,
    // and none comes once its gate has closed.
    AgoraRtcGst::watchBus(
        m_pipeline, kName,
        [gate = m_gate, this, generation] {
            gate->post([this, generation] {
                if (generation == m_generation)
                    onError();
            });
        },
        [gate = m_gate, this, generation] {
            gate->post([this, generation] {
                if (generation == m_generation)
                    onEnd();
            });
        });
    m_loadPolls = 0;
    m_loadPoll.start();
    if (gst_element_set_state(m_pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == m_generation)
                onError();
        });
}

void SilentAudioPlayer::play()
{
    if (!m_pipeline)
        return;
    if (m_atEnd) {
        m_atEnd = false;
        if (m_loaded)
            gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH), 0);
    }
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    setState(State::Playing);
}

void SilentAudioPlayer::pause()
{
    if (!m_pipeline)
        return;
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    setState(State::Paused);
}

void SilentAudioPlayer::stop()
{
    if (!m_pipeline)
        return;
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    m_pendingSeek = -1;
    if (m_loaded && !m_atEnd)
        gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH), 0);
    setState(State::Stopped);
}

void SilentAudioPlayer::setPosition(qint64 ms)
{
    if (!m_pipeline)
        return;
    ms = std::max<qint64>(ms, 0);
    if (!m_loaded) {
        m_pendingSeek = ms;
        return;
    }
    m_atEnd = false;
    gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                            ms * GST_MSECOND);
}

qint64 SilentAudioPlayer::position() const
{
    if (!m_pipeline || !m_loaded)
        return 0;
    if (m_atEnd)
        return m_duration;
    gint64 position = 0;
    if (!gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &position) || position < 0)
        return 0;
    return position / GST_MSECOND;
}

void SilentAudioPlayer::postToMain(std::function<void()> work)
{
    m_mainQueue.postTo(this, std::move(work));
    // What this thread read of the object (the wake-up reads its class) goes to the release of its
    // pipeline, which joins this thread through GStreamer's locks.
    AgoraRtcHandOver::released(this);
}

void SilentAudioPlayer::runMainQueue()
{
    // An item may end this object (a row drops its player when the file fails).
    m_mainQueue.runAll(this);
}

void SilentAudioPlayer::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void SilentAudioPlayer::pollLoad()
{
    if (!m_pipeline) {
        m_loadPoll.stop();
        return;
    }
    if (m_lengthScan) {
        // A scan that outlasts the load's time leaves the length unknown; the file still plays.
        if (++m_loadPolls * kLoadPollMs >= kLoadTimeoutMs) {
            logWarning(QStringLiteral("media %1 gave up on %2: not read within %3 ms")
                           .arg(kScanName, QFileInfo(m_path).fileName())
                           .arg(kLoadTimeoutMs));
            AgoraRtcGst::releaseElsewhere(m_lengthScan, kScanName);
            setDuration(m_guessedDuration);
            finishLoad();
        }
        return;
    }
    GstState current = GST_STATE_NULL;
    gst_element_get_state(m_pipeline, &current, nullptr, 0);
    if (current >= GST_STATE_PAUSED) {
        // Prerolled: the first samples reached the sink. A parser that has seen only those may not
        // know the length yet (it estimates it after a second or more of frames), or only guess it.
        m_guessedDuration = toldLength(m_pipeline);
        if (m_guessedDuration <= 0 || mpegAudioWithoutLengthHeader(m_path))
            startLengthScan();
        if (!m_lengthScan) {
            setDuration(m_guessedDuration);
            finishLoad();
        }
        return;
    }
    if (++m_loadPolls * kLoadPollMs >= kLoadTimeoutMs) {
        logWarning(QStringLiteral("media %1 gave up on %2: not loaded within %3 ms")
                       .arg(kName, QFileInfo(m_path).fileName())
                       .arg(kLoadTimeoutMs));
        onError();
    }
}

void SilentAudioPlayer::finishLoad()
{
    m_loadPoll.stop();
    m_loaded = true;
    applyPendingSeek();
    emit loaded();
}

void SilentAudioPlayer::startLengthScan()
{
    // The sink keeps the last frame, whose end is the file's length.
    m_lengthScan = AgoraRtcGst::parse(QStringLiteral(
        "filesrc name=file ! parsebin ! fakesink name=end sync=false async=false enable-last-sample=true"));
    if (!m_lengthScan)
        return;
    if (GstElement *file = gst_bin_get_by_name(GST_BIN(m_lengthScan), "file")) {
        g_object_set(file, "location", QFile::encodeName(QFileInfo(m_path).absoluteFilePath()).constData(), nullptr);
        gst_object_unref(file);
    }
    const quint64 generation = m_generation;
    auto done = [gate = m_gate, this, generation](bool whole) {
        gate->post([this, generation, whole] {
            if (generation == m_generation && m_lengthScan)
                onLengthScanned(whole);
        });
    };
    AgoraRtcGst::watchBus(
        m_lengthScan, kScanName, [done] { done(false); }, [done] { done(true); });
    if (gst_element_set_state(m_lengthScan, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        AgoraRtcGst::releaseElsewhere(m_lengthScan, kScanName);
}

void SilentAudioPlayer::onLengthScanned(bool whole)
{
    qint64 length = 0;
    if (whole) {
        // Where the last frame ends; the parser's own length at the end is still a guess from the
        // average bitrate where no header counted the frames.
        if (GstElement *end = gst_bin_get_by_name(GST_BIN(m_lengthScan), "end")) {
            GstSample *sample = nullptr;
            g_object_get(end, "last-sample", &sample, nullptr);
            GstBuffer *buffer = sample ? gst_sample_get_buffer(sample) : nullptr;
            if (buffer && GST_BUFFER_PTS_IS_VALID(buffer) && GST_BUFFER_DURATION_IS_VALID(buffer))
                length = qint64((GST_BUFFER_PTS(buffer) + GST_BUFFER_DURATION(buffer)) / GST_MSECOND);
            if (sample)
                gst_sample_unref(sample);
            gst_object_unref(end);
        }
        if (length <= 0)
            length = toldLength(m_lengthScan);
    }
    AgoraRtcGst::releaseElsewhere(m_lengthScan, kScanName);
    setDuration(length > 0 ? length : m_guessedDuration);
    finishLoad();
}

void SilentAudioPlayer::setDuration(qint64 ms)
{
    if (ms <= 0 || ms == m_duration)
        return;
    m_duration = ms;
    emit durationChanged(ms);
}

void SilentAudioPlayer::applyPendingSeek()
{
    const qint64 ms = std::exchange(m_pendingSeek, -1);
    if (ms > 0)
        setPosition(ms);
}

void SilentAudioPlayer::onEnd()
{
    if (!m_pipeline)
        return;
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    m_atEnd = true;
    setState(State::Stopped);
    emit ended();
}

void SilentAudioPlayer::onError()
{
    if (!m_pipeline)
        return;
    releasePipeline();
    m_loaded = false;
    setState(State::Stopped);
    emit failed();
}

void SilentAudioPlayer::releasePipeline()
{
    ++m_generation;
    m_loadPoll.stop();
    if (m_gate)
        m_gate->close();
    m_gate.reset();
    AgoraRtcGst::releaseElsewhere(m_lengthScan, kScanName);
    AgoraRtcGst::releaseElsewhere(m_pipeline, kName);
    AgoraRtcHandOver::acquired(this);
}
