/*
 * Forwards a present message with its caller's place to the global level calls; these take the
 * file first, and the leading "::" keeps each function from finding itself.
 */
#include "general/utils/logger/LearnLogUtil.h"

#include "general/utils/logger/Log.h"

void LearnLogUtil::logInfo(const std::optional<QString> &message, const char *function, unsigned line, const char *file,
                           const char *scope)
{
    if (message)
        ::logInfo(*message, file, function, line, scope);
}

void LearnLogUtil::logError(const std::optional<QString> &message, const char *function, unsigned line,
                            const char *file, const char *scope)
{
    if (message)
        ::logError(*message, file, function, line, scope);
}
