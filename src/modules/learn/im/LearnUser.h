#pragma once
// The signed-in teacher as the classroom sees them: the signalling identity, the current class and
// the state of the teacher's screen sharing. Plain values; writing a field does nothing else.
// The share state belongs to the open class (ClassroomSession); between classes it shows what the
// last class left.

#include <QString>

#include <cstdint>

// The part of the share state that leaving a class resets.
struct ClassroomShareState
{
    int64_t shareWindowId = -1;
    QString videoShareVoiceFileURL;
    bool teacherVideoOpened = true;

    // What a closed class leaves: nothing shared, no sound file, the teacher's video off.
    static ClassroomShareState afterClass() { return {-1, QString(), false}; }
};

class ClassroomSession;

class LearnUser
{
public:
    // The process's one classroom user, created on first use. It clears its classroom identity
    // when the teacher signs out.
    static LearnUser *instance();

    LearnUser() = default;
    LearnUser(const LearnUser &) = delete;
    LearnUser &operator=(const LearnUser &) = delete;

    QString learnIMUserId;
    QString classId;
    QString nickname;
    QString imToken;
    QString teacherId;
    QString teacherNickname;
    double videoWidth = 1000.0;
    double videoHeight = 800.0;

    // The window shared: -1 nothing, 0 the whole screen, else the window's number.
    int64_t shareWindowId() const { return m_share->shareWindowId; }
    void setShareWindowId(int64_t id) { m_share->shareWindowId = id; }
    const QString &videoShareVoiceFileURL() const { return m_share->videoShareVoiceFileURL; }
    void setVideoShareVoiceFileURL(const QString &url) { m_share->videoShareVoiceFileURL = url; }
    bool teacherVideoOpened() const { return m_share->teacherVideoOpened; }
    void setTeacherVideoOpened(bool opened) { m_share->teacherVideoOpened = opened; }

    // Stores the classroom identity when all four parts are present and says so. When one is
    // missing all four are cleared, so that no later login runs with a previous class's channel
    // or token.
    bool setClassroomIdentity(const QString &classId, const QString &learnIMUserId, const QString &nickname,
                              const QString &imToken);
    void clearClassroomIdentity();
    // Whether the signalling login has what it needs: account, token and channel.
    bool hasClassroomIdentity() const;

private:
    friend class ClassroomSession;
    ClassroomShareState m_between;
    ClassroomShareState *m_share = &m_between;
};
