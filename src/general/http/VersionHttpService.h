/*
 * Asks the service about a new version, naming the client kind for which the answer is wanted.
 */
#pragma once

#include "general/http/HttpService.h"

#include "models/Client.h"
#include "models/VideoSDK.h"

class VersionHttpService : public HttpService
{
    Q_OBJECT

public:
    explicit VersionHttpService(QObject *parent = nullptr) : HttpService(parent) {}

    Domain domain() const override { return Domain::pemVo; }
    APIVersion version() const override { return APIVersion::v1; }
    QString name() const override { return QStringLiteral("/Public/pcNewUpdate"); }

    /* Fixed to the teacher client; a service for another client kind would need its own value
       here. */
    const int source = rawValue(Client::teacher4Mac);

    void requestNewVersion()
    {
        getRequestWithUrlString(name(), Parameters{{QStringLiteral("source"), QString::number(source)}});
    }
};
