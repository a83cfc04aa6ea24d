#pragma once
// One booked lesson as the service describes it (the "data" of the lesson and lesson-check
// answers). A plain value: whoever holds one owns a copy and replaces it whole.

#include "models/AnyLessonResource.h"
#include "models/LessonMemo.h"
#include "models/LessonText.h"
#include "models/LessonType.h"
#include "models/Material.h"
#include "models/ResourcePair.h"
#include "models/Student.h"
#include "models/Teacher.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

struct ScheduleLesson
{
    // "id", else "class_id".
    std::optional<QString> id;
    // Carried; the media channel is named by `classId`.
    std::optional<QString> roomId;
    // Seconds since 1970, decimal text (a fraction allowed).
    std::optional<QString> begin_time;
    // Minutes, decimal text (a fraction allowed).
    std::optional<QString> class_time;
    // 3 means finished.
    std::optional<qint64> status;
    std::optional<qint64> use_tool;
    std::optional<LessonType> free_try;
    std::optional<Teacher> teacher;
    // "student", else "students".
    std::optional<QList<Student>> students;
    // "material", else "materials"; one record.
    std::optional<Material> materials;
    // "other_cls_memo".
    std::optional<QList<LessonMemo>> memo;
    std::optional<LessonText> class_texts;
    std::optional<QString> cls_type;
    std::optional<QString> type;
    std::optional<QString> cls_max_num;
    std::optional<QString> cls_app_num;
    std::optional<QString> tch_plan_url;
    // The three inside "agorainfo".
    std::optional<QString> class_key;
    std::optional<QString> media_key;
    std::optional<qint64> expired_time;
    // "resource": PDFs, audios, and videos each followed by its sound track.
    std::optional<QList<AnyLessonResource>> resources;
    // "class_id": names the signalling channel and the media channel.
    std::optional<QString> classId;

    ScheduleLesson() = default;
    // From the lesson object; any other value gives the empty record.
    explicit ScheduleLesson(const QJsonValue &json);

    // Status 3, or (without a status) the end of the lesson lies strictly before `now`.
    bool isFinished(const QDateTime &now = QDateTime::currentDateTime()) const;
    // Whether every courseware file is on disk; a resource with nothing to fetch counts as
    // present, so this never waits for a file that no download would bring.
    bool isResourcesDownloaded() const;
    // Whether the lesson card offers entry: every lesson does; the classroom decides the rest.
    bool canEnter() const { return true; }
    // The files to download, in resource order; none without a resource list.
    std::optional<QList<ResourcePair>> resourcePaths() const;
};
