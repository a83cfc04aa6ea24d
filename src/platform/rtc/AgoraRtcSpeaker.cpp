#include "platform/rtc/AgoraRtcSpeaker.h"

#include "platform/rtc/AgoraRtcDeviceThread.h"
#include "platform/rtc/AgoraRtcGst.h"
#include "platform/rtc/AgoraRtcHandOver.h"
#include "platform/rtc/AgoraRtcMediaConfig.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <mutex>
#include <utility>

namespace {

// What waits for the sink: 25 buffers of 10 ms (older sound goes first).
constexpr int kQueuedBuffers = 25;
constexpr qint64 kBufferNs = 10'000'000;

} // namespace

// What the device thread, the bus and the peer's streaming threads share with the owner.
struct AgoraRtcSpeaker::State
{
    std::mutex mutex;
    quint64 play = 0; // the current play; a job or error of an earlier one changes nothing
    bool failed = false;
    bool closed = false;
    GstElement *source = nullptr; // the playing speaker's appsrc, once it opened
    std::function<void()> onFailed;

    void fail(quint64 which)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (closed || failed || which != play)
            return;
        failed = true;
        if (source)
            gst_object_unref(std::exchange(source, nullptr));
        if (onFailed)
            onFailed();
    }
};

AgoraRtcSpeaker::AgoraRtcSpeaker(const QString &name) : m_name(name), m_state(std::make_shared<State>()) {}

AgoraRtcSpeaker::~AgoraRtcSpeaker()
{
    close();
}

void AgoraRtcSpeaker::setFailureHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->onFailed = std::move(handler);
}

void AgoraRtcSpeaker::play(const QString &device)
{
    stop();
    m_device = device;
    if (device == QLatin1String(AgoraRtcMediaConfig::kNullSpeakerId) || !AgoraRtcGst::hasElement("pulsesink"))
        return;
    quint64 which = 0;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->closed)
            return;
        which = ++m_state->play;
        m_state->failed = false;
    }
    m_playing = true;
    // Untimed buffers, played back to back as they come: the sink's buffer takes up the network's
    // jitter. The source says how much it can hold, or the sink finds too little for its deadline.
    m_pipeline = AgoraRtcGst::parse(
        QStringLiteral("appsrc name=src is-live=true format=time min-latency=0 max-latency=%1 max-buffers=%2"
                       " leaky-type=downstream caps=audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved"
                       " ! pulsesink name=out")
            .arg(kQueuedBuffers * kBufferNs)
            .arg(kQueuedBuffers));
    if (!m_pipeline) {
        m_state->fail(which);
        return;
    }
    if (!device.isEmpty()) {
        // A property, never spliced into the description.
        GstElement *out = gst_bin_get_by_name(GST_BIN(m_pipeline), "out");
        g_object_set(out, "device", device.toUtf8().constData(), nullptr);
        gst_object_unref(out);
    }
    m_tag = AgoraRtcGst::tagSoundStream(m_pipeline);
    // A speaker that goes as it plays, or a device the server no longer has, says so here.
    AgoraRtcGst::watchBus(m_pipeline, m_name, [weak = std::weak_ptr<State>(m_state), which] {
        if (const std::shared_ptr<State> state = weak.lock())
            state->fail(which);
    });
    GstElement *source = gst_bin_get_by_name(GST_BIN(m_pipeline), "src");
    GstElement *pipeline = GST_ELEMENT(gst_object_ref(m_pipeline));
    AgoraRtcDeviceThread::post([state = m_state, pipeline, source, which]() mutable {
        bool current = false;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            current = !state->closed && which == state->play;
        }
        // Opening asks the sound server: a speaker stopped or closed meanwhile is never opened.
        if (current) {
            if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
                state->fail(which);
            } else {
                std::lock_guard<std::mutex> lock(state->mutex);
                if (!state->closed && !state->failed && which == state->play)
                    state->source = std::exchange(source, nullptr);
            }
        }
        if (source)
            gst_object_unref(source);
        gst_object_unref(pipeline);
    });
}

void AgoraRtcSpeaker::stop()
{
    GstElement *source = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        ++m_state->play;
        source = std::exchange(m_state->source, nullptr);
    }
    if (source)
        gst_object_unref(source);
    m_playing = false;
    // Its stop may wait on the sound server; it runs after the opening posted before it.
    AgoraRtcGst::releaseOnDeviceThread(m_pipeline, m_name);
}

void AgoraRtcSpeaker::close()
{
    stop();
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->closed = true;
        handler = std::move(m_state->onFailed);
    }
}

void AgoraRtcSpeaker::push(const QByteArray &pcm)
{
    if (!pcm.isEmpty() && isOpen())
        push(gst_buffer_new_memdup(pcm.constData(), gsize(pcm.size())));
}

bool AgoraRtcSpeaker::runsElsewhere() const
{
    return m_playing && isOpen() && AgoraRtcGst::runsElsewhere(m_tag, m_device);
}

bool AgoraRtcSpeaker::hasFailed() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_playing && m_state->failed;
}

void AgoraRtcSpeaker::keepInPlace()
{
    if (runsElsewhere())
        play(m_device);
}

bool AgoraRtcSpeaker::isOpen() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->source != nullptr;
}

void AgoraRtcSpeaker::push(GstBuffer *buffer)
{
    GstElement *source = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->source)
            source = GST_ELEMENT(gst_object_ref(m_state->source));
    }
    if (!source) {
        gst_buffer_unref(buffer);
        return;
    }
    // A member's buffers carry its peer pipeline's times, which mean nothing on this one's clock.
    // Its struct comes from GLib's slice allocator, which hands memory between threads by locks of
    // its own.
    buffer = gst_buffer_make_writable(buffer);
    AgoraRtcHandOver::acquired(buffer);
    GST_BUFFER_PTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DURATION(buffer) = GST_CLOCK_TIME_NONE;
    AgoraRtcHandOver::released(buffer);
    gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
    gst_object_unref(source);
}
