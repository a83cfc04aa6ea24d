#include "general/http/LoginHttpService.h"

#include "models/Client.h"
#include "models/VideoSDK.h"
#include "general/http/HttpSession.h"
#include "general/utils/logger/Log.h"

LoginHttpService::LoginHttpService(QObject *parent)
    : HttpService(parent)
    , source(rawValue(Client::teacher4Mac))
    , sdk(rawValue(VideoSDK::agora))
    , appVersion(HttpSession::shared().appVersion_())
    , os(HttpSession::shared().osVersion_())
{
}

void LoginHttpService::login(const QString &username, const QString &md5Password)
{
    if (username.isEmpty() && md5Password.isEmpty()) {
        logError(QStringLiteral("login http invalid input"));
        return;
    }
    postRequestWithUrlString(name(), Parameters{
                                         {QStringLiteral("username"), username},
                                         {QStringLiteral("password"), md5Password},
                                         {QStringLiteral("source"), QString::number(source)},
                                         {QStringLiteral("version"), appVersion},
                                         {QStringLiteral("os"), os},
                                         {QStringLiteral("sdk_type"), QString::number(sdk)},
                                     });
}
