/*
 * Finds the open class's record by way of the signalling layer and its session, and sets, clears
 * and tests the identity in it.
 */
#include "modules/learn/im/LearnUser.h"

#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/session/ClassroomSession.h"

LearnUser *LearnUser::instance()
{
    LearnIMUtil *layer = LearnIMUtil::classroomLayer();
    ClassroomSession *session = layer ? layer->session() : nullptr;
    return session ? &session->user() : nullptr;
}

bool LearnUser::setClassroomIdentity(const QString &newClassId, const QString &newLearnIMUserId,
                                     const QString &newNickname, const QString &newImToken)
{
    // The nickname may be empty, which agrees with hasClassroomIdentity; a missing class id, user
    // id or token wipes whatever identity was stored before.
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
