#pragma once
// Logging for code that holds an optional message: an absent message logs nothing. The line names
// the place of the LearnLogUtil call (a closure's enclosing function, as with the level calls).

#include "general/utils/logger/Log.h"

#include <QString>

#include <optional>

class LearnLogUtil
{
public:
    LearnLogUtil() = delete;

    static void logInfo(const std::optional<QString> &message, const char *function = __builtin_FUNCTION(),
                        unsigned line = __builtin_LINE(), const char *file = __builtin_FILE(),
                        const char *scope = PEMVO_LOG_SCOPE);
    static void logError(const std::optional<QString> &message, const char *function = __builtin_FUNCTION(),
                         unsigned line = __builtin_LINE(), const char *file = __builtin_FILE(),
                         const char *scope = PEMVO_LOG_SCOPE);
};
