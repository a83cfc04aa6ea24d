/*
 * Asks the service for the class information of one class id through the inherited GET helper.
 */
#pragma once

#include "general/http/HttpService.h"


class ValidateLessonHttpService : public HttpService
{
    Q_OBJECT

public:
    explicit ValidateLessonHttpService(QObject *parent = nullptr) : HttpService(parent) {}

    Domain domain() const override { return Domain::pemVo; }
    APIVersion version() const override { return APIVersion::v1; }
    QString name() const override { return QStringLiteral("/PcClass/classInfo"); }

    void validateLessonBy(const QString &cid)
    {
        /* The id is passed on unchecked, so an empty one is sent as an empty "cid". */
        getRequestWithUrlString(name(), Parameters{{QStringLiteral("cid"), cid}});
    }
};
