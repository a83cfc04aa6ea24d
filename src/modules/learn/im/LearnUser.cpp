#include "modules/learn/im/LearnUser.h"

#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"

LearnUser *LearnUser::instance()
{
    static LearnUser *const user = [] {
        auto *created = new LearnUser;
        // The classroom identity must not outlive the teacher's session.
        NotificationCenter::instance().addObserver(
            NotificationName::TeacherSignedOut, [created](const Notification &) { created->clearClassroomIdentity(); });
        return created;
    }();
    return user;
}

bool LearnUser::setClassroomIdentity(const QString &newClassId, const QString &newLearnIMUserId,
                                     const QString &newNickname, const QString &newImToken)
{
    if (newClassId.isEmpty() || newLearnIMUserId.isEmpty() || newImToken.isEmpty()) {
        clearClassroomIdentity();
        return false;
    }
    classId = newClassId;
    learnIMUserId = newLearnIMUserId;
    nickname = newNickname;
    imToken = newImToken;
    return true;
}

void LearnUser::clearClassroomIdentity()
{
    classId.clear();
    learnIMUserId.clear();
    nickname.clear();
    imToken.clear();
}

bool LearnUser::hasClassroomIdentity() const
{
    return !classId.isEmpty() && !learnIMUserId.isEmpty() && !imToken.isEmpty();
}
