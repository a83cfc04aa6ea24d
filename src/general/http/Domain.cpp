/*
 * Works out the base URL of each server from a compiled-in default or a configured override and
 * keeps the result until reload() is called. url() and error() take the mutex and go through
 * current(), which on first use fills the shared Resolved for both servers together. An override
 * has to pass resolve(); a refused one leaves an empty URL beside its error text. The mutex is not
 * recursive, so code that runs under it must not call url(), error() or reload().
 */
#include "general/http/Domain.h"

#include "general/utils/AppSettings.h"
#include "general/utils/logger/Log.h"

#include <QHostAddress>
#include <QMutex>
#include <QUrl>

namespace {

const char *const kDefaultApiOrigin = "https://api.pemvo.com";
const char *const kDefaultWebOrigin = "https://www.pemvo.com";

struct Resolved
{
    bool loaded = false;
    QString apiUrl, webUrl, apiError, webError;
};

QMutex mutex;
Resolved resolved;

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    // setAddress() parses literal IP addresses and looks up no names, so a host name other than
    // localhost counts as not loopback, even if it would resolve to one.
    return address.setAddress(host) && address.isLoopback();
}

void resolveOne(const QString &defaultOrigin, const QString &fixedPath, const QString &settingKey, const char *envName,
                QString *url, QString *error)
{
    const AppSettings::Setting setting = AppSettings::value(envName, settingKey);
    const QString &configured = setting.value;
    const QString &source = setting.source;
    if (configured.isEmpty()) {
        *url = defaultOrigin + fixedPath;
        error->clear();
        return;
    }
    *url = DomainSettings::resolve(configured, fixedPath, error);
    if (!error->isEmpty())
        logError(QStringLiteral("服务地址配置无效 (%1): %2").arg(source, *error));
}

const Resolved &current()
{
    // Called with the mutex held.
    if (!resolved.loaded) {
        resolveOne(QString::fromLatin1(kDefaultApiOrigin), DomainSettings::path(Domain::pemVo),
                   QStringLiteral("Domain/apiUrl"), "PEMVO_API_URL", &resolved.apiUrl, &resolved.apiError);
        resolveOne(QString::fromLatin1(kDefaultWebOrigin), DomainSettings::path(Domain::officialWeb),
                   QStringLiteral("Domain/webUrl"), "PEMVO_WEB_URL", &resolved.webUrl, &resolved.webError);
        // Set even after a refusal, so a bad override is logged once and not at every call until
        // reload().
        resolved.loaded = true;
    }
    return resolved;
}

} // namespace

namespace DomainSettings {

QString path(Domain domain)
{
    switch (domain) {
    case Domain::pemVo:
        return QStringLiteral("/api-https-pc/morv77");
    case Domain::officialWeb:
        return QStringLiteral("/develop/teen");
    case Domain::none:
        break;
    }
    return QString();
}

QString resolve(const QString &configured, const QString &fixedPath, QString *error)
{
    error->clear();
    const QUrl url(configured, QUrl::StrictMode);
    // The configured text as it may appear in a message: never with a password or query in it.
    const QString shown = url.isValid() ? url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
                                        : QStringLiteral("the configured address");
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        *error = QStringLiteral("\"%1\" is not an http(s) address with a host").arg(shown);
        return QString();
    }
    if (scheme == QLatin1String("http") && !isLoopbackHost(url.host())) {
        *error = QStringLiteral("\"%1\" uses plain http for a host that is not loopback; use https").arg(shown);
        return QString();
    }
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) {
        *error = QStringLiteral("\"%1\" may hold only scheme, host, port and path").arg(shown);
        return QString();
    }
    QString path = url.path();
    // A path of "/develop/teen/" becomes "/develop/teen" and can match the fixed path, while a
    // bare "/" becomes empty and is accepted like no path at all.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (!path.isEmpty() && path != fixedPath) {
        *error = QStringLiteral("\"%1\" has the path \"%2\"; the service's path is \"%3\"").arg(shown, path, fixedPath);
        return QString();
    }
    // Rebuilt from the checked parts: host localhost with port 8080 and the fixed path
    // "/develop/teen" keeps its port and ends in that path. Without a port, port() gives -1, and
    // setPort(-1) leaves it out.
    QUrl origin;
    origin.setScheme(scheme);
    origin.setHost(url.host());
    origin.setPort(url.port());
    return origin.toString(QUrl::FullyEncoded) + fixedPath;
}

QString url(Domain domain)
{
    // The text is copied into the return value before the lock is released, so a later reload()
    // cannot change what the caller holds.
    QMutexLocker lock(&mutex);
    switch (domain) {
    case Domain::pemVo:
        return current().apiUrl;
    case Domain::officialWeb:
        return current().webUrl;
    case Domain::none:
        break;
    }
    return QString();
}

QString error(Domain domain)
{
    QMutexLocker lock(&mutex);
    switch (domain) {
    case Domain::pemVo:
        return current().apiError;
    case Domain::officialWeb:
        return current().webError;
    case Domain::none:
        break;
    }
    return QString();
}

void reload()
{
    QMutexLocker lock(&mutex);
    resolved = Resolved();
}

} // namespace DomainSettings

QString APIVersionPath(APIVersion version)
{
    // Any version but v1 adds nothing, so in urlString() the name then follows the domain's path
    // directly.
    return version == APIVersion::v1 ? QStringLiteral("/PVV1") : QString();
}
