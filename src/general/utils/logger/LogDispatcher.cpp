#include "general/utils/logger/LogDispatcher.h"

#include "general/utils/logger/Log.h"
#include "general/utils/logger/LogFormatter.h"
#include "general/utils/logger/RollingFileSink.h"

#include <spdlog/details/log_msg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace logdetail {

namespace {

constexpr std::size_t kRecordAlignment = alignof(RecordBuffer::Header);

// Whether this thread is writing a batch: a line it logs meanwhile (from inside an output) is
// written at once rather than queued behind the batch it is in the middle of.
thread_local bool tWriting = false;

std::string_view lastPathComponent(const char *path)
{
    std::string_view name = path ? path : "";
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    return name;
}

} // namespace

void RecordBuffer::append(std::chrono::system_clock::time_point time, unsigned flag, std::size_t messageOffset,
                          std::size_t messageSize, std::string_view file, const char *function, unsigned line,
                          std::string_view formattedLine)
{
    const std::string_view functionName = function ? function : "";
    const std::size_t textSize = formattedLine.size() + file.size() + functionName.size() + 2;
    const std::size_t size = (sizeof(Header) + textSize + kRecordAlignment - 1) / kRecordAlignment * kRecordAlignment;
    if (m_size + size > m_bytes.size())
        m_bytes.resize(std::max(m_bytes.size() * 2, m_size + size + 16384));

    char *at = m_bytes.data() + m_size;
    const Header header{time,
                        flag,
                        line,
                        static_cast<std::uint32_t>(messageOffset),
                        static_cast<std::uint32_t>(messageSize),
                        static_cast<std::uint32_t>(file.size()),
                        static_cast<std::uint32_t>(size),
                        static_cast<std::uint32_t>(formattedLine.size()),
                        function != nullptr};
    std::memcpy(at, &header, sizeof header);
    char *text = at + sizeof(Header);
    std::memcpy(text, formattedLine.data(), formattedLine.size());
    text += formattedLine.size();
    std::memcpy(text, file.data(), file.size());
    text += file.size();
    *text++ = '\0';
    std::memcpy(text, functionName.data(), functionName.size());
    text += functionName.size();
    *text = '\0';
    m_size += size;
    ++m_count;
}

Dispatcher &Dispatcher::shared()
{
    // Deliberately leaked: the worker thread and the outputs must outlive every static destructor.
    static Dispatcher *dispatcher = [] {
        auto *created = new Dispatcher;
        // Queued lines must reach the files when the process exits normally.
        std::atexit([] { Dispatcher::shared().flush(); });
        return created;
    }();
    return *dispatcher;
}

Dispatcher::Dispatcher() : m_outputs(std::make_shared<const SinkList>())
{
    // The worker takes this lock first thing, so it sees its own id.
    std::lock_guard lock(m_queueMutex);
    m_worker = std::thread([this] { run(); });
    m_workerId = m_worker.get_id();
}

void Dispatcher::stopWorker()
{
    if (std::this_thread::get_id() == m_workerId || tWriting || m_stopped.load(std::memory_order_acquire))
        return;
    flush();
    {
        std::lock_guard lock(m_queueMutex);
        m_stopping = true;
    }
    m_work.notify_all();
    if (m_worker.joinable())
        m_worker.join();
    m_stopped.store(true, std::memory_order_release);
    // Lines queued while the worker was ending.
    flush();
}

std::shared_ptr<const Dispatcher::SinkList> Dispatcher::outputs() const
{
    std::lock_guard lock(m_outputsMutex);
    return m_outputs;
}

void Dispatcher::attach(const std::vector<spdlog::sink_ptr> &sinks)
{
    // Lines queued before the call go to the outputs there were; a new output starts with the
    // lines that follow.
    flush();
    std::lock_guard lock(m_outputsMutex);
    auto list = std::make_shared<SinkList>(*m_outputs);
    list->insert(list->end(), sinks.begin(), sinks.end());
    m_outputs = std::move(list);
    m_hasOutputs.store(!m_outputs->empty(), std::memory_order_release);
}

void Dispatcher::detach(const std::vector<spdlog::sink_ptr> &sinks)
{
    // Lines queued before the call still reach the output.
    flush();
    {
        std::lock_guard lock(m_outputsMutex);
        auto list = std::make_shared<SinkList>(*m_outputs);
        list->erase(std::remove_if(list->begin(), list->end(),
                                   [&](const spdlog::sink_ptr &sink) {
                                       return std::find(sinks.begin(), sinks.end(), sink) != sinks.end();
                                   }),
                    list->end());
        m_outputs = std::move(list);
        m_hasOutputs.store(!m_outputs->empty(), std::memory_order_release);
    }
    // Lines other threads logged meanwhile may be in a batch being written with the old list;
    // once that batch is through, nothing reaches the output any more, and its owner may free
    // what it writes to.
    flush();
}

void Dispatcher::writeTo(const SinkList &sinks, const RecordBuffer::Header &header, std::string_view message,
                         const char *file, const char *function, std::string_view formattedLine,
                         const std::vector<RollingFileSink *> &rolling)
{
    std::optional<spdlog::details::log_msg> msg;
    for (std::size_t index = 0; index < sinks.size(); ++index) {
        // The rolling file takes the line as it was formatted on the caller's side.
        if (!formattedLine.empty() && index < rolling.size() && rolling[index]) {
            rolling[index]->writeFormatted(header.time, formattedLine);
            continue;
        }
        if (!msg)
            msg.emplace(header.time, spdlog::source_loc{file, static_cast<int>(header.line), function},
                        spdlog::string_view_t(), LogFormatter::levelForFlag(header.flag),
                        spdlog::string_view_t(message.data(), message.size()));
        sinks[index]->log(*msg);
    }
}

void Dispatcher::submit(std::chrono::system_clock::time_point time, unsigned flag, std::string_view message,
                        const char *file, const char *function, unsigned line, bool async)
{
    // Only the file's last component is ever shown.
    const std::string_view fileName = lastPathComponent(file);
    // The logging thread itself (an output failing, a terminate on that thread), or a caller
    // writing the queue, must not wait on the queue.
    if (std::this_thread::get_id() == m_workerId || tWriting) {
        const RecordBuffer::Header header{time,
                                          flag,
                                          line,
                                          0,
                                          static_cast<std::uint32_t>(message.size()),
                                          static_cast<std::uint32_t>(fileName.size()),
                                          0,
                                          0,
                                          function != nullptr};
        const auto sinks = outputs();
        writeTo(*sinks, header, message, fileName.data(), function, {}, {});
        for (const auto &sink : *sinks)
            sink->flush();
        return;
    }
    // The line is made here, on the caller's side, so the logging thread only has to copy it.
    thread_local spdlog::memory_buf_t formatted;
    formatted.clear();
    LogFormatter::appendLine(formatted, time, LogFormatter::letterForLevel(LogFormatter::levelForFlag(flag)), fileName,
                             function, line, message);
    // The line ends with the message.
    const std::size_t messageOffset = formatted.size() - message.size();
    if (message.empty() || message.back() != '\n')
        formatted.push_back('\n');
    const std::string_view formattedLine(formatted.data(), formatted.size());

    std::unique_lock lock(m_queueMutex);
    if (m_queue.count() >= kQueueLimit) {
        ++m_spaceWaiters;
        if (m_workerGathering) {
            m_workerGathering = false;
            m_work.notify_one();
        }
        m_space.wait(lock, [this] { return m_queue.count() < kQueueLimit; });
        --m_spaceWaiters;
    }
    m_queue.append(time, flag, messageOffset, message.size(), fileName, function, line, formattedLine);
    const std::uint64_t ticket = ++m_submitted;
    // Without the logging thread the caller writes its own line.
    if (!async || m_stopping) {
        waitForWritten(lock, ticket);
        return;
    }
    // Only a sleeping worker needs waking, or a gathering one once its batch is full; a busy one
    // takes the record with its next batch.
    const bool wake = m_workerWaiting || (m_workerGathering && m_queue.bytes() >= kGatherBytes);
    m_workerWaiting = false;
    if (wake)
        m_workerGathering = false;
    lock.unlock();
    // Outside the lock, so the woken worker does not wait for it at once.
    if (wake)
        m_work.notify_one();
}

void Dispatcher::flush()
{
    if (std::this_thread::get_id() == m_workerId || tWriting)
        return;
    std::unique_lock lock(m_queueMutex);
    waitForWritten(lock, m_submitted);
}

void Dispatcher::waitForWritten(std::unique_lock<std::mutex> &lock, std::uint64_t ticket)
{
    while (m_written < ticket) {
        // With nobody writing, everything before the ticket is still queued: writing it here
        // costs less than waking the worker and being woken in turn.
        if (!m_writing && !m_queue.empty()) {
            writeQueueHere(lock);
            continue;
        }
        ++m_doneWaiters;
        // The worker may be waiting for more lines while it holds the turn.
        if (m_workerGathering) {
            m_workerGathering = false;
            m_work.notify_one();
        }
        m_done.wait(lock, [&] { return m_written >= ticket || (!m_writing && !m_queue.empty()); });
        --m_doneWaiters;
    }
}

void Dispatcher::writeQueueHere(std::unique_lock<std::mutex> &lock)
{
    m_writing = true;
    m_callerBatch.swap(m_queue);
    const bool producersWaiting = m_spaceWaiters > 0;
    lock.unlock();
    if (producersWaiting)
        m_space.notify_all();
    tWriting = true;
    {
        const auto sinks = outputs();
        writeBatch(m_callerBatch, *sinks);
        for (const auto &sink : *sinks)
            sink->flush();
    }
    tWriting = false;
    const std::size_t count = m_callerBatch.count();
    m_callerBatch.clear();
    lock.lock();
    m_written += count;
    m_writing = false;
    if (m_doneWaiters > 0)
        m_done.notify_all();
    // Lines queued meanwhile are the worker's again.
    if (m_workerWaiting && !m_queue.empty()) {
        m_workerWaiting = false;
        m_work.notify_one();
    }
}

void Dispatcher::writeBatch(const RecordBuffer &batch, const SinkList &sinks)
{
    // Which outputs are rolling files, found once per batch rather than per line.
    std::vector<RollingFileSink *> rolling;
    rolling.reserve(sinks.size());
    for (const auto &sink : sinks)
        rolling.push_back(dynamic_cast<RollingFileSink *>(sink.get()));
    batch.forEach([&](const RecordBuffer::Header &header, std::string_view message, const char *file,
                      const char *function, std::string_view formattedLine) {
        writeTo(sinks, header, message, file, function, formattedLine, rolling);
    });
}

void Dispatcher::run()
{
    RecordBuffer batch;
    // Written to the outputs but not yet flushed: while lines keep coming, one flush covers
    // several batches; it follows as soon as the queue runs dry, someone waits for it (an error
    // line, flush()), or enough has piled up.
    std::uint64_t unflushed = 0;
    std::size_t unflushedBytes = 0;
    // Whether this thread holds the writer's turn, kept over batches written but not yet flushed.
    bool holding = false;
    for (;;) {
        bool producersWaiting = false;
        {
            std::unique_lock lock(m_queueMutex);
            for (;;) {
                while (m_queue.empty() || (m_writing && !holding)) {
                    if (m_stopping && m_queue.empty())
                        return;
                    m_workerWaiting = true;
                    m_work.wait(lock);
                }
                m_workerWaiting = false;
                // Lines seldom come alone: a moment's wait lets one wake-up and one batch carry
                // the lines logged meanwhile, instead of the worker and the callers taking turns
                // at the lock line by line. Anyone waiting for the file ends the wait at once.
                if (!batchReady()) {
                    m_workerGathering = true;
                    m_work.wait_for(lock, kGatherWindow, [this] { return batchReady(); });
                    m_workerGathering = false;
                }
                // A caller waiting for its lines may have written the queue meanwhile.
                if (!m_queue.empty() && (holding || !m_writing))
                    break;
            }
            m_writing = true;
            holding = true;
            // The callers' side gets the emptied buffer back, memory and all.
            batch.swap(m_queue);
            producersWaiting = m_spaceWaiters > 0;
        }
        if (producersWaiting)
            m_space.notify_all();
        auto sinks = outputs();
        tWriting = true;
        writeBatch(batch, *sinks);
        tWriting = false;
        unflushed += batch.count();
        unflushedBytes += batch.bytes();
        batch.clear();
        {
            std::lock_guard lock(m_queueMutex);
            if (!m_queue.empty() && m_doneWaiters == 0 && unflushedBytes < kFlushAtLeastEvery)
                continue;
        }
        for (const auto &sink : *sinks)
            sink->flush();
        sinks.reset(); // dropped before reporting, so a detached output is released by now
        bool callersWaiting = false;
        {
            std::lock_guard lock(m_queueMutex);
            m_written += unflushed;
            m_writing = false;
            holding = false;
            callersWaiting = m_doneWaiters > 0;
        }
        unflushed = 0;
        unflushedBytes = 0;
        if (callersWaiting)
            m_done.notify_all();
    }
}

void appendUtf8(std::string &out, QStringView text)
{
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(text.size()) * 3);
    auto *cursor = reinterpret_cast<unsigned char *>(out.data() + start);
    const char16_t *in = text.utf16();
    const char16_t *const end = in + text.size();
    while (in < end) {
        // Runs of ASCII four units at a time.
        while (end - in >= 4) {
            std::uint64_t units;
            std::memcpy(&units, in, sizeof units);
            if (units & 0xff80ff80ff80ff80ULL)
                break;
            cursor[0] = static_cast<unsigned char>(in[0]);
            cursor[1] = static_cast<unsigned char>(in[1]);
            cursor[2] = static_cast<unsigned char>(in[2]);
            cursor[3] = static_cast<unsigned char>(in[3]);
            cursor += 4;
            in += 4;
        }
        if (in == end)
            break;
        const char16_t unit = *in++;
        if (unit < 0x80) {
            *cursor++ = static_cast<unsigned char>(unit);
        } else if (unit < 0x800) {
            *cursor++ = static_cast<unsigned char>(0xc0 | (unit >> 6));
            *cursor++ = static_cast<unsigned char>(0x80 | (unit & 0x3f));
        } else if (QChar::isSurrogate(unit)) {
            if (QChar::isHighSurrogate(unit) && in < end && QChar::isLowSurrogate(*in)) {
                const char32_t code = QChar::surrogateToUcs4(unit, *in++);
                *cursor++ = static_cast<unsigned char>(0xf0 | (code >> 18));
                *cursor++ = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3f));
                *cursor++ = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3f));
                *cursor++ = static_cast<unsigned char>(0x80 | (code & 0x3f));
            } else {
                *cursor++ = '?';
            }
        } else {
            *cursor++ = static_cast<unsigned char>(0xe0 | (unit >> 12));
            *cursor++ = static_cast<unsigned char>(0x80 | ((unit >> 6) & 0x3f));
            *cursor++ = static_cast<unsigned char>(0x80 | (unit & 0x3f));
        }
    }
    out.resize(static_cast<std::size_t>(reinterpret_cast<char *>(cursor) - out.data()));
}

bool enabled(unsigned flag)
{
    // With no output attached (before the logger is set up) nothing would be written either.
    const Dispatcher &dispatcher = Dispatcher::shared();
    return (dispatcher.levelMask() & flag) != 0 && dispatcher.hasOutputs();
}

std::string_view enclosingFunction(std::string_view scope)
{
    // "ns::Foo::bar(const std::function<void(int)>&) const::<lambda()>::<lambda(int)>": the
    // outermost function is the part before the first closure.
    const std::size_t closure = scope.find("::<lambda");
    if (closure == std::string_view::npos)
        return {};
    std::string_view head = scope.substr(0, closure);
    if (const std::size_t with = head.find(" [with "); with != std::string_view::npos)
        head = head.substr(0, with);
    // Its parameter list: the last ')' and the '(' that opens it.
    const std::size_t close = head.rfind(')');
    if (close == std::string_view::npos)
        return {};
    std::size_t open = close;
    for (int depth = 0;; --open) {
        if (head[open] == ')')
            ++depth;
        else if (head[open] == '(' && --depth == 0)
            break;
        if (open == 0)
            return {};
    }
    std::string_view qualified = head.substr(0, open);
    if (const std::size_t space = qualified.rfind(' ');
        space != std::string_view::npos && qualified.find("operator") == std::string_view::npos)
        qualified = qualified.substr(space + 1); // a return type before the name
    if (const std::size_t op = qualified.rfind("operator"); op != std::string_view::npos)
        return qualified.substr(op);
    // Template arguments after the name ("tpl<int>") are not part of it.
    if (!qualified.empty() && qualified.back() == '>') {
        std::size_t i = qualified.size();
        for (int depth = 0; i-- > 0;) {
            if (qualified[i] == '>')
                ++depth;
            else if (qualified[i] == '<' && --depth == 0)
                break;
        }
        qualified = qualified.substr(0, i == std::string_view::npos ? 0 : i);
    }
    const std::size_t separator = qualified.rfind("::");
    return separator == std::string_view::npos ? qualified : qualified.substr(separator + 2);
}

void write(unsigned flag, const QString &message, const char *file, const char *function, unsigned line, bool async,
           const char *scope)
{
    const auto now = std::chrono::system_clock::now();
    Dispatcher &dispatcher = Dispatcher::shared();
    // Before the logger is set up there is nowhere to write to.
    if (!dispatcher.hasOutputs())
        return;
    // A closure names the function it was written in.
    std::string enclosing;
    if (scope && function && std::strcmp(function, "operator()") == 0) {
        enclosing = enclosingFunction(scope);
        if (!enclosing.empty())
            function = enclosing.c_str();
    }
    // Encoded into this thread's own buffer, which keeps its memory from line to line; a line
    // logged while that buffer is in use (from inside an output) gets one of its own.
    thread_local std::string buffer;
    thread_local bool inUse = false;
    std::string own;
    std::string &utf8 = inUse ? own : buffer;
    const bool outermost = !inUse;
    inUse = true;
    utf8.clear();
    appendUtf8(utf8, message);
    dispatcher.submit(now, flag, utf8, file, function, line, async);
    if (outermost)
        inUse = false;
}

} // namespace logdetail
