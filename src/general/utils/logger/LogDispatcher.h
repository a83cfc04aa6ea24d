#pragma once
// The serial logging queue behind the level calls of Log.h: records are taken in call order and
// written, one batch at a time, to every attached output (spdlog sinks). The logging thread writes
// them, unless a caller that waits for its lines finds nobody writing: then it writes the queue
// itself instead of waking the thread and waiting for it. Synchronous records (errors) make the
// caller wait until every output has written and flushed them.
//
// Records are packed one after another into a byte buffer that the caller's side fills and the
// logging thread swaps out whole, so a line costs no allocation once the buffers have grown.

#include <QStringView>

#include <spdlog/sinks/sink.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class RollingFileSink;

namespace logdetail {

// Records packed end to end: each a Header, then the record's finished log line (formatted by the
// caller, so that the logging thread only copies it into the file), then the file name and the
// function, each ended by NUL, padded to the header's alignment. The message is not stored again:
// it is the part of the line that `messageOffset` names. A record owns copies of everything it
// names: a queued record must not point into the caller's memory.
class RecordBuffer
{
public:
    struct Header
    {
        std::chrono::system_clock::time_point time; // taken at the call
        unsigned flag;
        unsigned line;
        std::uint32_t messageOffset; // within the line
        std::uint32_t messageSize;
        std::uint32_t fileSize;
        std::uint32_t size; // the whole record, header and padding included
        std::uint32_t lineSize;
        bool hasFunction;
    };

    // Appends one record: `formattedLine` is the finished line, whose bytes from `messageOffset`
    // on are the UTF-8 message of `messageSize` bytes.
    void append(std::chrono::system_clock::time_point time, unsigned flag, std::size_t messageOffset,
                std::size_t messageSize, std::string_view file, const char *function, unsigned line,
                std::string_view formattedLine);

    std::size_t count() const { return m_count; }
    std::size_t bytes() const { return m_size; }
    bool empty() const { return m_count == 0; }
    // Forgets the records, keeping the memory.
    void clear()
    {
        m_size = 0;
        m_count = 0;
    }
    void swap(RecordBuffer &other) noexcept
    {
        m_bytes.swap(other.m_bytes);
        std::swap(m_size, other.m_size);
        std::swap(m_count, other.m_count);
    }

    // Calls `visit(header, message, file, function, formattedLine)` for every record in order.
    template <typename Visit> void forEach(Visit &&visit) const
    {
        std::size_t offset = 0;
        while (offset < m_size) {
            const auto *header = reinterpret_cast<const Header *>(m_bytes.data() + offset);
            const char *formatted = m_bytes.data() + offset + sizeof(Header);
            const char *file = formatted + header->lineSize;
            const char *function = file + header->fileSize + 1;
            visit(*header, std::string_view(formatted + header->messageOffset, header->messageSize), file,
                  header->hasFunction ? function : nullptr, std::string_view(formatted, header->lineSize));
            offset += header->size;
        }
    }

private:
    std::vector<char> m_bytes; // grown, never shrunk; only [0, m_size) is in use
    std::size_t m_size = 0;
    std::size_t m_count = 0;
};

class Dispatcher
{
public:
    // The one queue of the process; created on first use and never destroyed, so that lines
    // logged from static destructors or other threads at exit still find it.
    static Dispatcher &shared();

    // The outputs get the lines logged from then on.
    void attach(const std::vector<spdlog::sink_ptr> &sinks);
    // Returns once the output is written to no more: lines queued before the call reach it.
    void detach(const std::vector<spdlog::sink_ptr> &sinks);
    bool hasOutputs() const { return m_hasOutputs.load(std::memory_order_acquire); }

    // Queues one record (`message` UTF-8); `async` false waits until it is written and flushed.
    void submit(std::chrono::system_clock::time_point time, unsigned flag, std::string_view message, const char *file,
                const char *function, unsigned line, bool async);
    // Returns once every record submitted before the call is written and the outputs flushed.
    void flush();
    // Writes what is queued and ends the logging thread (the last step of the process's teardown).
    // Lines logged afterwards are written by their callers before the call returns.
    void stopWorker();

    unsigned levelMask() const { return m_levelMask.load(std::memory_order_relaxed); }
    void setLevelMask(unsigned mask) { m_levelMask.store(mask, std::memory_order_relaxed); }

private:
    using SinkList = std::vector<spdlog::sink_ptr>;

    Dispatcher();
    void run();
    std::shared_ptr<const SinkList> outputs() const;
    // `rolling[i]`: sinks[i] as a rolling file, or null; those take `formattedLine` as it is.
    static void writeTo(const SinkList &sinks, const RecordBuffer::Header &header, std::string_view message,
                        const char *file, const char *function, std::string_view formattedLine,
                        const std::vector<RollingFileSink *> &rolling);
    void waitForWritten(std::unique_lock<std::mutex> &lock, std::uint64_t ticket);
    // Writes and flushes the queue on the calling thread; the writer's turn must be free.
    void writeQueueHere(std::unique_lock<std::mutex> &lock);
    static void writeBatch(const RecordBuffer &batch, const SinkList &sinks);
    // Whether the worker should take the queue now rather than wait for more lines.
    bool batchReady() const { return m_doneWaiters > 0 || m_spaceWaiters > 0 || m_queue.bytes() >= kGatherBytes; }

    static constexpr std::size_t kQueueLimit = 100000;
    static constexpr std::size_t kFlushAtLeastEvery = 256 * 1024; // bytes of records
    static constexpr std::size_t kGatherBytes = 256 * 1024;
    static constexpr std::chrono::microseconds kGatherWindow{1000};

    mutable std::mutex m_outputsMutex;
    std::shared_ptr<const SinkList> m_outputs;
    std::atomic<bool> m_hasOutputs{false};
    std::atomic<unsigned> m_levelMask{31};

    std::mutex m_queueMutex;
    std::condition_variable m_work;
    std::condition_variable m_space;
    std::condition_variable m_done;
    RecordBuffer m_queue;
    RecordBuffer m_callerBatch; // used only by a caller holding the writer's turn
    std::uint64_t m_submitted = 0;
    std::uint64_t m_written = 0;
    int m_spaceWaiters = 0;
    int m_doneWaiters = 0;
    bool m_writing = false; // the writer's turn: taken records not yet written and flushed
    bool m_workerWaiting = false;
    bool m_workerGathering = false;
    bool m_stopping = false; // the worker ends once the queue is empty
    std::atomic<bool> m_stopped{false};
    std::thread m_worker;
    std::thread::id m_workerId;
};

// The UTF-8 form of `text` appended to `out`; an unpaired surrogate becomes '?', as in QString::toUtf8().
void appendUtf8(std::string &out, QStringView text);

} // namespace logdetail
