/*
 * Asks for the booked class list with a GET request through HttpService: getBookedDayList() sends
 * the fixed span of 3 days as text to the endpoint given by name().
 */
#pragma once

#include "general/http/HttpService.h"


class BookedDayHttpService : public HttpService
{
    Q_OBJECT

public:
    explicit BookedDayHttpService(QObject *parent = nullptr) : HttpService(parent) {}

    Domain domain() const override { return Domain::pemVo; }
    APIVersion version() const override { return APIVersion::v1; }
    QString name() const override { return QStringLiteral("/PcStudents/getBookedClassList"); }

    const int days = 3;

    void getBookedDayList()
    {
        getRequestWithUrlString(name(), Parameters{{QStringLiteral("days"), QString::number(days)}});
    }
};
