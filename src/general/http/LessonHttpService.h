/*
 * Fetches the information of one class by its id.
 */
#pragma once

#include "general/http/HttpService.h"


class LessonHttpService : public HttpService
{
    Q_OBJECT

public:
    explicit LessonHttpService(QObject *parent = nullptr) : HttpService(parent) {}

    Domain domain() const override { return Domain::pemVo; }
    APIVersion version() const override { return APIVersion::v1; }
    QString name() const override { return QStringLiteral("/PcTeacher/getClassInfo"); }

    /* No completion is passed, so set the delegate first; a second lookup cancels one still
       running. */
    void getLessonBy(const QString &cid) { getRequestWithUrlString(name(), Parameters{{QStringLiteral("cid"), cid}}); }
};
