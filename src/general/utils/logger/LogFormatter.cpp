/*
 * Turns a record into its text line. Both format overloads only gather the fields and leave the
 * layout to appendLine, so a line reads the same whether it comes from a LogRecord or from spdlog.
 * The level functions translate between flag bits, spdlog levels and letters. The only state is a
 * per-thread cache of the last formatted second.
 */
#include "general/utils/logger/LogFormatter.h"

#include "general/utils/logger/Log.h"

#include <spdlog/details/log_msg.h>

#include <ctime>

char LogFormatter::levelLetter(unsigned flag)
{
    if (flag & LogFlagError)
        return 'E';
    if (flag & LogFlagWarning)
        return 'W';
    if (flag & LogFlagInfo)
        return 'I';
    if (flag & LogFlagDebug)
        return 'D';
    if (flag & LogFlagVerbose)
        return 'V';
    return '?';
}

// A flag without a known bit becomes critical, the level letterForLevel has no case for, so it
// comes back as "?" after the trip through spdlog.
spdlog::level::level_enum LogFormatter::levelForFlag(unsigned flag)
{
    switch (levelLetter(flag)) {
    case 'E':
        return spdlog::level::err;
    case 'W':
        return spdlog::level::warn;
    case 'I':
        return spdlog::level::info;
    case 'D':
        return spdlog::level::debug;
    case 'V':
        return spdlog::level::trace;
    default:
        return spdlog::level::critical;
    }
}

char LogFormatter::letterForLevel(spdlog::level::level_enum level)
{
    switch (level) {
    case spdlog::level::err:
        return 'E';
    case spdlog::level::warn:
        return 'W';
    case spdlog::level::info:
        return 'I';
    case spdlog::level::debug:
        return 'D';
    case spdlog::level::trace:
        return 'V';
    default:
        return '?';
    }
}

namespace {

// "yyyy-MM-dd HH:mm:ss" of the local time, remade only when the second changes.
struct SecondCache
{
    std::time_t second = -1;
    char text[32] = {};
    std::size_t length = 0;
};

// The returned view points into this thread's cache and holds only until the next call on the
// thread with another second, so the caller must copy it at once. Being per thread, the cache
// needs no lock.
std::string_view localSecondText(std::time_t seconds)
{
    thread_local SecondCache cache;
    if (cache.second != seconds) {
        std::tm parts{};
        localtime_r(&seconds, &parts);
        cache.length = std::strftime(cache.text, sizeof cache.text, "%Y-%m-%d %H:%M:%S", &parts);
        cache.second = seconds;
    }
    return {cache.text, cache.length};
}

void append(spdlog::memory_buf_t &dest, std::string_view text)
{
    dest.append(text.data(), text.data() + text.size());
}

} // namespace

void LogFormatter::appendLine(spdlog::memory_buf_t &dest, std::chrono::system_clock::time_point time, char letter,
                              std::string_view file, const char *function, unsigned line, std::string_view message)
{
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<milliseconds>(time.time_since_epoch()).count();
    auto seconds = sinceEpoch / 1000;
    auto millis = sinceEpoch % 1000;
    // Division truncates toward zero, so a time before 1970 leaves a negative remainder. For -1500
    // ms the parts are -1 and -500, which become second -2 and 500 ms.
    if (millis < 0) {
        millis += 1000;
        seconds -= 1;
    }
    append(dest, localSecondText(static_cast<std::time_t>(seconds)));
    // The digits are picked one by one to keep leading zeros: 45 ms gives ".045".
    const char fraction[] = {'.', char('0' + millis / 100), char('0' + millis / 10 % 10), char('0' + millis % 10)};
    append(dest, std::string_view(fraction, sizeof fraction));

    const char levelPart[] = {' ', '[', letter, ']', ' ', '['};
    append(dest, std::string_view(levelPart, sizeof levelPart));
    const auto slash = file.rfind('/');
    append(dest, slash == std::string_view::npos ? file : file.substr(slash + 1));
    append(dest, " ");
    // Without a function the spaces on both sides stay, giving "main.cpp  #12" with two spaces.
    if (function)
        append(dest, function);
    append(dest, " #");
    char number[16];
    char *end = number + sizeof number;
    char *digit = end;
    do {
        *--digit = char('0' + line % 10);
        line /= 10;
    } while (line);
    append(dest, std::string_view(digit, end - digit));
    append(dest, "] >>> ");
    append(dest, message);
}

QString LogFormatter::format(const LogRecord &record) const
{
    spdlog::memory_buf_t buffer;
    // These arrays own the UTF-8 bytes that appendLine reads through views and pointers, so they
    // must live until it returns.
    const QByteArray file = record.file.toUtf8();
    const QByteArray function = record.function ? record.function->toUtf8() : QByteArray();
    const QByteArray message = record.message.toUtf8();
    const auto time =
        std::chrono::system_clock::time_point(std::chrono::milliseconds(record.timestamp.toMSecsSinceEpoch()));
    appendLine(buffer, time, levelLetter(record.flag), std::string_view(file.data(), file.size()),
               record.function ? function.constData() : nullptr, record.line,
               std::string_view(message.data(), message.size()));
    return QString::fromUtf8(buffer.data(), static_cast<qsizetype>(buffer.size()));
}

void LogFormatter::format(const spdlog::details::log_msg &msg, spdlog::memory_buf_t &dest)
{
    // spdlog leaves the file name null when the call has no source location, and a string_view
    // must not be built from null. A null function name may pass, as appendLine checks it.
    const std::string_view file = msg.source.filename ? msg.source.filename : "";
    const std::string_view message(msg.payload.data(), msg.payload.size());
    appendLine(dest, msg.time, letterForLevel(msg.level), file, msg.source.funcname,
               static_cast<unsigned>(msg.source.line), message);
    // The emptiness test comes first because back() is undefined on an empty view.
    if (message.empty() || message.back() != '\n')
        dest.push_back('\n');
}

std::unique_ptr<spdlog::formatter> LogFormatter::clone() const
{
    return std::make_unique<LogFormatter>();
}
