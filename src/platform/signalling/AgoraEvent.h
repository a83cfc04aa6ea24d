#pragma once
// A closure slot that may be replaced on one thread while the kit calls it on another.
//
//   api.onLoginSuccess = [](uint32_t uid, int fd) { ... };   // install (or = nullptr to clear)
//   api.onLoginSuccess(uid, fd);                             // raise: calls a copy, no lock held
//
// It reads like a std::function member; the lock only guards the copy, so a handler may call
// back into the kit or replace itself.

#include <functional>
#include <mutex>

template <typename Signature> class AgoraEvent;

template <typename... Args> class AgoraEvent<void(Args...)>
{
public:
    using Handler = std::function<void(Args...)>;

    AgoraEvent() = default;
    AgoraEvent(const AgoraEvent &) = delete;
    AgoraEvent &operator=(const AgoraEvent &) = delete;

    AgoraEvent &operator=(Handler handler)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_handler = std::move(handler);
        return *this;
    }

    Handler handler() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_handler;
    }

    explicit operator bool() const { return static_cast<bool>(handler()); }

    void operator()(Args... args) const
    {
        if (Handler h = handler())
            h(args...);
    }

private:
    mutable std::mutex m_mutex;
    Handler m_handler;
};
