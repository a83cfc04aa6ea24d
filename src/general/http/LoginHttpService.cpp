/*
 * Builds and posts the sign-in form. The constructors fix the client kind, SDK, app version and
 * system version once, and login() adds the account to these and posts to whatever path name()
 * gives, so a subclass changes only the client kind and the path.
 */
#include "general/http/LoginHttpService.h"

#include "general/http/HttpErrorCode.h"
#include "general/http/HttpSession.h"
#include "general/utils/Localized.h"
#include "general/utils/logger/Log.h"
#include "models/Client.h"
#include "models/VideoSDK.h"

LoginHttpService::LoginHttpService(QObject *parent) : LoginHttpService(rawValue(Client::teacher4Mac), parent) {}

// The app and system versions are copied from the shared HttpSession here, so a change to the
// session afterwards doesn't reach a service that already exists.
LoginHttpService::LoginHttpService(int clientSource, QObject *parent)
    : HttpService(parent)
    , source(clientSource)
    , sdk(rawValue(VideoSDK::agora))
    , appVersion(HttpSession::shared().appVersion_())
    , os(HttpSession::shared().osVersion_())
{
}

void LoginHttpService::login(const QString &username, const QString &md5Password)
{
    if (username.isEmpty() && md5Password.isEmpty()) {
        logError(QStringLiteral("login http invalid input"));
        // Nothing is sent, but a waiting form still hears that the sign-in ended.
        failOnNextTurn(HttpError::data(
            HttpDataError(HttpErrorCode::Login::unknown, Localized(QStringLiteral("Login.Error.Unknown")))));
        return;
    }
    // name() is virtual: the same form goes to a subclass's own endpoint. The numbers are sent as
    // decimal text.
    postRequestWithUrlString(name(), Parameters{
                                         {QStringLiteral("username"), username},
                                         {QStringLiteral("password"), md5Password},
                                         {QStringLiteral("source"), QString::number(source)},
                                         {QStringLiteral("version"), appVersion},
                                         {QStringLiteral("os"), os},
                                         {QStringLiteral("sdk_type"), QString::number(sdk)},
                                     });
}
