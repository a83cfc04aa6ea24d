#include "platform/media/SoundServerWatch.h"

#include "platform/media/GstSoundDeviceProviders.h"

#include "general/utils/ProcessTeardown.h"
#include "general/utils/logger/Log.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QPointer>

#include <pulse/pulseaudio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include <pthread.h>


class SoundServerWatch::Prober
{
public:
    explicit Prober(SoundServerWatch *watch) : m_watch(watch), m_loop(pa_mainloop_new())
    {
        m_thread = std::thread([this] { run(); });
    }
    // Only once stop said so: its thread has ended.
    ~Prober()
    {
        m_thread.join();
        pa_mainloop_free(m_loop);
    }

    // Ends the probing and tells the watch nothing more; whether the thread ended within `ms`. A
    // thread still waiting in Qt's first connection to a server that stopped answering right after
    // its answer is left to its wait.
    bool stop(int ms)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        pa_mainloop_wakeup(m_loop);
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_ended.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_finished; });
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
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
        m_ended.notify_all();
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

    // Only changes reach the main thread: the latest, taken there (takeNews) under the lock, which
    // a sanitizer sees where it cannot see Qt's queue.
    void tell(bool answers)
    {
        if (m_told == int(answers))
            return;
        m_told = int(answers);
        // The watch lives until stop has returned.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop)
            return;
        m_news = int(answers);
        QMetaObject::invokeMethod(m_watch, "takeNews", Qt::QueuedConnection);
    }

public:
    // Main thread: what the probes said since the last call (-1: nothing; else whether it answers).
    int takeNews()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_news, -1);
    }

private:
    SoundServerWatch *const m_watch;
    pa_mainloop *const m_loop;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    std::atomic<bool> m_stop{false}; // set under m_mutex
    bool m_finished = false;         // under m_mutex
    int m_news = -1;                 // under m_mutex: what tell left for the main thread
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
    GstSoundDeviceProviders::rankDown();
    m_prober = std::make_unique<Prober>(this);
}

// The thread ends first, or at least posts nothing more to this object: the process's end never
// waits on the server.
SoundServerWatch::~SoundServerWatch()
{
    if (!m_prober->stop(kStopWaitMs))
        (void)m_prober.release(); // its thread still uses it
}

void SoundServerWatch::takeNews()
{
    if (const int news = m_prober->takeNews(); news >= 0)
        report(news != 0);
}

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
