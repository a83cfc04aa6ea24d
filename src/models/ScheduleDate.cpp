/*
 * Builds the days of a timetable and answers questions about a day by going through its slots in
 * order. A day without a slot list behaves like one with no slots: its count is zero, it has no
 * download pairs and it counts as downloaded.
 */
#include "models/ScheduleDate.h"

#include "general/utils/Dictionary.h"
#include "general/utils/String.h"
#include "models/ModelJson.h"

#include <QJsonArray>

ScheduleDate::ScheduleDate(const QJsonValue &json)
{
    const auto dict = ModelJson::object(json);
    if (!dict)
        return;
    date = Dictionary::string(*dict, QStringLiteral("timestamp"));
    // A single element of "data" that is no object makes the whole slot list absent.
    times = ModelJson::records<ScheduleTime>(dict->value(QStringLiteral("data")));
}

std::optional<QList<ScheduleDate>> ScheduleDate::listFromJson(const QJsonValue &json)
{
    if (!json.isArray())
        return std::nullopt;
    const QJsonArray array = json.toArray();
    QList<ScheduleDate> days;
    days.reserve(array.size());
    // Days are not all or nothing: an element that is no object becomes a blank day, so positions
    // still match the answer's list.
    for (const QJsonValue &element : array)
        days.append(ScheduleDate(element));
    return days;
}

QString ScheduleDate::dateText(const QTimeZone &zone) const
{
    if (!date)
        return QStringLiteral("- - -");
    return String::dateString(*date, QStringLiteral("yyyy-MM-dd"), zone);
}

int ScheduleDate::timesCount() const
{
    return times ? int(times->size()) : 0;
}

std::optional<int> ScheduleDate::firstBookedIndex() const
{
    if (!times)
        return std::nullopt;
    for (int i = 0; i < times->size(); ++i) {
        // The index counts free slots too: for free, booked, booked the result is 1.
        if (times->at(i).isBooked())
            return i;
    }
    return std::nullopt;
}

QList<ResourcePair> ScheduleDate::resourcePaths() const
{
    QList<ResourcePair> pairs;
    if (!times)
        return pairs;
    for (const ScheduleTime &slot : *times) {
        // A slot without a resource list adds nothing and does not end the search.
        if (const auto slotPairs = slot.resourcePaths())
            pairs.append(*slotPairs);
    }
    return pairs;
}

bool ScheduleDate::isDownloaded() const
{
    if (!times)
        return true;
    for (const ScheduleTime &slot : *times) {
        if (!slot.isDownloaded())
            return false;
    }
    return true;
}
