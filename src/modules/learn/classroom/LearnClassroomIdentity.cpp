/*
 * Reduces the optional lesson and profile values to plain strings, with an empty string for
 * whatever is absent, writes them to the user and reports the empty ones that the login needs.
 */
#include "modules/learn/classroom/LearnClassroomIdentity.h"

#include "modules/learn/im/LearnUser.h"
#include "modules/login/manager/UserProfile.h"

QStringList LearnClassroomIdentity::apply(LearnUser &user, const std::optional<ScheduleLesson> &lesson,
                                          const UserProfile &profile)
{
    const std::optional<Teacher> teacher = lesson ? lesson->teacher : std::nullopt;
    // Without a teacher both fields become empty, so those of an earlier lesson do not stay.
    user.teacherId = teacher && teacher->tid ? *teacher->tid : QString();
    user.teacherNickname = teacher && teacher->nickname ? *teacher->nickname : QString();

    const QString classId = lesson && lesson->classId ? *lesson->classId : QString();
    const QString profileId = profile.id().value_or(QString());
    const std::optional<AgoraInfo> credential = profile.agoraInfo();
    const QString sigKey = credential && credential->sig_key ? *credential->sig_key : QString();
    QStringList missing;
    if (classId.isEmpty())
        missing.append(QStringLiteral("class id"));
    if (profileId.isEmpty())
        missing.append(QStringLiteral("profile id"));
    if (sigKey.isEmpty())
        missing.append(QStringLiteral("signalling key"));
    // Called on every path, also with empty values. The nickname is not among the checked ones: no
    // lesson but a full profile returns just "class id".
    user.setClassroomIdentity(classId, profileId, profile.nickname(), sigKey);
    return missing;
}
