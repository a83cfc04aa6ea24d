#pragma once

#include "general/http/HttpService.h"

#include <QDateTime>
#include <QTimeZone>

class ScheduleHttpServices : public HttpService
{
    Q_OBJECT

public:
    explicit ScheduleHttpServices(QObject *parent = nullptr) : HttpService(parent) {}

    Domain domain() const override { return Domain::pemVo; }
    APIVersion version() const override { return APIVersion::v1; }
    QString name() const override { return QStringLiteral("/PcTeacher/getScheduleByDay"); }

    const int days = 2;

    // The timetable from the start of the current local day.
    void getSchedule();
    // The timetable from `date` (Unix seconds), sent unchanged.
    void getScheduleBy(qint64 date);

    // Unix seconds of the first instant of the day that holds `now` in `zone`.
    static qint64 startOfDay(const QDateTime &now, const QTimeZone &zone);
};
