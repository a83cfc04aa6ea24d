#pragma once
// What belongs to one class and ends with it: the board model (strokes held for pages not yet
// shown, the number of pages, what each member has left on the board), the class channel's
// members, the pending commands, the messages that arrived before the channel's member list named
// their sender, and the share state that leaving a class resets. Widget-free.
//
// The signalling layer creates one when a class logs in (LearnIMUtil::login) and destroys it when
// the class ends (LearnIMUtil::closeClass, also on "LearningClassClosed"). While it exists the
// classroom user and the classroom state read and write their per-class fields here; afterwards
// they show what a closed class leaves: nothing held, nothing shared, the teacher's video off.
// What the classroom keeps across classes (the facades, the player registry, the shared
// picture's size, the pen colour) stays in the process-wide objects.

#include "modules/learn/im/LearnUser.h"
#include "modules/learn/im/RawMessageType.h"
#include "modules/learn/util/LearnBoardModel.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <cstdint>
#include <optional>

class LearnGlobalInfo;

class ClassroomSession
{
public:
    // Messages held at most while the member list is awaited, and for how long.
    static constexpr int kMaxEarlyMessages = 64;
    static constexpr int64_t kEarlyMessageLifetimeMs = 10000;

    struct EarlyMessage
    {
        QString userId;
        QJsonObject envelope;
        int64_t arrivedMs = 0;
    };

    // Opens a class over the classroom user and state (either may be null; both must outlive it).
    ClassroomSession(LearnUser *user, LearnGlobalInfo *info);
    ~ClassroomSession();
    ClassroomSession(const ClassroomSession &) = delete;
    ClassroomSession &operator=(const ClassroomSession &) = delete;

    LearnBoardModel &board() { return m_strokes; }
    ClassroomShareState &share() { return m_share; }
    // Pending commands by message type; only the page cache (type 301) is used.
    QHash<RawMessageType, QVariantList> &pendingCommands() { return m_pending; }

    // ---- the class channel's members: the only accounts the dispatcher hears ----
    bool isMember(const QString &userId) const { return m_members.contains(userId); }
    // Whether the channel's member list arrived since the last login.
    bool memberListKnown() const { return m_memberListKnown; }
    void setMembers(const QStringList &userIds);
    void addMember(const QString &userId) { m_members.insert(userId); }
    void removeMember(const QString &userId) { m_members.remove(userId); }
    // A new login to the same class: members and pending commands are asked for again.
    void restartLogin();

    // ---- messages from accounts the member list has not named yet ----
    // Holds one; false when the bound is reached (the message is not held).
    bool holdEarlyMessage(const QString &userId, const QJsonObject &envelope, int64_t nowMs);
    // Takes the held messages, all or only those of one sender, in arrival order; those older
    // than the lifetime go to `expired` instead.
    QList<EarlyMessage> takeEarlyMessages(int64_t nowMs, const std::optional<QString> &from,
                                          QList<EarlyMessage> *expired);
    // Drops the held messages older than the lifetime and says how many went.
    int dropExpiredEarlyMessages(int64_t nowMs);
    int earlyMessageCount() const { return static_cast<int>(m_early.size()); }

private:
    LearnUser *m_user = nullptr;
    LearnGlobalInfo *m_info = nullptr;
    LearnBoardModel m_strokes;
    ClassroomShareState m_share;
    QHash<RawMessageType, QVariantList> m_pending;
    QSet<QString> m_members;
    bool m_memberListKnown = false;
    QList<EarlyMessage> m_early;
};
