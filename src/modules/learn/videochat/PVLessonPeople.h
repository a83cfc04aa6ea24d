#pragma once
// Who a chat sender is, from the lesson's people: a student by sid, everyone else counts as the
// teacher. Several students with one sid: the last of them decides.

#include "models/ScheduleLesson.h"
#include "modules/learn/chat/LearnMessage.h"

#include <QString>

#include <optional>

class PVLessonPeople
{
public:
    static MessageRelation relationFromUserId(const std::optional<ScheduleLesson> &lesson, const QString &userId);
    // The matching student's avatar or nickname; when that is empty, the lesson teacher's.
    static QString avatarFromUserId(const std::optional<ScheduleLesson> &lesson, const QString &userId);
    static QString nicknameFromUserId(const std::optional<ScheduleLesson> &lesson, const QString &userId);
};
