#pragma once
// Captures every log line written while it lives, for tests that check what was (or was not) logged.

#include "general/utils/logger/LogDispatcher.h"

#include <spdlog/sinks/ostream_sink.h>

#include <QString>

#include <memory>
#include <sstream>

class LogCapture
{
public:
    LogCapture() : m_sink(std::make_shared<spdlog::sinks::ostream_sink_mt>(m_stream))
    {
        logdetail::Dispatcher::shared().attach({m_sink});
    }
    ~LogCapture() { logdetail::Dispatcher::shared().detach({m_sink}); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // Everything captured so far, after the logging queue has been drained.
    QString text()
    {
        logdetail::Dispatcher::shared().flush();
        return QString::fromStdString(m_stream.str());
    }

private:
    std::ostringstream m_stream;
    spdlog::sink_ptr m_sink;
};
