/*
 * Prints the stacks of the process's threads to stderr when a gtest test outlasts a time limit,
 * and lets the test go on. A listener notes the running test's name and deadline under a mutex; a
 * detached thread sleeps until the test ends or the deadline passes, then has gdb attach to this
 * process. installStuckTestReport() has to run before the tests it is to cover.
 */
#include "support/StuckTestReport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <sys/prctl.h>
#include <unistd.h>

namespace testsupport {
namespace {

// What the listener and its watching thread share. The thread holds it too: gtest deletes the
// listener as the process exits, while the detached thread may still be waiting on it.
struct Watch
{
    explicit Watch(std::chrono::seconds after) : after(after) {}

    const std::chrono::seconds after;
    std::mutex mutex;
    std::condition_variable changed;
    std::string name;
    std::chrono::steady_clock::time_point deadline;
    bool armed = false;
};

void report(const std::string &name, std::chrono::seconds after)
{
    std::fprintf(stderr, "\n%s is still running after %lld s; the stacks of its threads:\n", name.c_str(),
                 static_cast<long long>(after.count()));
    // Flushes the process's own buffered output first, so it comes before the stacks.
    std::fflush(nullptr);
    // The debugger is this process's child; let it attach where ptrace is limited to ancestors.
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    // The redirections apply left to right: the stacks go to stderr, and only then is gdb's own
    // stderr dropped.
    const std::string command = "gdb -p " + std::to_string(::getpid())
                                + " -batch -nx -ex 'thread apply all bt' 1>&2 2>/dev/null </dev/null"
                                  " || echo 'no gdb: no stacks' 1>&2";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "the stacks could not be written\n");
    std::fflush(nullptr);
}

void watch(Watch &w)
{
    std::unique_lock<std::mutex> lock(w.mutex);
    for (;;) {
        w.changed.wait(lock, [&w] { return w.armed; });
        // Copied to recognise the test: if it ends and another starts before this thread wakes,
        // armed is true again and only the changed deadline tells them apart.
        const auto deadline = w.deadline;
        if (w.changed.wait_until(lock, deadline, [&] { return !w.armed || w.deadline != deadline; }))
            continue;
        const std::string name = w.name;
        // Disarmed first, so a test is reported once and one that starts during the report stays
        // armed. The lock is released because OnTestEnd() would otherwise block until gdb is done.
        w.armed = false;
        lock.unlock();
        report(name, w.after);
        lock.lock();
    }
}

class StuckTestReport : public ::testing::EmptyTestEventListener
{
public:
    explicit StuckTestReport(std::chrono::seconds after) : m_watch(std::make_shared<Watch>(after))
    {
        std::thread([shared = m_watch] { watch(*shared); }).detach(); // lives as long as the process
    }

    void OnTestStart(const ::testing::TestInfo &test) override
    {
        std::lock_guard<std::mutex> lock(m_watch->mutex);
        m_watch->name = std::string(test.test_suite_name()) + "." + test.name();
        m_watch->deadline = std::chrono::steady_clock::now() + m_watch->after;
        m_watch->armed = true;
        m_watch->changed.notify_all();
    }
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        std::lock_guard<std::mutex> lock(m_watch->mutex);
        m_watch->armed = false;
        m_watch->changed.notify_all();
    }

private:
    const std::shared_ptr<Watch> m_watch;
};

} // namespace

void installStuckTestReport()
{
    const char *set = std::getenv("PEMVO_TEST_STACKS_AFTER");
    // Unset means 240 s; text that is no number parses as 0 and so turns the report off.
    const long seconds = set ? std::strtol(set, nullptr, 10) : 240;
    if (seconds <= 0)
        return;
    ::testing::UnitTest::GetInstance()->listeners().Append(new StuckTestReport(std::chrono::seconds(seconds)));
}

} // namespace testsupport
