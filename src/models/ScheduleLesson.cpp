#include "models/ScheduleLesson.h"

#include "general/utils/Dictionary.h"
#include "models/ModelJson.h"
#include "models/ModelTime.h"

namespace {

// A lesson's own text fields: a JSON number with a fraction is written without it (3.9 reads
// "3"; one beyond the integer range reads as absent); a text is taken as it is, "3.9" included.
std::optional<QString> lessonText(const QJsonObject &json, const QString &key)
{
    if (json.value(key).isDouble()) {
        const auto number = Dictionary::number(json, key);
        if (number && number->kind() == JsonNumber::Kind::Double) {
            const auto whole = number->integerValue();
            if (!whole)
                return std::nullopt;
            return QString::number(*whole);
        }
    }
    return Dictionary::string(json, key);
}

// The start and the length are decimal numbers whose fraction matters: they keep it.
std::optional<QString> decimalText(const QJsonObject &json, const QString &key)
{
    return Dictionary::string(json, key);
}

} // namespace

ScheduleLesson::ScheduleLesson(const QJsonValue &json)
{
    const auto dict = ModelJson::object(json);
    if (!dict)
        return;
    const QJsonObject &d = *dict;
    const auto text = [&d](const char *key) { return lessonText(d, QLatin1String(key)); };
    const auto integer = [&d](const char *key) { return Dictionary::intValue(d, QLatin1String(key)); };

    // An empty "id" is a value: "class_id" stands in only when "id" gives no text at all.
    id = text("id");
    if (!id)
        id = text("class_id");
    roomId = text("room_id");
    begin_time = decimalText(d, QStringLiteral("begin_time"));
    class_time = decimalText(d, QStringLiteral("class_time"));
    status = integer("status");
    use_tool = integer("use_tool");
    cls_type = text("cls_type");
    type = text("type");
    cls_max_num = text("cls_max_num");
    cls_app_num = text("cls_app_num");
    tch_plan_url = text("tch_plan_url");
    classId = text("class_id");
    if (const auto kind = integer("free_try"))
        free_try = lessonTypeFromRawValue(*kind);
    if (const auto object = ModelJson::object(d, QStringLiteral("teacher")))
        teacher = Teacher(*object);

    students = ModelJson::records<Student>(d.value(QStringLiteral("student")));
    if (!students)
        students = ModelJson::records<Student>(d.value(QStringLiteral("students")));

    if (const auto object = ModelJson::object(d, QStringLiteral("material")))
        materials = Material(*object);
    else if (const auto plural = ModelJson::object(d, QStringLiteral("materials")))
        materials = Material(*plural);

    memo = ModelJson::records<LessonMemo>(d.value(QStringLiteral("other_cls_memo")));
    if (const auto object = ModelJson::object(d, QStringLiteral("class_texts")))
        class_texts = LessonText(*object);

    if (const auto keys = ModelJson::object(d, QStringLiteral("agorainfo"))) {
        class_key = lessonText(*keys, QStringLiteral("class_key"));
        media_key = lessonText(*keys, QStringLiteral("media_key"));
        expired_time = Dictionary::intValue(*keys, QStringLiteral("expired_time"));
    }

    resources = AnyLessonResource::listFromJson(d.value(QStringLiteral("resource")));
}

bool ScheduleLesson::isFinished(const QDateTime &now) const
{
    return ModelTime::isFinished(status, begin_time, class_time, now);
}

bool ScheduleLesson::isResourcesDownloaded() const
{
    return AnyLessonResource::allDownloaded(resources);
}

std::optional<QList<ResourcePair>> ScheduleLesson::resourcePaths() const
{
    return AnyLessonResource::downloadPairs(resources);
}
