#pragma once
// One time slot of the teacher's timetable: the lesson's id, start, length, kind and status,
// its students and its courseware.

#include "models/AnyLessonResource.h"
#include "models/ResourcePair.h"
#include "models/Student.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

struct ScheduleTime
{
    // The lesson's id ("class_id").
    std::optional<QString> id;
    // Seconds since 1970, decimal text.
    std::optional<QString> begin_time;
    // Minutes, decimal text.
    std::optional<QString> class_time;
    std::optional<QString> class_type;
    std::optional<QString> today;
    // 3 means finished.
    std::optional<qint64> status;
    std::optional<QList<Student>> students;
    std::optional<QList<AnyLessonResource>> resources;

    ScheduleTime() = default;
    explicit ScheduleTime(const QJsonValue &json);

    // A lesson id and at least one student.
    bool isBooked() const;
    // The start as "HH:mm" in `zone`; "--:--" without a start, "" when it is no number.
    QString timeText(const QTimeZone &zone = QTimeZone::systemTimeZone()) const;
    // The files to download, in resource order; none without a resource list. A resource with
    // nothing to fetch (no path, or an empty one) gives no pair.
    std::optional<QList<ResourcePair>> resourcePaths() const;
    // Whether every file is on disk; resources with nothing to fetch count as present.
    bool isDownloaded() const;
    bool isFinished(const QDateTime &now = QDateTime::currentDateTime()) const;
};
