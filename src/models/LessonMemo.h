#pragma once
// One memo entry that the service lists with a lesson ("other_cls_memo").

#include <QJsonValue>
#include <QString>

#include <optional>

struct LessonMemo
{
    std::optional<QString> sid;
    std::optional<QString> nickname;
    std::optional<QString> memo;

    LessonMemo() = default;
    explicit LessonMemo(const QJsonValue &json);
};
