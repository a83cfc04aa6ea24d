#include "platform/rtc/AgoraRtcMediaConfig.h"

#include "general/utils/AppSettings.h"
#include "general/utils/logger/Log.h"

#include <QRegularExpression>
#include <QUrl>

namespace AgoraRtcMediaConfig {

namespace {

bool flag(const char *environmentName, const QString &key)
{
    const QString value = AppSettings::value(environmentName, key).value.toLower();
    return value == QLatin1String("1") || value == QLatin1String("true") || value == QLatin1String("yes");
}

} // namespace

bool testDevicesEnabled()
{
    return flag("PEMVO_MEDIA_TEST_DEVICES", QStringLiteral("Media/testDevices"));
}

bool iceLoopbackOnly()
{
    return flag("PEMVO_ICE_LOOPBACK_ONLY", QStringLiteral("Media/iceLoopbackOnly"));
}

IceServers iceServers()
{
    IceServers servers;
    const QString configured = AppSettings::value("PEMVO_ICE_SERVERS", QStringLiteral("Media/iceServers")).value;
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    for (const QString &entry : configured.split(separators, Qt::SkipEmptyParts)) {
        const QUrl url(entry, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty()) {
            logWarning(QStringLiteral("ICE server ignored, not a URL: ") + redactedServer(entry));
        } else if (scheme == QLatin1String("stun")) {
            if (servers.stun.isEmpty())
                servers.stun = entry;
        } else if (scheme == QLatin1String("turn") || scheme == QLatin1String("turns")) {
            if (url.userName().isEmpty() || url.password().isEmpty())
                logWarning(QStringLiteral("TURN server ignored, no user name or password: ") + redactedServer(entry));
            else
                servers.turns.append(entry);
        } else {
            logWarning(QStringLiteral("ICE server ignored, unknown scheme: ") + redactedServer(entry));
        }
    }
    return servers;
}

QString redactedServer(const QString &url)
{
    const qsizetype at = url.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return url;
    const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
    const qsizetype userStart = schemeEnd < 0 ? 0 : schemeEnd + 3;
    return url.left(userStart) + QStringLiteral("***") + url.mid(at);
}

} // namespace AgoraRtcMediaConfig
