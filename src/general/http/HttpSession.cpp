/*
 * Gives the HTTP code one process-wide set of replaceable hooks for the teacher, the classroom,
 * the logger and the machine. The constructor runs reset(), so the logger and machine hooks work
 * before anyone fills them, while the others start empty. The getters ending in an underscore, and
 * deviceId(), test a hook before calling it, because calling an empty std::function throws.
 */
#include "general/http/HttpSession.h"

#include "general/utils/App.h"
#include "general/utils/Computer.h"
#include "general/utils/logger/Logger.h"


HttpSession::HttpSession()
{
    reset();
}

HttpSession &HttpSession::shared()
{
    static HttpSession session;
    return session;
}

void HttpSession::reset()
{
    signedInTeacherId = {};
    showSignedOutAlert = {};
    signOut = {};
    learnIMUserId = {};
    classId = {};
    teacherId = {};
    usesTencentSDK = {};
    // The lambdas ask the logger at each call, so they follow a log file that changes later.
    logsDirectory = [] { return Logger::shared().logFolder(); };
    sortedLogFilePaths = [] { return Logger::shared().logFilePaths().value_or(QStringList()); };
    currentLogFilePath = [] {
        const auto &sink = Logger::shared().fileLogger();
        return sink ? sink->currentLogFilePath() : QString();
    };
    platformUUID = [] { return Computer::uuid(); };
    appVersion = [] { return App::version(); };
    osVersion = [] { return Computer::osVersion(); };
    now = {};
    timeZone = {};
}

std::optional<QString> HttpSession::teacherId_() const
{
    if (!signedInTeacherId)
        return std::nullopt;
    return signedInTeacherId();
}

QString HttpSession::deviceId() const
{
    // An unset hook, an absent id and an empty id all end as "untitled", so the result is never
    // empty.
    const std::optional<QString> uuid = platformUUID ? platformUUID() : std::nullopt;
    return uuid && !uuid->isEmpty() ? *uuid : QStringLiteral("untitled");
}

QString HttpSession::appVersion_() const
{
    return appVersion ? appVersion() : App::version();
}

QString HttpSession::osVersion_() const
{
    return osVersion ? osVersion() : Computer::osVersion();
}

QDateTime HttpSession::now_() const
{
    return now ? now() : QDateTime::currentDateTime();
}

QTimeZone HttpSession::timeZone_() const
{
    return timeZone ? timeZone() : QTimeZone::systemTimeZone();
}
