#pragma once
// A libpulse connection of the test's own to the server at `address`, for what pactl 16 cannot do
// (end a stream, as pacmd's kill-sink-input does) or not quickly (a device away for milliseconds).
//
//   testsupport::PulseClient(address).unload(index);

#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <pulse/pulseaudio.h>

#include <cstdint>

namespace testsupport {

class PulseClient
{
public:
    explicit PulseClient(const QString &address)
        : m_loop(pa_mainloop_new())
        , m_context(pa_context_new(pa_mainloop_get_api(m_loop), "pemvo test"))
    {
        if (pa_context_connect(m_context, address.toUtf8().constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0)
            iterateUntil([&] { return pa_context_get_state(m_context) == PA_CONTEXT_READY; });
    }
    ~PulseClient()
    {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        pa_mainloop_free(m_loop);
    }
    PulseClient(const PulseClient &) = delete;
    PulseClient &operator=(const PulseClient &) = delete;

    // Ends a sink-input (`output`) or source-output; whether it did.
    bool endStream(bool output, uint32_t index)
    {
        return ask(output ? pa_context_kill_sink_input(m_context, index, &PulseClient::succeeded, &m_result)
                          : pa_context_kill_source_output(m_context, index, &PulseClient::succeeded, &m_result));
    }
    bool unload(uint32_t index)
    {
        return ask(pa_context_unload_module(m_context, index, &PulseClient::succeeded, &m_result));
    }
    // The loaded module's index, or -1.
    qint64 load(const QString &name, const QString &arguments)
    {
        m_loaded = -1;
        const bool done = ask(pa_context_load_module(
            m_context, name.toUtf8().constData(), arguments.toUtf8().constData(),
            [](pa_context *, uint32_t index, void *self) {
                auto *client = static_cast<PulseClient *>(self);
                client->m_loaded = index == PA_INVALID_INDEX ? -1 : qint64(index);
                client->m_result = index == PA_INVALID_INDEX ? -1 : 1;
            },
            this));
        return done ? m_loaded : -1;
    }

    // Unloads the module `index` (a device) and loads `name` with `arguments` `awayMs` later, as a
    // loose plug goes and comes back; the new module's index, or -1.
    qint64 flap(uint32_t index, const QString &name, const QString &arguments, int awayMs)
    {
        if (!unload(index))
            return -1;
        if (awayMs > 0)
            QThread::msleep(static_cast<unsigned long>(awayMs));
        return load(name, arguments);
    }

private:
    static void succeeded(pa_context *, int success, void *result) { *static_cast<int *>(result) = success ? 1 : -1; }
    bool ask(pa_operation *op)
    {
        m_result = 0;
        if (!op)
            return false;
        pa_operation_unref(op);
        return iterateUntil([&] { return m_result != 0; }) && m_result == 1;
    }
    template <typename Done> bool iterateUntil(Done done)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done()) {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED || waited.elapsed() > 10000
                || pa_mainloop_prepare(m_loop, 100 * 1000) < 0 || pa_mainloop_poll(m_loop) < 0
                || pa_mainloop_dispatch(m_loop) < 0)
                return false;
        }
        return true;
    }

    pa_mainloop *const m_loop;
    pa_context *const m_context;
    int m_result = 0;
    qint64 m_loaded = -1;
};

} // namespace testsupport
