#pragma once
// The signed-in teacher as the classroom sees them: the signalling identity, the current class and
// the state of the teacher's screen sharing. Plain values; writing a field does nothing else.

#include <QString>

#include <cstdint>

class LearnUser {
public:
    // The process's one classroom user, created on first use. It clears its classroom identity
    // when the teacher signs out.
    static LearnUser *instance();

    LearnUser() = default;

    QString learnIMUserId;
    QString classId;
    QString nickname;
    QString imToken;
    QString teacherId;
    QString teacherNickname;
    int64_t shareWindowId = -1;
    QString videoShareVoiceFileURL;
    double videoWidth = 1000.0;
    double videoHeight = 800.0;
    bool teacherVideoOpened = true;

    // Stores the classroom identity when all four parts are present and says so. When one is
    // missing all four are cleared, so that no later login runs with a previous class's channel
    // or token.
    bool setClassroomIdentity(const QString &classId, const QString &learnIMUserId, const QString &nickname,
                              const QString &imToken);
    void clearClassroomIdentity();
    // Whether the signalling login has what it needs: account, token and channel.
    bool hasClassroomIdentity() const;
};
