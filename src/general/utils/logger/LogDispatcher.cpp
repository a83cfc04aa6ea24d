#include "general/utils/logger/LogDispatcher.h"

#include "general/utils/logger/Log.h"
#include "general/utils/logger/LogFormatter.h"

#include <spdlog/details/log_msg.h>

#include <algorithm>
#include <cstdlib>

namespace logdetail {

Record::Record(std::chrono::system_clock::time_point time, unsigned flag, std::string_view message,
               const char *file, const char *function, unsigned line)
    : time(time), flag(flag), line(line), hasFunction(function != nullptr)
{
    // Only the file's last component is ever shown.
    std::string_view fileName = file ? file : "";
    if (const auto slash = fileName.rfind('/'); slash != std::string_view::npos)
        fileName.remove_prefix(slash + 1);
    const std::string_view functionName = function ? function : "";
    messageSize = message.size();
    fileSize = fileName.size();
    text.reserve(messageSize + fileSize + functionName.size() + 3);
    text.append(message).push_back('\0');
    text.append(fileName).push_back('\0');
    text.append(functionName).push_back('\0');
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
    std::thread worker([this] { run(); });
    m_workerId = worker.get_id();
    worker.detach();
}

std::shared_ptr<const Dispatcher::SinkList> Dispatcher::outputs() const
{
    std::lock_guard lock(m_outputsMutex);
    return m_outputs;
}

void Dispatcher::attach(const std::vector<spdlog::sink_ptr> &sinks)
{
    std::lock_guard lock(m_outputsMutex);
    auto list = std::make_shared<SinkList>(*m_outputs);
    list->insert(list->end(), sinks.begin(), sinks.end());
    m_outputs = std::move(list);
    m_hasOutputs.store(!m_outputs->empty(), std::memory_order_release);
}

void Dispatcher::detach(const std::vector<spdlog::sink_ptr> &sinks)
{
    flush();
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

void Dispatcher::writeTo(const SinkList &sinks, const Record &record)
{
    const std::string_view message = record.message();
    spdlog::details::log_msg msg(record.time,
                                 spdlog::source_loc{record.file(), static_cast<int>(record.line),
                                                    record.function()},
                                 spdlog::string_view_t(), LogFormatter::levelForFlag(record.flag),
                                 spdlog::string_view_t(message.data(), message.size()));
    for (const auto &sink : sinks)
        sink->log(msg);
}

void Dispatcher::writeDirectly(const Record &record)
{
    const auto sinks = outputs();
    writeTo(*sinks, record);
    for (const auto &sink : *sinks)
        sink->flush();
}

void Dispatcher::submit(Record &&record, bool async)
{
    // The logging thread itself (an output failing, a terminate on that thread) must not wait on
    // its own queue.
    if (std::this_thread::get_id() == m_workerId) {
        writeDirectly(record);
        return;
    }
    std::unique_lock lock(m_queueMutex);
    if (m_queue.size() >= kQueueLimit) {
        ++m_spaceWaiters;
        m_space.wait(lock, [this] { return m_queue.size() < kQueueLimit; });
        --m_spaceWaiters;
    }
    // The worker only ever waits on an empty queue, so only the first record of a burst wakes it.
    const bool wasEmpty = m_queue.empty();
    m_queue.push_back(std::move(record));
    const std::uint64_t ticket = ++m_submitted;
    if (wasEmpty)
        m_work.notify_one();
    if (!async)
        waitForWritten(lock, ticket);
}

void Dispatcher::flush()
{
    if (std::this_thread::get_id() == m_workerId)
        return;
    std::unique_lock lock(m_queueMutex);
    waitForWritten(lock, m_submitted);
}

void Dispatcher::waitForWritten(std::unique_lock<std::mutex> &lock, std::uint64_t ticket)
{
    if (m_written >= ticket)
        return;
    ++m_doneWaiters;
    m_done.wait(lock, [&] { return m_written >= ticket; });
    --m_doneWaiters;
}

void Dispatcher::run()
{
    std::deque<Record> batch;
    for (;;) {
        bool producersWaiting = false;
        {
            std::unique_lock lock(m_queueMutex);
            m_work.wait(lock, [this] { return !m_queue.empty(); });
            batch.swap(m_queue);
            producersWaiting = m_spaceWaiters > 0;
        }
        if (producersWaiting)
            m_space.notify_all();
        {
            auto sinks = outputs();
            for (const Record &record : batch)
                writeTo(*sinks, record);
            // One flush per batch: a lone line is on disk at once, a burst pays for it once.
            for (const auto &sink : *sinks)
                sink->flush();
        } // drop the outputs before reporting, so a detached output is released by now
        const auto count = batch.size();
        batch.clear();
        bool callersWaiting = false;
        {
            std::lock_guard lock(m_queueMutex);
            m_written += count;
            callersWaiting = m_doneWaiters > 0;
        }
        if (callersWaiting)
            m_done.notify_all();
    }
}

bool enabled(unsigned flag)
{
    return (Dispatcher::shared().levelMask() & flag) != 0;
}

void write(unsigned flag, const QString &message, const char *file, const char *function,
           unsigned line, bool async)
{
    const auto now = std::chrono::system_clock::now();
    Dispatcher &dispatcher = Dispatcher::shared();
    // Before the logger is set up there is nowhere to write to.
    if (!dispatcher.hasOutputs())
        return;
    const QByteArray utf8 = message.toUtf8();
    dispatcher.submit(Record(now, flag, std::string_view(utf8.constData(), utf8.size()), file, function, line),
                      async);
}

} // namespace logdetail
