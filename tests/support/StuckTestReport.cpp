#include "support/StuckTestReport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <sys/prctl.h>
#include <unistd.h>

namespace testsupport {
namespace {

class StuckTestReport : public ::testing::EmptyTestEventListener
{
public:
    explicit StuckTestReport(std::chrono::seconds after) : m_after(after)
    {
        std::thread([this] { watch(); }).detach(); // lives as long as the process
    }

    void OnTestStart(const ::testing::TestInfo &test) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_name = std::string(test.test_suite_name()) + "." + test.name();
        m_deadline = std::chrono::steady_clock::now() + m_after;
        m_armed = true;
        m_changed.notify_all();
    }
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = false;
        m_changed.notify_all();
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_armed; });
            const auto deadline = m_deadline;
            if (m_changed.wait_until(lock, deadline, [&] { return !m_armed || m_deadline != deadline; }))
                continue;
            const std::string name = m_name;
            m_armed = false;
            lock.unlock();
            report(name);
            lock.lock();
        }
    }

    void report(const std::string &name) const
    {
        std::fprintf(stderr, "\n%s is still running after %lld s; the stacks of its threads:\n", name.c_str(),
                     static_cast<long long>(m_after.count()));
        std::fflush(nullptr);
        // The debugger is this process's child; let it attach where ptrace is limited to ancestors.
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        const std::string command = "gdb -p " + std::to_string(::getpid())
                                    + " -batch -nx -ex 'thread apply all bt' 1>&2 2>/dev/null </dev/null"
                                      " || echo 'no gdb: no stacks' 1>&2";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "the stacks could not be written\n");
        std::fflush(nullptr);
    }

    const std::chrono::seconds m_after;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_name;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_armed = false;
};

} // namespace

void installStuckTestReport()
{
    const char *set = std::getenv("PEMVO_TEST_STACKS_AFTER");
    const long seconds = set ? std::strtol(set, nullptr, 10) : 240;
    if (seconds <= 0)
        return;
    ::testing::UnitTest::GetInstance()->listeners().Append(new StuckTestReport(std::chrono::seconds(seconds)));
}

} // namespace testsupport
