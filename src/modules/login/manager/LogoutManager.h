#pragma once
// Signs the teacher out: forgets the teacher, ends a running classroom, puts a fresh login window
// in the main window's place (closing the main window) and reports "user/logout".

#include "general/http/HttpDelegate.h"

#include <QObject>

class KeyFeatureHttpService;

class LogoutManager : public QObject, public HttpCompletionDelegate
{
    Q_OBJECT
public:
    static LogoutManager &shared();

    void logout();

    void httpServiceSuccessedWithResponseData(HttpService *service, const std::optional<QNetworkRequest> &request,
                                              const std::optional<QJsonValue> &data) override;
    void httpServiceFailedWithError(HttpService *service, const std::optional<QNetworkRequest> &request,
                                    const HttpError &error) override;

    KeyFeatureHttpService *featureHttpService() const { return m_featureHttpService; }

private:
    LogoutManager();

    KeyFeatureHttpService *m_featureHttpService;
};
