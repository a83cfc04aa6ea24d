#include "general/http/HttpSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <QUuid>

namespace {

std::optional<QString> readPlatformUUID()
{
    // The firmware's product UUID when readable, else the systemd machine id written as a UUID.
    QFile dmi(QStringLiteral("/sys/class/dmi/id/product_uuid"));
    if (dmi.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromLatin1(dmi.readAll()).trimmed().toUpper();
        if (!QUuid::fromString(text).isNull())
            return text;
    }
    QFile machineId(QStringLiteral("/etc/machine-id"));
    if (machineId.open(QIODevice::ReadOnly)) {
        const QByteArray hex = machineId.readAll().trimmed();
        if (hex.size() == 32) {
            const QUuid uuid = QUuid::fromString(QLatin1String("{%1-%2-%3-%4-%5}")
                                                     .arg(QString::fromLatin1(hex.mid(0, 8)), QString::fromLatin1(hex.mid(8, 4)),
                                                          QString::fromLatin1(hex.mid(12, 4)), QString::fromLatin1(hex.mid(16, 4)),
                                                          QString::fromLatin1(hex.mid(20, 12))));
            if (!uuid.isNull())
                return uuid.toString(QUuid::WithoutBraces).toUpper();
        }
    }
    return std::nullopt;
}

} // namespace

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
    logsDirectory = {};
    sortedLogFilePaths = {};
    currentLogFilePath = {};
    platformUUID = [] {
        static const std::optional<QString> uuid = readPlatformUUID();
        return uuid;
    };
    appVersion = {};
    osVersion = {};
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
    const std::optional<QString> uuid = platformUUID ? platformUUID() : std::nullopt;
    return uuid && !uuid->isEmpty() ? *uuid : QStringLiteral("untitled");
}

QString HttpSession::appVersion_() const
{
    if (appVersion)
        return appVersion();
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("1.0.0") : version;
}

QString HttpSession::osVersion_() const
{
    return osVersion ? osVersion() : QSysInfo::prettyProductName();
}

QDateTime HttpSession::now_() const
{
    return now ? now() : QDateTime::currentDateTime();
}

QTimeZone HttpSession::timeZone_() const
{
    return timeZone ? timeZone() : QTimeZone::systemTimeZone();
}
