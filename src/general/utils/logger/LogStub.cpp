// Temporary console-only output until the rolling logger lands.
#include "general/utils/logger/Log.h"

#include <cstdio>

namespace logdetail {

bool enabled(unsigned) { return true; }

void write(unsigned flag, const QString &message, const char *file, const char *function,
           unsigned line, bool)
{
    std::fprintf(stderr, "[%u] [%s %s #%u] >>> %s\n", flag, file, function, line,
                 message.toUtf8().constData());
}

} // namespace logdetail
