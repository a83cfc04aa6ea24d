#include "platform/rtc/AgoraRtcGst.h"

#include "general/utils/logger/Log.h"
#include "general/utils/logger/PipelineMessageObserver.h"
#include "platform/media/SoundServerWatch.h"
#include "platform/rtc/AgoraRtcDeviceThread.h"
#include "platform/rtc/AgoraRtcHandOver.h"
#include "platform/rtc/AgoraRtcJobThread.h"
#include "platform/rtc/AgoraRtcRealtime.h"

#include <QCoreApplication>
#include <QStringList>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>

namespace AgoraRtcGst {

namespace {

// Set on a pipeline's bus as release takes it down.
constexpr char kStopping[] = "pemvo-stopping";

} // namespace

bool ensureInitialized()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        GError *error = nullptr;
        ok = gst_init_check(nullptr, nullptr, &error);
        if (!ok) {
            logWarning(QStringLiteral("GStreamer cannot start: ")
                       + QString::fromUtf8(error ? error->message : "unknown error"));
            g_clear_error(&error);
            return;
        }
        // Detailed levels print ICE credentials; errors reach the log through the bus instead.
        gst_debug_set_active(FALSE);
        gst_debug_set_default_threshold(GST_LEVEL_NONE);
    });
    return ok;
}

bool hasElement(const char *factory)
{
    if (!ensureInitialized())
        return false;
    GstElementFactory *f = gst_element_factory_find(factory);
    if (!f)
        return false;
    gst_object_unref(f);
    return true;
}

void loadPlugins(std::initializer_list<const char *> factories)
{
    if (!ensureInitialized())
        return;
    for (const char *name : factories) {
        GstElementFactory *factory = gst_element_factory_find(name);
        if (!factory)
            continue;
        if (GstPluginFeature *loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory)))
            gst_object_unref(loaded);
        gst_object_unref(factory);
    }
}

bool soundServerAnswers()
{
    if (!hasElement("pulsesink"))
        return false;
    GstElement *sink = gst_element_factory_make("pulsesink", nullptr);
    if (!sink)
        return false;
    gst_object_ref_sink(sink);
    const bool answers = gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
    gst_element_set_state(sink, GST_STATE_NULL);
    gst_object_unref(sink);
    return answers;
}

QString tagSoundStream(GstElement *pipeline)
{
    if (!pipeline || !GST_IS_BIN(pipeline))
        return {};
    QString tag;
    GstIterator *it = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    bool done = false;
    while (!done) {
        switch (gst_iterator_next(it, &item)) {
        case GST_ITERATOR_OK: {
            auto *element = static_cast<GObject *>(g_value_get_object(&item));
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "stream-properties")) {
                tag = newSoundStreamTag();
                GstStructure *properties = gst_structure_new("props", SoundServerWatch::kStreamTag, G_TYPE_STRING,
                                                             tag.toUtf8().constData(), nullptr);
                g_object_set(element, "stream-properties", properties, nullptr);
                gst_structure_free(properties);
                done = true;
            }
            g_value_reset(&item);
            break;
        }
        case GST_ITERATOR_RESYNC:
            gst_iterator_resync(it);
            break;
        default:
            done = true;
            break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return tag;
}

QString newSoundStreamTag()
{
    static std::atomic<quint64> streams{0};
    return QStringLiteral("%1-%2").arg(QCoreApplication::applicationPid()).arg(++streams);
}

bool runsElsewhere(const QString &tag, const QString &device)
{
    const SoundServerWatch *watch = SoundServerWatch::instance();
    // A device the server no longer lists cannot take the stream back.
    if (tag.isEmpty() || device.isEmpty() || !watch->lists(device))
        return false;
    const QString runs = watch->streamDevice(tag);
    return !runs.isEmpty() && runs != device;
}

GstElement *parse(const QString &description)
{
    if (!ensureInitialized())
        return nullptr;
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (error) {
        logWarning(QStringLiteral("media pipeline cannot be made: ") + QString::fromUtf8(error->message));
        g_clear_error(&error);
        if (pipeline)
            gst_object_unref(pipeline);
        return nullptr;
    }
    return pipeline;
}

GstElement *parseBin(const QString &description, const QString &what)
{
    GError *error = nullptr;
    GstElement *bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    if (bin)
        gst_object_set_name(GST_OBJECT(bin), what.toUtf8().replace(' ', '-').constData());
    else
        logWarning(QStringLiteral("media %1 cannot be made: ").arg(what)
                   + QString::fromUtf8(error ? error->message : ""));
    g_clear_error(&error);
    return bin;
}

namespace {

// Visits each element `it` gives, then frees it; after a change of the bin meanwhile, from the start.
template <typename Visit> void forEachElement(GstIterator *it, Visit &&visit)
{
    GValue item = G_VALUE_INIT;
    for (;;) {
        const GstIteratorResult result = gst_iterator_next(it, &item);
        if (result == GST_ITERATOR_RESYNC) {
            gst_iterator_resync(it);
            continue;
        }
        if (result != GST_ITERATOR_OK)
            break;
        visit(GST_ELEMENT(g_value_get_object(&item)));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
}

// The innermost elements below `bin` whose last state change failed (a bin whose failure none of
// its elements still shows is named itself); whether there were any.
bool collectFailed(GstBin *bin, QStringList &names)
{
    bool any = false;
    forEachElement(gst_bin_iterate_elements(bin), [&](GstElement *element) {
        GST_OBJECT_LOCK(element);
        const bool failed = GST_STATE_RETURN(element) == GST_STATE_CHANGE_FAILURE;
        GST_OBJECT_UNLOCK(element);
        const bool inside = GST_IS_BIN(element) && collectFailed(GST_BIN(element), names);
        if (failed && !inside)
            names.append(QString::fromUtf8(GST_OBJECT_NAME(element)));
        any = any || failed || inside;
    });
    return any;
}

// Takes each element of `bin` to NULL on its own, sinks first, locked there so that the bin's
// own change leaves it alone; a bin whose change fails is taken apart the same way.
void bringDownApart(GstBin *bin)
{
    forEachElement(gst_bin_iterate_sorted(bin), [](GstElement *element) {
        gst_element_set_locked_state(element, TRUE);
        if (gst_element_set_state(element, GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE && GST_IS_BIN(element)) {
            bringDownApart(GST_BIN(element));
            gst_element_set_state(element, GST_STATE_NULL);
        }
    });
}

} // namespace

namespace {

// What its elements say from now on, on their way down (a decoder cut off mid-stream, a file that
// fails after its owner let it go), is no failure.
void markStopping(GstElement *pipeline)
{
    if (GstBus *bus = gst_element_get_bus(pipeline)) {
        g_object_set_data(G_OBJECT(bus), kStopping, GINT_TO_POINTER(1));
        gst_object_unref(bus);
    }
}

} // namespace

bool release(GstElement *&pipeline, const QString &name)
{
    if (!pipeline)
        return true;
    AgoraRtcHandOver::LibraryTeardown teardown;
    markStopping(pipeline);
    if (gst_element_set_state(pipeline, GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE) {
        // On its way down a bin passes each element through READY, which an element that never
        // opened (a speaker without a sound server) refuses again; the rest would stay PLAYING and
        // be freed with their threads running.
        QStringList failed;
        collectFailed(GST_BIN(pipeline), failed);
        logWarning(QStringLiteral("media pipeline %1 cannot stop whole (%2 failed): its elements stop one by one")
                       .arg(name, failed.isEmpty() ? QStringLiteral("an element") : failed.join(QStringLiteral(", "))));
        bringDownApart(GST_BIN(pipeline));
        if (gst_element_set_state(pipeline, GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE) {
            // Freed running, its threads would use what is freed: kept instead.
            logWarning(QStringLiteral("media pipeline %1 cannot stop: kept").arg(name));
            pipeline = nullptr;
            return false;
        }
    }
    if (GstBus *bus = gst_element_get_bus(pipeline)) {
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
    }
    gst_object_unref(pipeline);
    pipeline = nullptr;
    return true;
}

namespace {

// How long the process's end waits for pipelines still stopping (a peer connection's takes longest).
constexpr int kReleaseTeardownWaitMs = 3000;

// Short jobs that live sound waits for (a loop's next round), on a real-time thread.
AgoraRtcJobThread &soundJobs()
{
    static AgoraRtcJobThread &instance = []() -> AgoraRtcJobThread & {
        AgoraRtcJobThread &thread = AgoraRtcJobThread::forProcess("pemvo-sound-job", kReleaseTeardownWaitMs);
        thread.post([] { AgoraRtcRealtime::promoteThisThread("sound job"); });
        return thread;
    }();
    return instance;
}

AgoraRtcJobThread &releaseThread()
{
    static AgoraRtcJobThread &instance = AgoraRtcJobThread::forProcess("pemvo-release", kReleaseTeardownWaitMs);
    return instance;
}

} // namespace

void releaseElsewhere(GstElement *&pipeline, const QString &name)
{
    GstElement *taken = std::exchange(pipeline, nullptr);
    if (!taken)
        return;
    markStopping(taken);
    releaseThread().post([taken, name]() mutable { release(taken, name); });
}

bool drainReleases(int ms)
{
    return releaseThread().drain(ms);
}

void releaseOnDeviceThread(GstElement *&pipeline, const QString &name)
{
    GstElement *taken = std::exchange(pipeline, nullptr);
    if (!taken)
        return;
    AgoraRtcDeviceThread::post([taken, name]() mutable { release(taken, name); });
}

bool keepIceToLoopback(GstElement *webrtc)
{
    GObject *ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    gboolean added = FALSE;
    if (ice) {
        g_signal_emit_by_name(ice, "add-local-ip-address", "127.0.0.1", &added);
        // No router to ask for a port on loopback; libnice's UPnP would still listen on a port of
        // its own, and warn when another process holds it.
        GObject *agent = nullptr;
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent"))
            g_object_get(ice, "agent", &agent, nullptr);
        if (agent) {
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp"))
                g_object_set(agent, "upnp", FALSE, nullptr);
            g_object_unref(agent);
        }
        g_object_unref(ice);
    }
    return added;
}

namespace {

QString messageLine(const PipelineMessageObserver::Message &message)
{
    return QStringLiteral("media pipeline %1 %2 from %3: %4")
        .arg(message.pipeline, message.error ? QStringLiteral("error") : QStringLiteral("warning"), message.element,
             message.text);
}

} // namespace

void reportMessage(const QString &name, bool error, const QString &element, const QString &text)
{
    const PipelineMessageObserver::Message message{name, error, element, text};
    logWarning(messageLine(message));
    PipelineMessageObserver::notify(message);
}

namespace {

constexpr char kLiveSound[] = "pemvo-live-sound";
// What libpulse names a threaded loop's thread unless told otherwise (pulsesrc does not tell it).
constexpr char kPulseLoopThread[] = "threaded-ml";

// Whether `element` or a bin holding it carries live sound (carryLiveSound).
bool carriesLiveSound(GstElement *element)
{
    GstObject *object = element ? GST_OBJECT(gst_object_ref(element)) : nullptr;
    while (object) {
        if (g_object_get_data(G_OBJECT(object), kLiveSound)) {
            gst_object_unref(object);
            return true;
        }
        GstObject *parent = gst_object_get_parent(object);
        gst_object_unref(object);
        object = parent;
    }
    return false;
}

} // namespace

void carryLiveSound(GstElement *element)
{
    g_object_set_data(G_OBJECT(element), kLiveSound, GINT_TO_POINTER(1));
}

void watchBus(GstElement *pipeline, const QString &name, std::function<void()> onError, std::function<void()> onEnd)
{
    struct Watch
    {
        QByteArray label;
        std::function<void()> onError;
        std::function<void()> onEnd;
    };
    GstBus *bus = gst_element_get_bus(pipeline);
    auto *watch = new Watch{name.toUtf8(), std::move(onError), std::move(onEnd)};
    AgoraRtcHandOver::released(watch);
    gst_bus_set_sync_handler(
        bus,
        [](GstBus *bus, GstMessage *message, gpointer data) -> GstBusSyncReply {
            // Made on the thread that set the handler, read on the posting threads.
            AgoraRtcHandOver::acquired(data);
            const auto *watch = static_cast<Watch *>(data);
            const bool isError = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
            if (isError || GST_MESSAGE_TYPE(message) == GST_MESSAGE_WARNING) {
                GError *error = nullptr;
                if (isError)
                    gst_message_parse_error(message, &error, nullptr);
                else
                    gst_message_parse_warning(message, &error, nullptr);
                // The message only: the debug detail may hold element properties (credentials).
                const PipelineMessageObserver::Message posted{
                    QString::fromUtf8(watch->label), isError,
                    QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))),
                    QString::fromUtf8(error ? error->message : "")};
                g_clear_error(&error);
                if (g_object_get_data(G_OBJECT(bus), kStopping)) {
                    logInfo(messageLine(posted) + QStringLiteral(" (as it stops)"));
                } else {
                    reportMessage(posted.pipeline, posted.error, posted.element, posted.text);
                    if (isError && watch->onError)
                        watch->onError();
                }
            } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS && watch->onEnd) {
                watch->onEnd();
            } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_STREAM_STATUS) {
                // Posted on the streaming thread itself as it starts.
                GstStreamStatusType type = GST_STREAM_STATUS_TYPE_CREATE;
                GstElement *owner = nullptr;
                gst_message_parse_stream_status(message, &type, &owner);
                if (type == GST_STREAM_STATUS_TYPE_ENTER && carriesLiveSound(owner))
                    AgoraRtcRealtime::promoteThisThread("sound streaming");
            }
            // A dropped message is the handler's to release: each one holds the element that
            // posted it, and with it the pipeline's sockets and threads.
            gst_message_unref(message);
            return GST_BUS_DROP;
        },
        watch,
        [](gpointer data) {
            AgoraRtcHandOver::acquired(data);
            delete static_cast<Watch *>(data);
        });
    gst_object_unref(bus);
}

// What a capture's streaming threads reach, behind one lock: the capture's destructor closes it, and
// waits for a call in progress, so that nothing calls into its owner afterwards.
struct Capture::Shared
{
    std::mutex mutex;
    bool open = true;
    VideoFrame onVideo;
    AudioFrame onAudio;
    Failed onFailed;
    std::function<void()> onEnd;
    bool delivered = false;
    bool failed = false;
    gint64 endedUs = 0; // when the source last ended, on GLib's monotonic clock
    gint64 dueUs = 0;   // when the end of the last sound handed over fell due there (0: none since)
    QByteArray pending; // audio not yet making up a whole frame

    // The lock, with the hand-over marks for ThreadSanitizer: this object reaches the streaming
    // threads through GStreamer's own locks, which it cannot see.
    struct Held : AgoraRtcHandOver::Held
    {
        explicit Held(Shared &shared) : AgoraRtcHandOver::Held(shared.mutex, &shared) {}
    };

    bool isOpen()
    {
        const Held held(*this);
        return open;
    }
    // A source played round after round (Capture::loopRounds): each end starts the next round on
    // the sound-jobs thread. Under a lock of its own, which no streaming thread takes: the round's
    // flushing seek waits for them.
    std::mutex loopMutex;
    GstElement *loopPipeline = nullptr; // a reference, dropped as the capture goes
    qint64 loopLeadNs = 0;

    // Delivers `pipeline` again from its start, a lead of `leadNs` ahead (Capture::rewind).
    bool rewind(GstElement *pipeline, qint64 leadNs, Lead lead)
    {
        // The seek starts the pipeline's time again, from which the sink counts its lead. The end
        // came that far ahead: a lead in hand goes on from it, as though the time since had not
        // passed, and one used up by then is taken again.
        if (leadNs != 0) {
            if (lead == Lead::InHand) {
                const Held held(*this);
                if (endedUs > 0)
                    leadNs = std::min<qint64>(leadNs, (g_get_monotonic_time() - endedUs) * 1000);
            }
            if (GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink")) {
                g_object_set(sink, "ts-offset", -leadNs, nullptr);
                gst_object_unref(sink);
            }
        }
        // A flushing seek: the streaming thread drops what it holds, and the sink leaves its end.
        return gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                       GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
    }
    // At an end: the next round of a looping source, posted so that no streaming thread waits on it.
    // The streaming thread that tells the end never takes the loop's lock, not even to look: a
    // rewind holds it through its flushing seek, which waits for that thread.
    static void startNextRound(const std::shared_ptr<Shared> &shared)
    {
        soundJobs().post([shared] {
            const std::lock_guard<std::mutex> lock(shared->loopMutex);
            if (shared->loopPipeline && shared->rewind(shared->loopPipeline, shared->loopLeadNs, Lead::InHand))
                gst_element_set_state(shared->loopPipeline, GST_STATE_PLAYING);
        });
    }
    void stopLooping()
    {
        GstElement *pipeline = nullptr;
        {
            const std::lock_guard<std::mutex> lock(loopMutex);
            pipeline = std::exchange(loopPipeline, nullptr);
        }
        if (pipeline)
            gst_object_unref(pipeline);
    }

    void close()
    {
        const Held held(*this);
        open = false;
        onVideo = nullptr;
        onAudio = nullptr;
        onFailed = nullptr;
        onEnd = nullptr;
    }
    void end()
    {
        const Held held(*this);
        // A stalled machine tells the end late: it came when its last sound fell due.
        const gint64 now = g_get_monotonic_time();
        endedUs = dueUs > 0 ? std::min(now, dueUs) : now;
        dueUs = 0;
        if (open && onEnd)
            onEnd();
    }
    bool hasFailed()
    {
        const Held held(*this);
        return failed;
    }
    void fail()
    {
        const Held held(*this);
        failed = true;
        if (open && onFailed)
            std::exchange(onFailed, nullptr)(delivered);
    }
};

Capture::Capture() : m_shared(std::make_shared<Shared>()) {}

bool Capture::hasFailed() const
{
    return m_shared->hasFailed();
}

bool Capture::runsElsewhere(const QString &device) const
{
    return !hasFailed() && AgoraRtcGst::runsElsewhere(m_soundTag, device);
}

Capture::~Capture()
{
    m_shared->stopLooping();
    m_shared->close();
    // Its stop waits for the streaming threads (a decoder's, which a loaded machine runs late):
    // never here, on the owner's thread, which is the window's.
    if (m_onDeviceThread)
        releaseOnDeviceThread(m_pipeline, m_name);
    else
        releaseElsewhere(m_pipeline, m_name);
    // The streaming threads are shut out: what they wrote of it is this thread's now.
    AgoraRtcHandOver::acquired(m_shared.get());
}

Capture *Capture::video(const QString &source, int width, int height, int fps, VideoFrame onFrame)
{
    auto *capture = new Capture;
    capture->m_shared->onVideo = std::move(onFrame);
    const QString description = QStringLiteral("%1 ! videoconvert ! videoscale ! videorate ! "
                                               "video/x-raw,format=BGRx,width=%2,height=%3,framerate=%4/1,"
                                               "pixel-aspect-ratio=1/1 ! appsink name=sink sync=false "
                                               "max-buffers=2 drop=true")
                                    .arg(source)
                                    .arg(width)
                                    .arg(height)
                                    .arg(fps);
    if (!capture->make(description, QStringLiteral("camera")) || !capture->start()) {
        delete capture;
        return nullptr;
    }
    return capture;
}

namespace {

qint64 leadNs(Capture::Pace pace)
{
    return pace == Capture::Pace::Ahead ? qint64(kFileLeadMs) * GST_MSECOND : 0;
}

QString audioDescription(const QString &source, Capture::Pace pace)
{
    const bool paced = pace != Capture::Pace::AsItComes;
    return QStringLiteral("%1 ! audioconvert ! audioresample ! "
                          "audio/x-raw,format=S16LE,rate=%2,channels=1,layout=interleaved ! "
                          "appsink name=sink sync=%3 max-buffers=50 drop=%4 ts-offset=%5")
        .arg(source)
        .arg(kAudioRate)
        .arg(paced ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(paced ? QStringLiteral("false") : QStringLiteral("true"))
        .arg(-leadNs(pace));
}

} // namespace

Capture *Capture::audio(const QString &source, AudioFrame onFrame, Pace pace, const QString &fileLocation,
                        std::function<void()> onEnd, Failed onFailed)
{
    auto *capture = new Capture;
    capture->m_leadNs = leadNs(pace);
    capture->m_shared->onAudio = std::move(onFrame);
    capture->m_shared->onEnd = std::move(onEnd);
    capture->m_shared->onFailed = std::move(onFailed);
    const bool made =
        capture->make(audioDescription(source, pace),
                      pace != Pace::AsItComes ? QStringLiteral("mixing") : QStringLiteral("microphone"), fileLocation);
    if (made)
        carryLiveSound(capture->m_pipeline);
    if (!made || !capture->start()) {
        delete capture;
        return nullptr;
    }
    return capture;
}

Capture *Capture::device(const QString &source, AudioFrame onFrame, Failed onFailed)
{
    auto *capture = new Capture;
    capture->m_shared->onAudio = std::move(onFrame);
    capture->m_shared->onFailed = std::move(onFailed);
    capture->m_onDeviceThread = true;
    if (!capture->make(audioDescription(source, Pace::AsItComes), QStringLiteral("microphone"))) {
        delete capture;
        return nullptr;
    }
    carryLiveSound(capture->m_pipeline);
    capture->m_soundTag = tagSoundStream(capture->m_pipeline);
    // Opening asks the sound server, which may not answer for long; a capture gone meanwhile is
    // never opened. Its release is posted after this.
    const bool askServer = source.startsWith(QLatin1String("pulsesrc"));
    GstElement *pipeline = GST_ELEMENT(gst_object_ref(capture->m_pipeline));
    AgoraRtcDeviceThread::post([pipeline, shared = capture->m_shared, askServer] {
        const bool answers = shared->isOpen() && (!askServer || soundServerAnswers());
        // The server may take long to answer: a capture dropped meanwhile stays closed.
        if (shared->isOpen()) {
            // The source's libpulse loop (a thread of its own, started as it opens) takes in what
            // the server records; late, it hands the sound on in a burst, which the other side
            // hears as a hole. It carries live sound as the streaming thread does.
            const std::set<pid_t> loopsBefore =
                askServer ? AgoraRtcRealtime::threadsNamed(kPulseLoopThread) : std::set<pid_t>();
            if (!answers || gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
                shared->fail();
            else if (askServer)
                for (const pid_t loop : AgoraRtcRealtime::threadsNamed(kPulseLoopThread))
                    if (!loopsBefore.count(loop))
                        AgoraRtcRealtime::promoteThread(loop, "microphone stream");
        }
        gst_object_unref(pipeline);
    });
    return capture;
}

void Capture::setPaused(bool paused)
{
    if (m_pipeline)
        gst_element_set_state(m_pipeline, paused ? GST_STATE_PAUSED : GST_STATE_PLAYING);
}

bool Capture::rewind(Lead lead)
{
    // Never beside a loop's next round, which sets the same lead.
    const std::lock_guard<std::mutex> lock(m_shared->loopMutex);
    return m_pipeline && m_shared->rewind(m_pipeline, m_leadNs, lead);
}

void Capture::loopRounds()
{
    if (!m_pipeline)
        return;
    const std::lock_guard<std::mutex> lock(m_shared->loopMutex);
    if (!m_shared->loopPipeline)
        m_shared->loopPipeline = GST_ELEMENT(gst_object_ref(m_pipeline));
    m_shared->loopLeadNs = m_leadNs;
}

namespace {

// When the end of `sample`'s buffer falls due at a sink that keeps time (a file's, its lead
// counted), on GLib's monotonic clock; 0 when that is not known, or for a device's sound.
gint64 endDueUs(GstAppSink *appsink, GstSample *sample)
{
    const GstSegment *segment = gst_sample_get_segment(sample);
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    if (!gst_base_sink_get_sync(GST_BASE_SINK(appsink)) || !segment || !buffer || !GST_BUFFER_PTS_IS_VALID(buffer))
        return 0;
    const guint64 start = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    GstClock *clock = gst_element_get_clock(GST_ELEMENT(appsink));
    if (!clock || start == GST_CLOCK_TIME_NONE) {
        if (clock)
            gst_object_unref(clock);
        return 0;
    }
    const gint64 endNs = gint64(gst_element_get_base_time(GST_ELEMENT(appsink)) + start)
                         + gint64(GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0)
                         + gst_base_sink_get_ts_offset(GST_BASE_SINK(appsink));
    const gint64 lateNs = gint64(gst_clock_get_time(clock)) - endNs;
    gst_object_unref(clock);
    return g_get_monotonic_time() - lateNs / 1000;
}

} // namespace

bool Capture::make(const QString &description, const QString &name, const QString &fileLocation)
{
    m_name = name;
    m_pipeline = parse(description);
    if (!m_pipeline)
        return false;
    if (!fileLocation.isEmpty()) {
        // Set as a property, never spliced into the description.
        if (GstElement *file = gst_bin_get_by_name(GST_BIN(m_pipeline), "file")) {
            g_object_set(file, "location", fileLocation.toLocal8Bit().constData(), nullptr);
            gst_object_unref(file);
        }
    }
    const std::weak_ptr<Shared> weak = m_shared;
    watchBus(
        m_pipeline, name,
        [weak] {
            if (const std::shared_ptr<Shared> shared = weak.lock())
                shared->fail();
        },
        [weak] {
            if (const std::shared_ptr<Shared> shared = weak.lock()) {
                shared->end();
                Shared::startNextRound(shared);
            }
        });
    GstElement *sink = gst_bin_get_by_name(GST_BIN(m_pipeline), "sink");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *appsink, gpointer data) -> GstFlowReturn {
        AgoraRtcHandOver::acquired(data);
        Shared &shared = **static_cast<std::shared_ptr<Shared> *>(data);
        GstSample *sample = gst_app_sink_pull_sample(appsink);
        if (!sample)
            return GST_FLOW_EOS;
        // Asks the pipeline's clock, before the lock: a device's clock (pulsesrc's) takes its sound
        // loop's lock, under which that loop reports its errors, which take this one.
        const gint64 due = endDueUs(appsink, sample);
        const Shared::Held held(shared);
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (shared.open && buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            if (shared.onVideo) {
                GstVideoInfo info;
                if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) {
                    const QImage view(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                                      GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32);
                    shared.onVideo(view.copy());
                }
            } else if (shared.onAudio) {
                shared.delivered = true;
                shared.dueUs = due;
                shared.pending.append(reinterpret_cast<const char *>(map.data), qsizetype(map.size));
                const qsizetype frameBytes = kAudioFrameSamples * 2;
                qsizetype offset = 0;
                while (shared.pending.size() - offset >= frameBytes) {
                    shared.onAudio(shared.pending.mid(offset, frameBytes));
                    offset += frameBytes;
                }
                shared.pending.remove(0, offset);
            }
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    // The end of a file: what is left short of a whole frame is its last sound (a file shorter than
    // a frame has no other), handed over before the end is told.
    callbacks.eos = [](GstAppSink *, gpointer data) {
        AgoraRtcHandOver::acquired(data);
        Shared &shared = **static_cast<std::shared_ptr<Shared> *>(data);
        const Shared::Held held(shared);
        if (shared.open && shared.onAudio && !shared.pending.isEmpty()) {
            shared.delivered = true;
            shared.onAudio(std::exchange(shared.pending, QByteArray()));
        }
    };
    auto *data = new std::shared_ptr<Shared>(m_shared);
    // The streaming threads start with everything set up so far.
    AgoraRtcHandOver::released(m_shared.get());
    AgoraRtcHandOver::released(data);
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, data, [](gpointer data) {
        AgoraRtcHandOver::acquired(data);
        delete static_cast<std::shared_ptr<Shared> *>(data);
    });
    gst_object_unref(sink);
    return true;
}

bool Capture::start()
{
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        logWarning(QStringLiteral("media %1 cannot start").arg(m_name));
        return false;
    }
    return true;
}

double rmsDb(const qint16 *samples, qsizetype count)
{
    if (count <= 0)
        return -100.0;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    const double rms = std::sqrt(sum / double(count)) / 32768.0;
    return rms <= 1e-5 ? -100.0 : 20.0 * std::log10(rms);
}

} // namespace AgoraRtcGst
