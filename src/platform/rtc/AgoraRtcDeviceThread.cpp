#include "platform/rtc/AgoraRtcDeviceThread.h"

#include "general/utils/ProcessTeardown.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace AgoraRtcDeviceThread {

namespace {

class Worker
{
public:
    Worker()
    {
        std::thread([this] { run(); }).detach();
    }

    void post(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back(std::move(job));
            ++m_posted;
        }
        m_wake.notify_all();
    }

    bool drain(int ms, bool unlessHeld)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const quint64 target = m_posted;
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
        while (m_finished < target) {
            Clock::time_point limit = until;
            // A job that has run this long waits on a sound server that does not answer, and what
            // was posted after it waits too.
            if (unlessHeld && m_running)
                limit = std::min(limit, m_runningSince + kHeld);
            if (Clock::now() >= limit)
                return false;
            m_done.wait_until(lock, limit);
        }
        return true;
    }

private:
    using quint64 = unsigned long long;
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kHeld{1};

    void run()
    {
        pthread_setname_np(pthread_self(), "pemvo-devices");
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return !m_jobs.empty(); });
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_running = true;
            m_runningSince = Clock::now();
            lock.unlock();
            job();
            job = nullptr; // what it held goes here, on this thread
            lock.lock();
            m_running = false;
            ++m_finished;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<std::function<void()>> m_jobs;
    quint64 m_posted = 0;
    quint64 m_finished = 0;
    bool m_running = false;
    Clock::time_point m_runningSince;
};

// How long the process's end waits for devices still closing: those that close at once are
// closed, one waiting on a server that stops answering is left (at once, when it has waited long).
constexpr int kTeardownWaitMs = 500;

Worker &worker()
{
    // Never destroyed: its thread may still wait on a sound server as the process ends.
    static Worker *const instance = [] {
        ProcessTeardown::add(ProcessTeardown::SoundDevices, [] { worker().drain(kTeardownWaitMs, true); });
        return new Worker;
    }();
    return *instance;
}

} // namespace

void post(std::function<void()> job)
{
    worker().post(std::move(job));
}

bool drain(int ms)
{
    return worker().drain(ms, false);
}

} // namespace AgoraRtcDeviceThread
