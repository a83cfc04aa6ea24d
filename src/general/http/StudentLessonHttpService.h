/*
 * Requests the booked classes for one date through the inherited GET helper.
 */
#pragma once

#include "general/http/HttpService.h"


class StudentLessonHttpService : public HttpService
{
    Q_OBJECT

public:
    explicit StudentLessonHttpService(QObject *parent = nullptr) : HttpService(parent) {}

    Domain domain() const override { return Domain::pemVo; }
    APIVersion version() const override { return APIVersion::v1; }
    QString name() const override { return QStringLiteral("/PcStudents/getBookedClass"); }

    void getLessonBy(const QString &date)
    {
        /* The date goes out exactly as given, so the caller must already have it in the service's
           format. */
        getRequestWithUrlString(name(), Parameters{{QStringLiteral("date"), date}});
    }
};
