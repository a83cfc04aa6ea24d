#include "platform/media/SilentAudioPlayer.h"

#include "general/utils/logger/Log.h"
#include "platform/rtc/AgoraRtcGst.h"

#include <QFileInfo>

#include <gst/gst.h>

#include <algorithm>
#include <utility>

namespace {

constexpr int kLoadPollMs = 20;

const QString kName = QStringLiteral("silent player");
const QString kScanName = QStringLiteral("silent player length scan");

} // namespace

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
    // Posted to this object: a call still queued when it goes is dropped with it, and none comes
    // once its pipeline has stopped.
    AgoraRtcGst::watchBus(
        m_pipeline, kName,
        [this, generation] {
            QMetaObject::invokeMethod(
                this,
                [this, generation] {
                    if (generation == m_generation)
                        onError();
                },
                Qt::QueuedConnection);
        },
        [this, generation] {
            QMetaObject::invokeMethod(
                this,
                [this, generation] {
                    if (generation == m_generation)
                        onEnd();
                },
                Qt::QueuedConnection);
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
            AgoraRtcGst::release(m_lengthScan, kScanName);
            finishLoad();
        }
        return;
    }
    GstState current = GST_STATE_NULL;
    gst_element_get_state(m_pipeline, &current, nullptr, 0);
    if (current >= GST_STATE_PAUSED) {
        // Prerolled: the first samples reached the sink. A parser that has seen only those may not
        // know the length yet (it estimates it after a second or more of frames).
        readDuration();
        if (m_duration <= 0)
            startLengthScan();
        if (!m_lengthScan)
            finishLoad();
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
    m_lengthScan = AgoraRtcGst::parse(
        QStringLiteral("filesrc name=file ! parsebin ! fakesink sync=false async=false enable-last-sample=false"));
    if (!m_lengthScan)
        return;
    if (GstElement *file = gst_bin_get_by_name(GST_BIN(m_lengthScan), "file")) {
        g_object_set(file, "location", QFile::encodeName(QFileInfo(m_path).absoluteFilePath()).constData(), nullptr);
        gst_object_unref(file);
    }
    const quint64 generation = m_generation;
    auto done = [this, generation](bool whole) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, whole] {
                if (generation == m_generation && m_lengthScan)
                    onLengthScanned(whole);
            },
            Qt::QueuedConnection);
    };
    AgoraRtcGst::watchBus(
        m_lengthScan, kScanName, [done] { done(false); }, [done] { done(true); });
    if (gst_element_set_state(m_lengthScan, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        AgoraRtcGst::release(m_lengthScan, kScanName);
}

void SilentAudioPlayer::onLengthScanned(bool whole)
{
    gint64 length = 0;
    if (whole && gst_element_query_duration(m_lengthScan, GST_FORMAT_TIME, &length) && length > 0) {
        m_duration = length / GST_MSECOND;
        emit durationChanged(m_duration);
    }
    AgoraRtcGst::release(m_lengthScan, kScanName);
    finishLoad();
}

void SilentAudioPlayer::readDuration()
{
    gint64 length = 0;
    if (!gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &length) || length <= 0)
        return;
    const qint64 ms = length / GST_MSECOND;
    if (ms == m_duration)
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
    AgoraRtcGst::release(m_lengthScan, kScanName);
    AgoraRtcGst::release(m_pipeline, kName);
}
