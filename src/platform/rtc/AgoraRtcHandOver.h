#pragma once
// Marks for ThreadSanitizer where data passes between threads through a lock or queue it cannot
// see: GLib's and GStreamer's own locks (a pipeline's start and stop, a signal's connection, a
// promise), which are not built with the sanitizer. The thread handing over calls released(key)
// after its last write; the one taking over calls acquired(key) before its first read. Empty
// unless built with ThreadSanitizer.
//
// Data for the main thread goes through a queue under a std::mutex, with a queued signal without
// arguments as the wake-up, rather than in a queued call's closure.

#include <QObject>
#include <QPointer>

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#define AGORA_RTC_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define AGORA_RTC_TSAN 1
#endif
#endif

#ifdef AGORA_RTC_TSAN
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace AgoraRtcHandOver {

inline void released([[maybe_unused]] const void *key)
{
#ifdef AGORA_RTC_TSAN
    __tsan_release(const_cast<void *>(key));
#endif
}

inline void acquired([[maybe_unused]] const void *key)
{
#ifdef AGORA_RTC_TSAN
    __tsan_acquire(const_cast<void *>(key));
#endif
}

// GStreamer's own teardown of a pipeline (its stop to NULL and the last unref of its elements)
// frees what the codec, DTLS and ICE code allocated on the streaming threads, after joining those
// threads through GLib locks and conditions the sanitizer cannot see. The sanitizer skips this
// thread's memory accesses inside the scope (locks are still followed); nothing of the project's
// own runs in it but the bus handler, which touches only its own label.
class LibraryTeardown
{
public:
    LibraryTeardown()
    {
#ifdef AGORA_RTC_TSAN
        __tsan_ignore_thread_begin();
#endif
    }
    ~LibraryTeardown()
    {
#ifdef AGORA_RTC_TSAN
        __tsan_ignore_thread_end();
#endif
    }
    LibraryTeardown(const LibraryTeardown &) = delete;
    LibraryTeardown &operator=(const LibraryTeardown &) = delete;
};

// `mutex` held, with the hand-over marks on `key`: for data that reaches GStreamer's streaming
// threads through GStreamer's own locks, which the sanitizer cannot see.
class Held
{
public:
    Held(std::mutex &mutex, const void *key) : m_mutex(mutex), m_key(key)
    {
        acquired(m_key);
        m_mutex.lock();
    }
    ~Held()
    {
        m_mutex.unlock();
        released(m_key);
    }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;

private:
    std::mutex &m_mutex;
    const void *m_key;
};

} // namespace AgoraRtcHandOver

// Work for the main thread from any thread, under a std::mutex (which the sanitizer sees). post()
// answers true when the queue was empty: the caller then wakes the main thread with a queued call
// that carries nothing (a queued signal or a call by name), whose handler calls runAll(); postTo()
// does both for an owner whose runMainQueue() (Q_INVOKABLE) calls runAll().
class AgoraRtcMainQueue
{
public:
    AgoraRtcMainQueue() = default;
    // Under the lock, so that the last post of a thread already stopped is seen as done before.
    ~AgoraRtcMainQueue()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_work.clear();
    }
    AgoraRtcMainQueue(const AgoraRtcMainQueue &) = delete;
    AgoraRtcMainQueue &operator=(const AgoraRtcMainQueue &) = delete;

    bool post(std::function<void()> work)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_work.push_back(std::move(work));
        return m_work.size() == 1;
    }
    void postTo(QObject *owner, std::function<void()> work)
    {
        if (post(std::move(work)))
            QMetaObject::invokeMethod(owner, "runMainQueue", Qt::QueuedConnection);
    }
    // `owner` is the object whose queue this is (its member), asked after each item: an item may
    // end it (a failure drops a peer connection), and what was queued after it must not run on the
    // ended owner. The queue itself is not touched once the items are taken.
    void runAll(QObject *owner)
    {
        const QPointer<QObject> alive(owner);
        std::vector<std::function<void()>> work;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            work.swap(m_work);
        }
        for (std::function<void()> &item : work) {
            if (alive.isNull())
                return;
            item();
        }
    }

private:
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_work;
};
