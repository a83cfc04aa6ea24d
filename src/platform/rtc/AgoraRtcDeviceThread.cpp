#include "platform/rtc/AgoraRtcDeviceThread.h"

#include "general/utils/ProcessTeardown.h"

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

    bool drain(int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const quint64 target = m_posted;
        return m_done.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_finished >= target; });
    }

private:
    using quint64 = unsigned long long;

    void run()
    {
        pthread_setname_np(pthread_self(), "pemvo-devices");
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return !m_jobs.empty(); });
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            job = nullptr; // what it held goes here, on this thread
            lock.lock();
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
};

// How long the process's end waits for devices still closing: those that close at once are
// closed, one waiting on a server that stops answering is left.
constexpr int kTeardownWaitMs = 500;

Worker &worker()
{
    // Never destroyed: its thread may still wait on a sound server as the process ends.
    static Worker *const instance = [] {
        ProcessTeardown::add(ProcessTeardown::SoundDevices, [] { drain(kTeardownWaitMs); });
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
    return worker().drain(ms);
}

} // namespace AgoraRtcDeviceThread
