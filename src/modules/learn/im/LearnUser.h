#pragma once
// The signed-in teacher as one class sees them: the signalling identity, the class and its
// teacher, and the state of the teacher's screen sharing. Plain values; writing a field does
// nothing else. Each class has its own record, in its ClassroomSession.

#include <QString>

#include <cstdint>

// The part of the share state that leaving a class resets.
struct ClassroomShareState
{
    int64_t shareWindowId = -1;
    QString videoShareVoiceFileURL;
    bool teacherVideoOpened = true;
};

class LearnUser
{
public:
    // The open class's record (of the process's signalling layer); null while no class is open.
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
    int64_t shareWindowId() const { return m_share.shareWindowId; }
    void setShareWindowId(int64_t id) { m_share.shareWindowId = id; }
    const QString &videoShareVoiceFileURL() const { return m_share.videoShareVoiceFileURL; }
    void setVideoShareVoiceFileURL(const QString &url) { m_share.videoShareVoiceFileURL = url; }
    bool teacherVideoOpened() const { return m_share.teacherVideoOpened; }
    void setTeacherVideoOpened(bool opened) { m_share.teacherVideoOpened = opened; }

    // Stores the classroom identity when all four parts are present and says so. When one is
    // missing all four are cleared, so that no later login runs with a previous class's channel
    // or token.
    bool setClassroomIdentity(const QString &classId, const QString &learnIMUserId, const QString &nickname,
                              const QString &imToken);
    void clearClassroomIdentity();
    // Whether the signalling login has what it needs: account, token and channel.
    bool hasClassroomIdentity() const;

private:
    ClassroomShareState m_share;
};
