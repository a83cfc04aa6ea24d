#pragma once

#include "general/http/HttpService.h"


class LoginHttpService : public HttpService
{
    Q_OBJECT

public:
    explicit LoginHttpService(QObject *parent = nullptr);

    Domain domain() const override { return Domain::pemVo; }
    APIVersion version() const override { return APIVersion::v1; }
    QString name() const override { return QStringLiteral("/PcTeacher/login"); }

    const int source;
    const int sdk;
    const QString appVersion;
    const QString os;

    // Posts the account and the MD5 hex digest of the password (never hashed again here). With
    // both empty nothing is sent and a failure (-1) follows on a later turn.
    void login(const QString &username, const QString &md5Password);
    void autoLogin() {}

protected:
    // The student client signs in the same way, as another client kind at another endpoint.
    LoginHttpService(int clientSource, QObject *parent);
};
