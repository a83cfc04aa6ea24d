#pragma once
// A thread of its own that runs jobs one at a time, in the order posted, made detached: the
// process may end while a job still waits (on a sound server, on a pipeline's stop). What a job
// held is freed on that thread, once it has run.

#include "general/utils/ProcessTeardown.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class AgoraRtcJobThread
{
public:
    // `name` (at most 15 characters) names the thread for debuggers and `top`.
    explicit AgoraRtcJobThread(const char *name)
    {
        std::thread([this, name] { run(name); }).detach();
    }

    // A thread for the whole process, made now and never destroyed: the process may end while a
    // job still waits. The process's end waits for its jobs up to `teardownWaitMs`, not behind a
    // job that has already run `heldFor`.
    static AgoraRtcJobThread &forProcess(const char *name, int teardownWaitMs,
                                         std::chrono::milliseconds heldFor = std::chrono::milliseconds::max())
    {
        auto *thread = new AgoraRtcJobThread(name);
        ProcessTeardown::add(ProcessTeardown::SoundDevices,
                             [thread, teardownWaitMs, heldFor] { thread->drain(teardownWaitMs, heldFor); });
        return *thread;
    }

    // Any thread: runs `job` after every job posted before it.
    void post(std::function<void()> job)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back(std::move(job));
            ++m_posted;
        }
        m_wake.notify_all();
    }

    // Waits up to `ms` for the jobs posted so far; whether they all ran. With `heldFor`, not behind
    // a job that has already run that long.
    bool drain(int ms, std::chrono::milliseconds heldFor = std::chrono::milliseconds::max())
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const unsigned long long target = m_posted;
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
        while (m_finished < target) {
            Clock::time_point limit = until;
            if (m_running && heldFor != std::chrono::milliseconds::max())
                limit = std::min(limit, m_runningSince + heldFor);
            if (Clock::now() >= limit)
                return false;
            m_done.wait_until(lock, limit);
        }
        return true;
    }

private:
    using Clock = std::chrono::steady_clock;

    void run(const char *name)
    {
        pthread_setname_np(pthread_self(), name);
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
    unsigned long long m_posted = 0;
    unsigned long long m_finished = 0;
    bool m_running = false;
    Clock::time_point m_runningSince;
};
