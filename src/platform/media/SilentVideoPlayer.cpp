#include "platform/media/SilentVideoPlayer.h"

#include "general/utils/logger/Log.h"
#include "platform/rtc/AgoraRtcGst.h"
#include "platform/rtc/AgoraRtcHandOver.h"
#include "platform/rtc/AgoraRtcJobThread.h"

#include <QFileInfo>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

namespace {

constexpr int kLoadPollMs = 20;
// How long the process's end waits for the players' pipelines still stopping.
constexpr int kTeardownWaitMs = 500;

const QString kName = QStringLiteral("video player");

// The pictures as the members' pictures are drawn: RGB32 with square pixels.
const QString kPictureBranch =
    QStringLiteral("videoconvert ! videoscale ! video/x-raw,format=BGRx,pixel-aspect-ratio=1/1 ! "
                   "appsink name=pictures sync=true max-buffers=1 drop=false enable-last-sample=false qos=true "
                   "max-lateness=20000000");

// The one thread on which the video players' pipelines change state, seek and stop, one job at a
// time, in the order asked: none of it may hold the window, and none of it waits on a sound server.
AgoraRtcJobThread &worker()
{
    static AgoraRtcJobThread &instance = AgoraRtcJobThread::forProcess("pemvo-video", kTeardownWaitMs);
    return instance;
}

} // namespace

// What the streaming threads reach, behind one lock that the owner closes before it goes (or
// loads another file): nothing is posted to it afterwards.
struct SilentVideoPlayer::Shared
{
    std::mutex mutex;
    bool open = true;
    SilentVideoPlayer *owner = nullptr;
    // An error came: the state changes asked after it are not tried again (each would post it anew).
    bool failed = false;
    AgoraRtcMainQueue queue;
    bool pictures = false; // the picture branch is made
    int tracks = 0;        // the tracks linked to a sink
    QImage latest;
    bool frameQueued = false;
    // Seeks asked and done: until the last is done, the position is where it goes (a play after
    // the end would show the end for a tick).
    std::atomic<quint64> seeksAsked{0};
    std::atomic<quint64> seeksDone{0};

    struct Held : AgoraRtcHandOver::Held
    {
        explicit Held(Shared &shared) : AgoraRtcHandOver::Held(shared.mutex, &shared) {}
    };

    // Under the lock.
    void postHeld(std::function<void(SilentVideoPlayer &)> work)
    {
        if (!open)
            return;
        SilentVideoPlayer *player = owner;
        queue.postTo(player, [player, work = std::move(work)] { work(*player); });
    }
    void post(std::function<void(SilentVideoPlayer &)> work)
    {
        const Held held(*this);
        postHeld(std::move(work));
    }
    bool isOpen()
    {
        const Held held(*this);
        return open;
    }
    int linkedTracks()
    {
        const Held held(*this);
        return tracks;
    }
    // Whether a state change asked for still serves: not once its owner let go, nor after an error.
    bool wanted()
    {
        const Held held(*this);
        return open && !failed;
    }
    void fail()
    {
        const Held held(*this);
        failed = true;
        postHeld([](SilentVideoPlayer &player) { player.onError(); });
    }
    void close()
    {
        const Held held(*this);
        open = false;
        latest = QImage();
    }
    // Keeps only the newest picture: a window that falls behind skips pictures, it never piles them up.
    void offerFrame(QImage frame)
    {
        const Held held(*this);
        if (!open)
            return;
        latest = std::move(frame);
        if (std::exchange(frameQueued, true))
            return;
        postHeld([](SilentVideoPlayer &player) { player.takeFrame(); });
    }
    QImage takeFrame()
    {
        const Held held(*this);
        frameQueued = false;
        return std::exchange(latest, QImage());
    }
};

namespace {

using SharedRef = std::shared_ptr<SilentVideoPlayer::Shared>;

GstFlowReturn deliverFrame(GstAppSink *sink, bool preroll, gpointer data)
{
    AgoraRtcHandOver::acquired(data);
    SilentVideoPlayer::Shared &shared = **static_cast<SharedRef *>(data);
    GstSample *sample = preroll ? gst_app_sink_pull_preroll(sink) : gst_app_sink_pull_sample(sink);
    if (!sample)
        return preroll ? GST_FLOW_OK : GST_FLOW_EOS;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    GstMapInfo map;
    if (shared.isOpen() && buffer && gst_video_info_from_caps(&info, gst_sample_get_caps(sample))
        && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const QImage view(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                          GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32);
        QImage frame = view.copy();
        gst_buffer_unmap(buffer, &map);
        shared.offerFrame(std::move(frame));
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

void freeShared(gpointer data)
{
    AgoraRtcHandOver::acquired(data);
    delete static_cast<SharedRef *>(data);
}

// A decoded track: the first picture track to the frames, every other track into a clocked
// fakesink. Never left unlinked: the demuxer would stop the whole file on it.
void trackAdded(GstElement *decode, GstPad *pad, gpointer data)
{
    AgoraRtcHandOver::acquired(data);
    const SharedRef &shared = *static_cast<SharedRef *>(data);
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const bool video = caps && gst_caps_get_size(caps) > 0
                       && g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/");
    if (caps)
        gst_caps_unref(caps);
    bool pictures = false;
    {
        const SilentVideoPlayer::Shared::Held held(*shared);
        if (!shared->open)
            return;
        pictures = video && !std::exchange(shared->pictures, true);
    }
    // Made outside the lock: the first one loads its plugins, which the owner's close must not wait for.
    GstElement *branch = nullptr;
    if (pictures) {
        branch = AgoraRtcGst::parseBin(kPictureBranch, QStringLiteral("video pictures"));
    } else {
        branch = gst_element_factory_make("fakesink", nullptr);
        if (branch)
            g_object_set(branch, "sync", TRUE, "enable-last-sample", FALSE, nullptr);
    }
    if (!branch)
        return;
    gst_object_ref_sink(branch);
    if (pictures) {
        GstElement *sink = gst_bin_get_by_name(GST_BIN(branch), "pictures");
        GstAppSinkCallbacks callbacks{};
        callbacks.new_preroll = [](GstAppSink *sink, gpointer data) { return deliverFrame(sink, true, data); };
        callbacks.new_sample = [](GstAppSink *sink, gpointer data) { return deliverFrame(sink, false, data); };
        auto *sinkData = new SharedRef(shared);
        AgoraRtcHandOver::released(sinkData);
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, sinkData, freeShared);
        gst_object_unref(sink);
    }
    GstObject *pipeline = gst_element_get_parent(decode);
    {
        // Held through the linking: the owner's close (before the pipeline's stop) waits for it, so
        // no branch is added to a pipeline on its way down.
        const SilentVideoPlayer::Shared::Held held(*shared);
        if (pipeline && shared->open) {
            gst_bin_add(GST_BIN(pipeline), branch);
            gst_element_sync_state_with_parent(branch);
            GstPad *sinkPad = gst_element_get_static_pad(branch, "sink");
            if (gst_pad_link(pad, sinkPad) == GST_PAD_LINK_OK)
                ++shared->tracks;
            else
                logWarning(QStringLiteral("media %1 cannot take a track: ").arg(kName)
                           + QString::fromUtf8(GST_OBJECT_NAME(pad)));
            gst_object_unref(sinkPad);
        }
    }
    if (pipeline)
        gst_object_unref(pipeline);
    gst_object_unref(branch);
}

} // namespace

SilentVideoPlayer::SilentVideoPlayer(QObject *parent) : QObject(parent)
{
    m_loadPoll.setInterval(kLoadPollMs);
    connect(&m_loadPoll, &QTimer::timeout, this, &SilentVideoPlayer::pollLoad);
    m_positionTimer.setInterval(kPositionIntervalMs);
    connect(&m_positionTimer, &QTimer::timeout, this, [this] { emit positionChanged(position()); });
}

SilentVideoPlayer::~SilentVideoPlayer()
{
    releasePipeline();
}

bool SilentVideoPlayer::drain(int ms)
{
    return worker().drain(ms);
}

void SilentVideoPlayer::prepare()
{
    static std::once_flag once;
    std::call_once(once, [] {
        worker().post([] {
            AgoraRtcGst::loadPlugins({"filesrc", "decodebin", "typefind", "videoconvert", "videoscale", "capsfilter",
                                      "appsink", "fakesink"});
        });
    });
}

void SilentVideoPlayer::setSource(const QString &path)
{
    releasePipeline();
    m_path = path;
    m_loaded = false;
    m_atEnd = false;
    m_pendingSeek = -1;
    m_videoSize = QSize();
    if (m_duration != 0) {
        m_duration = 0;
        emit durationChanged(0);
    }
    setState(State::Stopped);
    if (path.isEmpty())
        return;
    m_pipeline = AgoraRtcGst::parse(QStringLiteral("filesrc name=file ! decodebin name=decode"));
    if (!m_pipeline) {
        QTimer::singleShot(0, this, [this, path] {
            if (path == m_path && !m_pipeline)
                emit failed();
        });
        return;
    }
    m_shared = std::make_shared<Shared>();
    m_shared->owner = this;
    if (GstElement *file = gst_bin_get_by_name(GST_BIN(m_pipeline), "file")) {
        g_object_set(file, "location", QFile::encodeName(QFileInfo(path).absoluteFilePath()).constData(), nullptr);
        gst_object_unref(file);
    }
    if (GstElement *decode = gst_bin_get_by_name(GST_BIN(m_pipeline), "decode")) {
        auto *data = new SharedRef(m_shared);
        AgoraRtcHandOver::released(data);
        g_signal_connect_data(
            decode, "pad-added", G_CALLBACK(trackAdded), data, [](gpointer data, GClosure *) { freeShared(data); },
            GConnectFlags(0));
        gst_object_unref(decode);
    }
    const std::weak_ptr<Shared> weak = m_shared;
    AgoraRtcGst::watchBus(
        m_pipeline, kName,
        [weak] {
            if (const SharedRef shared = weak.lock())
                shared->fail();
        },
        [weak] {
            if (const SharedRef shared = weak.lock())
                shared->post([](SilentVideoPlayer &player) { player.onEnd(); });
        });
    AgoraRtcHandOver::released(m_shared.get());
    m_loadPolls = 0;
    m_loadPoll.start();
    // Paused on its first picture; a failure shows on the bus.
    onWorker([](GstElement *pipeline) { gst_element_set_state(pipeline, GST_STATE_PAUSED); });
}

void SilentVideoPlayer::play()
{
    if (!m_pipeline)
        return;
    if (m_atEnd) {
        m_atEnd = false;
        if (m_loaded)
            seekTo(0, false);
    }
    setState(State::Playing);
    // Not before it has loaded: its sinks come with its tracks, and only prerolled do they keep
    // to the clock.
    if (!m_loaded)
        return;
    changeState(GST_STATE_PLAYING);
    m_positionTimer.start();
}

void SilentVideoPlayer::pause()
{
    if (!m_pipeline)
        return;
    changeState(GST_STATE_PAUSED);
    setState(State::Paused);
}

void SilentVideoPlayer::stop()
{
    if (!m_pipeline)
        return;
    changeState(GST_STATE_PAUSED);
    m_pendingSeek = -1;
    if (m_loaded && !m_atEnd)
        seekTo(0, false);
    setState(State::Stopped);
}

void SilentVideoPlayer::setPosition(qint64 ms)
{
    if (!m_pipeline)
        return;
    ms = std::max<qint64>(ms, 0);
    if (!m_loaded) {
        m_pendingSeek = ms;
        return;
    }
    m_atEnd = false;
    seekTo(ms, true);
}

bool SilentVideoPlayer::hasPictures() const
{
    const Shared::Held held(*m_shared);
    return m_shared->pictures;
}

qint64 SilentVideoPlayer::position() const
{
    if (!m_pipeline || !m_loaded)
        return 0;
    if (m_atEnd)
        return m_duration;
    if (m_shared->seeksDone.load() != m_shared->seeksAsked.load())
        return m_seekTarget;
    // Read from the sinks' clock: it takes their object locks only, never a streaming lock.
    gint64 position = 0;
    if (!gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &position) || position < 0)
        return 0;
    return position / GST_MSECOND;
}

void SilentVideoPlayer::runMainQueue()
{
    if (m_shared)
        m_shared->queue.runAll(this);
}

void SilentVideoPlayer::setState(State state)
{
    if (state != State::Playing)
        m_positionTimer.stop();
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
    emit positionChanged(position());
}

void SilentVideoPlayer::pollLoad()
{
    if (!m_pipeline) {
        m_loadPoll.stop();
        return;
    }
    // Never waits: the current state as it stands.
    GstState current = GST_STATE_NULL;
    GstState pending = GST_STATE_VOID_PENDING;
    gst_element_get_state(m_pipeline, &current, &pending, 0);
    // Prerolled: each track's sink has its first buffer.
    if (current >= GST_STATE_PAUSED && pending == GST_STATE_VOID_PENDING && m_shared->linkedTracks() > 0) {
        m_loadPoll.stop();
        m_loaded = true;
        gint64 length = 0;
        if (gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &length) && length > 0
            && length / GST_MSECOND != m_duration) {
            m_duration = length / GST_MSECOND;
            emit durationChanged(m_duration);
        }
        // The first picture, prerolled before the pipeline counted as paused, may still be queued.
        takeFrame();
        applyPendingSeek();
        if (m_state == State::Playing) {
            changeState(GST_STATE_PLAYING);
            m_positionTimer.start();
        }
        emit loaded();
        emit positionChanged(position());
        return;
    }
    if (++m_loadPolls * kLoadPollMs >= kLoadTimeoutMs) {
        logWarning(QStringLiteral("media %1 gave up on %2: not loaded within %3 ms")
                       .arg(kName, QFileInfo(m_path).fileName())
                       .arg(kLoadTimeoutMs));
        onError();
    }
}

void SilentVideoPlayer::takeFrame()
{
    if (!m_shared)
        return;
    const QImage frame = m_shared->takeFrame();
    if (frame.isNull())
        return;
    ++m_framesDelivered;
    if (m_videoSize.isEmpty())
        m_videoSize = frame.size();
    emit frameReady(frame);
}

void SilentVideoPlayer::applyPendingSeek()
{
    const qint64 ms = std::exchange(m_pendingSeek, -1);
    if (ms > 0)
        setPosition(ms);
}

void SilentVideoPlayer::seekTo(qint64 ms, bool accurate)
{
    const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | (accurate ? GST_SEEK_FLAG_ACCURATE : 0));
    m_seekTarget = ms;
    const quint64 seek = ++m_shared->seeksAsked;
    // A flushing seek waits for the streaming threads to let go.
    onWorker([ms, flags, seek, shared = m_shared.get()](GstElement *pipeline) {
        gst_element_seek_simple(pipeline, GST_FORMAT_TIME, flags, ms * GST_MSECOND);
        shared->seeksDone = seek;
    });
}

void SilentVideoPlayer::onWorker(std::function<void(GstElement *)> change)
{
    GstElement *pipeline = GST_ELEMENT(gst_object_ref(m_pipeline));
    worker().post([pipeline, shared = m_shared, change = std::move(change)] {
        // Not for a player gone or given another file meanwhile, nor after an error: that pipeline
        // is on its way out.
        if (shared->wanted())
            change(pipeline);
        gst_object_unref(pipeline);
    });
}

void SilentVideoPlayer::changeState(int state)
{
    onWorker([state](GstElement *pipeline) { gst_element_set_state(pipeline, GstState(state)); });
}

void SilentVideoPlayer::onEnd()
{
    if (!m_pipeline)
        return;
    changeState(GST_STATE_PAUSED);
    m_atEnd = true;
    setState(State::Stopped);
    emit ended();
}

void SilentVideoPlayer::onError()
{
    if (!m_pipeline)
        return;
    releasePipeline();
    m_loaded = false;
    setState(State::Stopped);
    emit failed();
}

void SilentVideoPlayer::releasePipeline()
{
    m_loadPoll.stop();
    m_positionTimer.stop();
    if (m_shared) {
        // Nothing of this pipeline reaches this object any more.
        m_shared->close();
        m_shared.reset();
    }
    GstElement *pipeline = std::exchange(m_pipeline, nullptr);
    if (!pipeline)
        return;
    worker().post([pipeline]() mutable { AgoraRtcGst::release(pipeline, kName); });
}
