/*
 * Finds a user id by a linear pass over the lesson's students; a missing lesson, student list or
 * field is no error, since the lookups fall back to the teacher's value and then to an empty
 * string.
 */
#include "modules/learn/videochat/PVLessonPeople.h"

namespace {

// The member pointers choose the field, so avatar and nickname share one search. There is no early
// exit: with two students of sid 7, nicknamed "Ann" and then "", the second overwrites the first,
// the result is empty and the teacher's nickname is returned.
template <typename StudentField, typename TeacherField>
QString lookup(const std::optional<ScheduleLesson> &lesson, const QString &userId, StudentField studentField,
               TeacherField teacherField)
{
    QString result;
    if (lesson && lesson->students) {
        for (const Student &student : *lesson->students) {
            if (student.sid && *student.sid == userId)
                result = (student.*studentField).value_or(QString());
        }
    }
    if (result.isEmpty() && lesson && lesson->teacher)
        result = ((*lesson->teacher).*teacherField).value_or(QString());
    return result;
}

} // namespace

MessageRelation PVLessonPeople::relationFromUserId(const std::optional<ScheduleLesson> &lesson, const QString &userId)
{
    if (lesson && lesson->students) {
        for (const Student &student : *lesson->students) {
            if (student.sid && *student.sid == userId)
                return MessageRelation::Other;
        }
    }
    return MessageRelation::Teacher;
}

QString PVLessonPeople::avatarFromUserId(const std::optional<ScheduleLesson> &lesson, const QString &userId)
{
    return lookup(lesson, userId, &Student::avatar, &Teacher::avatar);
}

QString PVLessonPeople::nicknameFromUserId(const std::optional<ScheduleLesson> &lesson, const QString &userId)
{
    return lookup(lesson, userId, &Student::nickname, &Teacher::nickname);
}
