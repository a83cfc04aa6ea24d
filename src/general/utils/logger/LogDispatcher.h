#pragma once
// The serial logging queue behind the level calls of Log.h: records are taken in call order and
// written by one thread to every attached output (spdlog sinks). Synchronous records (errors) make
// the caller wait until every output has written and flushed them.

#include <spdlog/sinks/sink.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace logdetail {

// One record, owning copies of everything it names: a queued record must not point into the
// caller's memory. `text` holds the message, then the file name and the function, each ended by NUL.
struct Record
{
    Record() = default;
    Record(std::chrono::system_clock::time_point time, unsigned flag, std::string_view message,
           const char *file, const char *function, unsigned line);

    std::string_view message() const { return std::string_view(text.data(), messageSize); }
    const char *file() const { return text.data() + messageSize + 1; }
    const char *function() const { return hasFunction ? file() + fileSize + 1 : nullptr; }

    std::chrono::system_clock::time_point time; // taken at the call
    unsigned flag = 0;
    unsigned line = 0;
    std::string text;
    std::size_t messageSize = 0;
    std::size_t fileSize = 0;
    bool hasFunction = false;
};

class Dispatcher
{
public:
    // The one queue of the process; created on first use and never destroyed, so that lines
    // logged from static destructors or other threads at exit still find it.
    static Dispatcher &shared();

    void attach(const std::vector<spdlog::sink_ptr> &sinks);
    // Waits for the queue to drain first, so a detached output is no longer written to.
    void detach(const std::vector<spdlog::sink_ptr> &sinks);
    bool hasOutputs() const { return m_hasOutputs.load(std::memory_order_acquire); }

    void submit(Record &&record, bool async);
    // Returns once every record submitted before the call is written and the outputs flushed.
    void flush();

    unsigned levelMask() const { return m_levelMask.load(std::memory_order_relaxed); }
    void setLevelMask(unsigned mask) { m_levelMask.store(mask, std::memory_order_relaxed); }

private:
    using SinkList = std::vector<spdlog::sink_ptr>;

    Dispatcher();
    void run();
    std::shared_ptr<const SinkList> outputs() const;
    static void writeTo(const SinkList &sinks, const Record &record);
    void writeDirectly(const Record &record);
    void waitForWritten(std::unique_lock<std::mutex> &lock, std::uint64_t ticket);

    static constexpr std::size_t kQueueLimit = 100000;

    mutable std::mutex m_outputsMutex;
    std::shared_ptr<const SinkList> m_outputs;
    std::atomic<bool> m_hasOutputs{false};
    std::atomic<unsigned> m_levelMask{31};

    std::mutex m_queueMutex;
    std::condition_variable m_work;
    std::condition_variable m_space;
    std::condition_variable m_done;
    std::deque<Record> m_queue;
    std::uint64_t m_submitted = 0;
    std::uint64_t m_written = 0;
    int m_spaceWaiters = 0;
    int m_doneWaiters = 0;
    std::thread::id m_workerId;
};

} // namespace logdetail
