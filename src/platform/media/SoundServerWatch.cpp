#include "platform/media/SoundServerWatch.h"

#include "general/utils/ProcessTeardown.h"
#include "general/utils/logger/Log.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QPointer>

#include <gst/gst.h>
#include <pulse/pulseaudio.h>

#include <mutex>
#include <thread>

#include <pthread.h>

namespace {

// Qt 6.4's device monitor lists only cameras, but started with PulseAudio's provider it waits for
// the server on the thread of QtMultimedia's first use. Unranked providers are not started.
void keepPulseOutOfDeviceMonitor()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
        if (GstPluginFeature *provider = gst_registry_lookup_feature(gst_registry_get(), "pulsedeviceprovider")) {
            gst_plugin_feature_set_rank(provider, GST_RANK_NONE);
            gst_object_unref(provider);
        }
    });
}

} // namespace

class SoundServerWatch::Prober
{
public:
    explicit Prober(SoundServerWatch *watch) : m_watch(watch), m_loop(pa_mainloop_new())
    {
        m_thread = std::thread([this] { run(); });
    }
    ~Prober()
    {
        m_stop = true;
        pa_mainloop_wakeup(m_loop);
        m_thread.join();
        pa_mainloop_free(m_loop);
    }

private:
    void run()
    {
        pthread_setname_np(pthread_self(), "pemvo-sound-watch");
        m_clock.start();
        while (!m_stop) {
            step();
            // Never longer than a tenth of a second: a deadline, or the stop, is seen in time.
            if (pa_mainloop_prepare(m_loop, 100 * 1000) < 0 || pa_mainloop_poll(m_loop) < 0
                || pa_mainloop_dispatch(m_loop) < 0)
                break;
        }
        drop();
    }

    void step()
    {
        const qint64 now = m_clock.elapsed();
        if (!m_context && now >= m_nextConnect)
            connect(now);
        if (!m_context)
            return;
        switch (pa_context_get_state(m_context)) {
        case PA_CONTEXT_READY:
            if (m_askedAt < 0 && now >= m_nextProbe) {
                if (pa_operation *op = pa_context_get_server_info(m_context, &Prober::answered, this)) {
                    pa_operation_unref(op);
                    m_askedAt = now;
                }
            }
            if (m_askedAt >= 0 && now - m_askedAt > kAnswerDeadlineMs)
                tell(false);
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            tell(false);
            drop();
            m_nextConnect = now + kProbeIntervalMs;
            break;
        default: // connecting: a server that accepts and does not answer stays here
            if (now - m_connectedAt > kAnswerDeadlineMs)
                tell(false);
            break;
        }
    }

    void connect(qint64 now)
    {
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "PemVo sound server watch");
        m_connectedAt = now;
        m_askedAt = -1;
        m_nextProbe = now;
        // The server of PULSE_SERVER, read now, as Qt and GStreamer read it when they connect.
        if (m_context && pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            tell(false);
            drop();
            m_nextConnect = now + kProbeIntervalMs;
        }
    }

    void drop()
    {
        if (!m_context)
            return;
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }

    static void answered(pa_context *, const pa_server_info *, void *self)
    {
        auto *prober = static_cast<Prober *>(self);
        // Qt's one connection of the process, made here: should the server stop right after this
        // answer, this thread waits for it, not the window's.
        if (!prober->m_qtConnected) {
            QMediaDevices::audioOutputs();
            prober->m_qtConnected = true;
        }
        prober->m_askedAt = -1;
        prober->m_nextProbe = prober->m_clock.elapsed() + kProbeIntervalMs;
        prober->tell(true);
    }

    // Only changes reach the main thread.
    void tell(bool answers)
    {
        if (m_told == int(answers))
            return;
        m_told = int(answers);
        QMetaObject::invokeMethod(
            m_watch, [watch = m_watch, answers] { watch->report(answers); }, Qt::QueuedConnection);
    }

    SoundServerWatch *const m_watch;
    pa_mainloop *const m_loop;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    QElapsedTimer m_clock;
    pa_context *m_context = nullptr;
    qint64 m_nextConnect = 0;
    qint64 m_connectedAt = 0;
    qint64 m_nextProbe = 0;
    qint64 m_askedAt = -1;
    int m_told = -1;
    bool m_qtConnected = false;
};

SoundServerWatch *SoundServerWatch::instance()
{
    // Released after the media engine, which asks it while it goes.
    static ProcessSingleton<SoundServerWatch> holder(ProcessTeardown::SoundDevices);
    return holder.get([] { return new SoundServerWatch; });
}

SoundServerWatch::SoundServerWatch()
{
    keepPulseOutOfDeviceMonitor();
    m_prober = std::make_unique<Prober>(this);
}

// The thread ends first: nothing more is posted to this object.
SoundServerWatch::~SoundServerWatch() = default;

void SoundServerWatch::report(bool answers)
{
    if (answers == m_answers && m_reported)
        return;
    const bool before = m_answers;
    const bool wasReported = m_reported;
    m_answers = answers;
    m_reported = true;
    if (!answers)
        logWarning(QStringLiteral("sound server does not answer: sound is off until it answers"));
    else if (wasReported && !before)
        logInfo(QStringLiteral("sound server answers again: sound is back"));
    emit answeringChanged(answers);
}

void SoundServerWatch::whenAnswering(QObject *context, std::function<void()> open)
{
    if (m_answers) {
        open();
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection =
        connect(this, &SoundServerWatch::answeringChanged, context, [connection, open = std::move(open)](bool answers) {
            if (!answers)
                return;
            QObject::disconnect(*connection);
            open();
        });
}
