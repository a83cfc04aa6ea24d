/*
 * Serves the build's macros and the process name as texts. Each text is made on the first call in
 * a function-local static, which C++ initialises once even with several threads calling, and later
 * calls return that same value.
 */
#include "general/utils/App.h"

#include <cerrno>

#ifndef PEMVO_APP_VERSION
#define PEMVO_APP_VERSION ""
#endif
#ifndef PEMVO_APP_BUILD
#define PEMVO_APP_BUILD ""
#endif
#ifndef PEMVO_APP_ID
#define PEMVO_APP_ID ""
#endif

QString App::version()
{
    static const QString value = QStringLiteral(PEMVO_APP_VERSION);
    return value;
}

QString App::build()
{
    static const QString value = QStringLiteral(PEMVO_APP_BUILD);
    return value;
}

QString App::identifier()
{
    static const QString value = [] {
        const QString configured = QStringLiteral(PEMVO_APP_ID);
        return configured.isEmpty() ? processName() : configured;
    }();
    return value;
}

QString App::processName()
{
    // glibc sets this from argv[0] before main().
    static const QString value = QString::fromLocal8Bit(program_invocation_short_name);
    return value;
}
