#include "platform/media/SoundServerWatch.h"

#include "platform/media/GstSoundDeviceProviders.h"

#include "general/utils/ProcessTeardown.h"
#include "general/utils/logger/Log.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QHash>
#include <QMediaDevices>
#include <QPair>
#include <QStringList>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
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

    // Main thread: what the probes and listings said since the last call.
    struct News
    {
        int answers = -1; // -1: nothing; else whether it answers
        std::optional<Devices> devices;
        std::optional<Streams> streams;
    };
    News takeNews()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_news, News{});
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
            if (!m_subscribed)
                subscribe();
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
            // The server went: it has nothing to list until one answers again.
            tell(false);
            drop();
            publish(Devices{});
            publishStreams({});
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
        ++m_connections;
        m_connectedAt = now;
        m_askedAt = -1;
        m_nextProbe = now;
        m_subscribed = false;
        m_listing = 0;
        m_relist = false;
        m_listAgain = false;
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
        // Nothing of this context calls back once it is gone.
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }

    static void answered(pa_context *, const pa_server_info *info, void *self)
    {
        auto *prober = static_cast<Prober *>(self);
        prober->m_askedAt = -1;
        prober->m_nextProbe = prober->m_clock.elapsed() + kProbeIntervalMs;
        // libpulse gives a request up after its time-out, or on an error, with no info: silence.
        if (!info) {
            prober->tell(false);
            return;
        }
        // Qt's one connection of the process, made here: should the server stop right after this
        // answer, this thread waits for it, not the window's.
        if (!prober->m_qtConnected) {
            QMediaDevices::audioOutputs();
            prober->m_qtConnected = true;
        }
        prober->tell(true);
        // What changed while a listing went unanswered is known only from a new one.
        if (prober->m_listAgain)
            prober->list();
    }

    // ---- the lists ---------------------------------------------------------------------------

    void subscribe()
    {
        m_subscribed = true;
        pa_context_set_subscribe_callback(m_context, &Prober::changed, this);
        const auto mask =
            pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER
                                   | PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT);
        if (pa_operation *op = pa_context_subscribe(m_context, mask, nullptr, nullptr))
            pa_operation_unref(op);
        list();
    }

    static void changed(pa_context *, pa_subscription_event_type_t, uint32_t, void *self)
    {
        static_cast<Prober *>(self)->list();
    }

    // One listing at a time, of the speakers, the microphones and the defaults together; a change
    // during one lists again after it.
    void list()
    {
        if (m_listing > 0) {
            m_relist = true;
            return;
        }
        m_relist = false;
        m_listAgain = false;
        m_listingFailed = false;
        m_next = Devices{};
        m_next.connection = m_connections;
        m_defaultSource.clear();
        m_monitors.clear();
        m_names.clear();
        m_streams.clear();
        pa_operation *ops[] = {pa_context_get_sink_info_list(m_context, &Prober::listedSpeaker, this),
                               pa_context_get_source_info_list(m_context, &Prober::listedMicrophone, this),
                               pa_context_get_sink_input_info_list(m_context, &Prober::listedOutput, this),
                               pa_context_get_source_output_info_list(m_context, &Prober::listedInput, this),
                               pa_context_get_server_info(m_context, &Prober::listedDefaults, this)};
        for (pa_operation *op : ops) {
            if (op) {
                ++m_listing;
                pa_operation_unref(op);
            }
        }
    }

    static void listedSpeaker(pa_context *, const pa_sink_info *info, int eol, void *self)
    {
        auto *prober = static_cast<Prober *>(self);
        if (eol == 0 && info) {
            prober->m_next.speakers.append(device(info->name, info->description, info->index));
            prober->m_names.insert({true, info->index}, prober->m_next.speakers.last().id);
        } else
            prober->listed(eol < 0);
    }

    static void listedMicrophone(pa_context *, const pa_source_info *info, int eol, void *self)
    {
        auto *prober = static_cast<Prober *>(self);
        if (eol == 0 && info) {
            prober->m_names.insert({false, info->index}, QString::fromUtf8(info->name ? info->name : ""));
            if (info->monitor_of_sink == PA_INVALID_INDEX)
                prober->m_next.microphones.append(device(info->name, info->description, info->index));
            else
                prober->m_monitors.append(QString::fromUtf8(info->name));
        } else {
            prober->listed(eol < 0);
        }
    }

    // Our own streams, by the tag their pipelines gave them (kStreamTag), and where they run.
    static void listedOutput(pa_context *, const pa_sink_input_info *info, int eol, void *self)
    {
        auto *prober = static_cast<Prober *>(self);
        if (eol == 0 && info)
            prober->noteStream(info->proplist, true, info->sink);
        else
            prober->listed(eol < 0);
    }

    static void listedInput(pa_context *, const pa_source_output_info *info, int eol, void *self)
    {
        auto *prober = static_cast<Prober *>(self);
        if (eol == 0 && info)
            prober->noteStream(info->proplist, false, info->source);
        else
            prober->listed(eol < 0);
    }

    void noteStream(const pa_proplist *properties, bool output, uint32_t device)
    {
        if (const char *tag = properties ? pa_proplist_gets(properties, kStreamTag) : nullptr)
            m_streams.append({QString::fromUtf8(tag), {output, device}});
    }

    static void listedDefaults(pa_context *, const pa_server_info *info, void *self)
    {
        auto *prober = static_cast<Prober *>(self);
        if (info) {
            prober->m_next.defaultSpeaker = QString::fromUtf8(info->default_sink_name ? info->default_sink_name : "");
            prober->m_defaultSource = QString::fromUtf8(info->default_source_name ? info->default_source_name : "");
        }
        prober->listed(!info);
    }

    static Device device(const char *name, const char *description, uint32_t index)
    {
        return Device{QString::fromUtf8(name ? name : ""), QString::fromUtf8(description ? description : ""), index};
    }

    // One part of a listing ended; the whole one is told once all have.
    void listed(bool failed)
    {
        m_listingFailed = m_listingFailed || failed;
        if (--m_listing > 0)
            return;
        // A listing given up on keeps what was listed before, and is made again at the server's
        // next answer: the changes it missed may be the last ones the server tells of. Not before
        // then: a server that does not answer would hold the new one as long.
        if (m_listingFailed) {
            m_listAgain = true;
            m_relist = false;
        } else {
            if (!m_monitors.contains(m_defaultSource))
                m_next.defaultMicrophone = m_defaultSource;
            publish(std::move(m_next));
            Streams streams;
            for (const auto &[tag, device] : std::as_const(m_streams))
                streams.insert(tag, m_names.value(device));
            publishStreams(std::move(streams));
        }
        m_next = Devices{};
        if (m_relist && m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY)
            list();
    }

    // ---- what reaches the main thread ---------------------------------------------------------

    // Only changes reach the main thread: the latest, taken there (takeNews) under the lock, which
    // a sanitizer sees where it cannot see Qt's queue.
    void tell(bool answers)
    {
        if (m_told == int(answers))
            return;
        m_told = int(answers);
        post([answers](News &news) { news.answers = int(answers); });
    }

    void publish(Devices devices)
    {
        if (m_published == devices)
            return;
        m_published = devices;
        post([&devices](News &news) { news.devices = std::move(devices); });
    }

    void publishStreams(Streams streams)
    {
        if (m_publishedStreams == streams)
            return;
        m_publishedStreams = streams;
        post([&streams](News &news) { news.streams = std::move(streams); });
    }

    void post(const std::function<void(News &)> &add)
    {
        // The watch lives until stop has returned.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop)
            return;
        add(m_news);
        QMetaObject::invokeMethod(m_watch, "takeNews", Qt::QueuedConnection);
    }

    SoundServerWatch *const m_watch;
    pa_mainloop *const m_loop;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    std::atomic<bool> m_stop{false}; // set under m_mutex
    bool m_finished = false;         // under m_mutex
    News m_news;                     // under m_mutex: what the thread left for the main thread
    QElapsedTimer m_clock;
    pa_context *m_context = nullptr;
    qint64 m_nextConnect = 0;
    qint64 m_connectedAt = 0;
    qint64 m_nextProbe = 0;
    qint64 m_askedAt = -1;
    int m_told = -1;
    bool m_qtConnected = false;
    bool m_subscribed = false;
    int m_connections = 0;
    int m_listing = 0; // the parts of the listing under way still to come
    bool m_relist = false;
    bool m_listAgain = false; // a listing failed: list again once the server answers
    bool m_listingFailed = false;
    Devices m_next;
    QString m_defaultSource;
    QStringList m_monitors;
    QHash<QPair<bool, uint32_t>, QString> m_names;          // every sink's (true) and source's name by index
    QList<QPair<QString, QPair<bool, uint32_t>>> m_streams; // our streams' tags and devices
    Streams m_publishedStreams;
    Devices m_published;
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
    Prober::News news = m_prober->takeNews();
    if (news.devices && *news.devices != m_devices) {
        m_devices = std::move(*news.devices);
        emit devicesChanged();
    }
    if (news.streams && *news.streams != m_streams) {
        m_streams = std::move(*news.streams);
        emit streamsChanged();
    }
    if (news.answers >= 0)
        report(news.answers != 0);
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

bool SoundServerWatch::lists(const QString &id) const
{
    const auto named = [&](const Device &d) { return d.id == id; };
    return std::any_of(m_devices.speakers.begin(), m_devices.speakers.end(), named)
           || std::any_of(m_devices.microphones.begin(), m_devices.microphones.end(), named);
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
