#include "modules/login/manager/LogoutManager.h"

#include "app/shell/AppDelegate.h"
#include "general/http/KeyFeatureHttpService.h"
#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/utils/ProcessTeardown.h"
#include "general/utils/logger/Log.h"
#include "general/views/Storyboard.h"
#include "modules/login/manager/UserProfile.h"

#include <QWidget>

LogoutManager &LogoutManager::shared()
{
    static ProcessSingleton<LogoutManager> holder(ProcessTeardown::Services);
    return *holder.get([] { return new LogoutManager; });
}

LogoutManager::LogoutManager() : m_featureHttpService(new KeyFeatureHttpService(this))
{
    m_featureHttpService->setDelegate(this);
}

void LogoutManager::logout()
{
    QWidget *loginWindow = Storyboard::instantiateInitialController(QStringLiteral("Login"));
    if (!loginWindow)
        return;

    UserProfile::shared().user.reset();
    // A classroom must not go on for a teacher who is no longer signed in.
    NotificationCenter::instance().post(NotificationName::TeacherSignedOut);

    AppDelegate &app = AppDelegate::shared();
    QWidget *previous = app.window();
    app.setWindow(loginWindow);
    loginWindow->show();
    loginWindow->raise();
    if (previous && previous != loginWindow) {
        // Closed, not only hidden, so that nothing keeps refreshing for nobody; the login window
        // is already up, so this does not end the application.
        previous->hide();
        previous->deleteLater();
    }
    m_featureHttpService->makePointWhenLogout();
}

void LogoutManager::httpServiceSuccessedWithResponseData(HttpService *, const std::optional<QNetworkRequest> &,
                                                         const std::optional<QJsonValue> &)
{
    logInfo(QStringLiteral("登出打点成功"));
}

void LogoutManager::httpServiceFailedWithError(HttpService *, const std::optional<QNetworkRequest> &,
                                               const HttpError &error)
{
    logError(QStringLiteral("登出打点失败，error = %1").arg(error.description()));
}
