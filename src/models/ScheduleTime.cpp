/*
 * Reads one timetable slot and derives its state from the stored fields on each call. Download
 * questions go to AnyLessonResource and the finished test to ModelTime, the helpers ScheduleLesson
 * uses as well, so equal field values give equal answers in both.
 */
#include "models/ScheduleTime.h"

#include "general/utils/Dictionary.h"
#include "general/utils/String.h"
#include "models/ModelJson.h"
#include "models/ModelTime.h"

ScheduleTime::ScheduleTime(const QJsonValue &json)
{
    const auto dict = ModelJson::object(json);
    if (!dict)
        return;
    const QJsonObject &d = *dict;
    id = Dictionary::string(d, QStringLiteral("class_id"));
    begin_time = Dictionary::string(d, QStringLiteral("begin_time"));
    class_time = Dictionary::string(d, QStringLiteral("class_time"));
    class_type = Dictionary::string(d, QStringLiteral("class_type"));
    today = Dictionary::string(d, QStringLiteral("today"));
    status = Dictionary::intValue(d, QStringLiteral("status"));
    // An element that is no object makes the whole list absent, and the slot then counts as not
    // booked.
    students = ModelJson::records<Student>(d.value(QStringLiteral("students")));
    resources = AnyLessonResource::listFromJson(d.value(QStringLiteral("resource")));
}

bool ScheduleTime::isBooked() const
{
    // Each optional is tested before it is dereferenced, so the order of the tests matters.
    return id && !id->isEmpty() && students && !students->isEmpty();
}

QString ScheduleTime::timeText(const QTimeZone &zone) const
{
    if (!begin_time)
        return QStringLiteral("--:--");
    return String::dateString(*begin_time, QStringLiteral("HH:mm"), zone);
}

std::optional<QList<ResourcePair>> ScheduleTime::resourcePaths() const
{
    return AnyLessonResource::downloadPairs(resources);
}

bool ScheduleTime::isDownloaded() const
{
    return AnyLessonResource::allDownloaded(resources);
}

bool ScheduleTime::isFinished(const QDateTime &now) const
{
    // A present status outweighs the clock: with status 1 the slot stays unfinished however long
    // ago it ended.
    return ModelTime::isFinished(status, begin_time, class_time, now);
}
