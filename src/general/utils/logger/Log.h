#pragma once
// The five level calls. Every call names the place it was made from: the defaults capture the
// caller's file, function and line, the way the log line format expects them.
//
//   logInfo(QStringLiteral("进入教室"));
//   logError(QString("didOccurError %1").arg(code));
//
// Where building the text costs anything, pass a callable instead: it runs only when the level is
// admitted, so a masked-off call builds nothing.
//
//   logDebug([&] { return QStringLiteral("request url = %1").arg(url); });
//
// Error lines are written before the call returns; the other levels are queued.
//
// A line logged inside a closure names the function the closure was written in ("configureUI",
// not "operator()"): `scope` carries the compiler's full name of the calling function, read only
// when a line is written.

#include <QString>

#include <concepts>
#include <optional>
#include <source_location>
#include <string_view>
#include <type_traits>

// The calling function's full name. Where the standard library has no source_location (clang 14
// over libstdc++ 12, the fuzz build), the bare name stands in: closures then read "operator()".
#if defined(__cpp_lib_source_location)
#define PEMVO_LOG_SCOPE std::source_location::current().function_name()
#else
#define PEMVO_LOG_SCOPE __builtin_FUNCTION()
#endif

enum LogFlag : unsigned {
    LogFlagError = 1,
    LogFlagWarning = 2,
    LogFlagInfo = 4,
    LogFlagDebug = 8,
    LogFlagVerbose = 16,
};

namespace logdetail {
// Whether `flag` passes the global level mask (31 unless changed) and an output is attached.
bool enabled(unsigned flag);
// Hands one record to every output; `async` false waits until all have written it.
void write(unsigned flag, const QString &message, const char *file, const char *function, unsigned line, bool async,
           const char *scope = nullptr);
// The bare name of the function a closure was written in, from a closure's full name such as
// "void Foo::configureUI()::<lambda()>" ("configureUI"); empty when `scope` is no closure's or
// names no enclosing function.
std::string_view enclosingFunction(std::string_view scope);

// A callable that makes the message.
template <typename F>
concept MessageMaker = std::invocable<F &> && std::convertible_to<std::invoke_result_t<F &>, QString>;
} // namespace logdetail

#define PEMVO_LOG_LEVEL_CALL(name, flag, async)                                                                        \
    inline void name(const QString &message, const char *file = __builtin_FILE(),                                      \
                     const char *function = __builtin_FUNCTION(), unsigned line = __builtin_LINE(),                    \
                     const char *scope = PEMVO_LOG_SCOPE)                                                              \
    {                                                                                                                  \
        if (logdetail::enabled(flag))                                                                                  \
            logdetail::write(flag, message, file, function, line, async, scope);                                       \
    }                                                                                                                  \
    template <logdetail::MessageMaker F>                                                                               \
    inline void name(F &&makeMessage, const char *file = __builtin_FILE(),                                             \
                     const char *function = __builtin_FUNCTION(), unsigned line = __builtin_LINE(),                    \
                     const char *scope = PEMVO_LOG_SCOPE)                                                              \
    {                                                                                                                  \
        if (logdetail::enabled(flag))                                                                                  \
            logdetail::write(flag, QString(makeMessage()), file, function, line, async, scope);                        \
    }

PEMVO_LOG_LEVEL_CALL(logError, LogFlagError, false)
PEMVO_LOG_LEVEL_CALL(logWarning, LogFlagWarning, true)
PEMVO_LOG_LEVEL_CALL(logInfo, LogFlagInfo, true)
PEMVO_LOG_LEVEL_CALL(logDebug, LogFlagDebug, true)
PEMVO_LOG_LEVEL_CALL(logVerbose, LogFlagVerbose, true)

#undef PEMVO_LOG_LEVEL_CALL
