#pragma once
// Where requests go: a server (Domain), an API-version path (APIVersion) and the endpoint path
// that a service declares through HttpURLConvertible. The URL is the plain concatenation of the
// three.
//
// The two base URLs are compiled in (HTTPS). A settings file ("pemvo.ini" in the application's
// config folder, or the file named by PEMVO_CONFIG, keys "Domain/apiUrl" and "Domain/webUrl") and
// then the environment variables PEMVO_API_URL and PEMVO_WEB_URL override their scheme, host and
// port; the paths stay as they are. A plain-http override is accepted only for a loopback host:
// anything else is refused, logged, and leaves the domain without a URL, so nothing is sent.

#include <QString>

enum class Domain { none, pemVo, officialWeb };

enum class APIVersion { none, v1 };

namespace DomainSettings {

// The base URL of `domain`: empty for `none`, and empty when its configured override was refused.
QString url(Domain domain);
// Why the configured URL of `domain` was refused; empty when it was not.
QString error(Domain domain);
// The fixed path of a server's base URL ("/api-https-pc/morv77", "/develop/teen").
QString path(Domain domain);
// Reads the settings file and the environment again (they are read once, on first use).
void reload();

// Checks an override (scheme, host and port, optionally followed by the server's own path) and
// gives the base URL it stands for; empty with `error` set when it is refused.
QString resolve(const QString &configured, const QString &fixedPath, QString *error);

} // namespace DomainSettings

inline QString DomainUrl(Domain domain)
{
    return DomainSettings::url(domain);
}
QString APIVersionPath(APIVersion version);

// What every concrete service declares so that the URL of its requests can be built.
class HttpURLConvertible
{
public:
    virtual ~HttpURLConvertible() = default;
    virtual Domain domain() const = 0;
    virtual APIVersion version() const = 0;
    virtual QString name() const = 0;

    // domain URL + version path + name.
    QString urlString() const { return DomainUrl(domain()) + APIVersionPath(version()) + name(); }
};
