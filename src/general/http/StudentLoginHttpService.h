#pragma once

#include "general/http/HttpService.h"


class StudentLoginHttpService : public HttpService, public HttpURLConvertible
{
    Q_OBJECT

public:
    explicit StudentLoginHttpService(QObject *parent = nullptr);

    Domain domain() const override { return Domain::pemVo; }
    APIVersion version() const override { return APIVersion::v1; }
    QString name() const override { return QStringLiteral("/PcStudents/login"); }

    const int source;
    const int sdk;
    const QString appVersion;
    const QString os;

    void login(const QString &username, const QString &md5Password);
};
