#pragma once
// The sample service on a free loopback port, with the service's API and web addresses pointed at it
// and no settings file read: what the windows' tests run against. A fixture derives from it, starts
// it in SetUp and stops it in TearDown.

#include "general/http/Domain.h"

#include <SampleService.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace testsupport {

class SampleServiceEnvironment
{
protected:
    // Starts the service and points the addresses at it; false when it cannot listen.
    bool startSampleService()
    {
        service = std::make_unique<SampleService>();
        if (!service->listen())
            return false;
        qputenv("PEMVO_API_URL", service->baseUrl().toString().toUtf8());
        qputenv("PEMVO_WEB_URL", service->baseUrl().toString().toUtf8());
        qputenv("PEMVO_CONFIG", QByteArray("/nonexistent/pemvo.ini"));
        DomainSettings::reload();
        return true;
    }
    void stopSampleService() { service.reset(); }

    // Requests that reached the service whose path ends with `endpoint`.
    QList<RecordedRequest> requestsTo(const QString &endpoint) const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : service->requests()) {
            if (request.path.endsWith(endpoint))
                found.append(request);
        }
        return found;
    }

    std::unique_ptr<SampleService> service;
};

} // namespace testsupport
