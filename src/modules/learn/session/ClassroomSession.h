#pragma once
// What belongs to one class and ends with it: the board model (strokes held for pages not yet
// shown, the number of pages, what each member has left on the board), the class channel's
// members, the pending commands, the messages that arrived before the channel's member list named
// their sender, and the share state that leaving a class resets. Widget-free.
//
// Also the class's user record (identity, lesson teacher, share state), its courseware players and
// the signalling account and channel the gateway recorded for it.
//
// The classroom window's controller makes one when a class opens, hands it to the signalling
// layer (LearnIMUtil::openClass) and to every panel it makes, and destroys it when the class
// closes; whatever still points at it then reads it as gone. What the run keeps across classes
// (the message counter, the re-login budgets, the pen colour) stays in the process-wide objects.

#include "modules/learn/im/LearnUser.h"
#include "modules/learn/im/RawMessageType.h"
#include "modules/learn/session/LearnBoardModel.h"
#include "modules/learn/util/LearnAVManager.h"
#include "modules/learn/vendor/LearnChannelState.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <cstdint>
#include <optional>

class LearnIMUtil;

class ClassroomSession : public QObject
{
    Q_OBJECT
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

    // A class served by the given signalling layer (which must outlive it).
    explicit ClassroomSession(LearnIMUtil &im, QObject *parent = nullptr);
    ~ClassroomSession() override;

    LearnIMUtil &im() const { return m_im; }
    // The signed-in teacher's id, avatar and nickname, taken once from the sign-in's profile when
    // the class opens.
    QString signedInTeacherId;
    QString signedInTeacherAvatar;
    QString signedInTeacherNickname;
    // The audio file whose mixing into the call runs or is paused; empty when none.
    QString mixedAudioURL;
    // The key of the room's recording; empty while none runs.
    QString recordKey;
    // The class's user record.
    LearnUser &user() { return m_user; }
    const LearnUser &user() const { return m_user; }
    // The class's account and channel as the gateway recorded them.
    LearnChannelState &channelState() { return m_channel; }
    // The class's courseware players.
    LearnAVManager &players() { return m_players; }
    LearnBoardModel &board() { return m_strokes; }
    const LearnBoardModel &board() const { return m_strokes; }
    // Pending commands by message type; only the page cache (type 301) is used.
    QHash<RawMessageType, QVariantList> &pendingCommands() { return m_pending; }

    // ---- the class channel's members: the only accounts the dispatcher hears ----
    bool isMember(const QString &userId) const { return m_members.contains(userId); }
    // Whether the channel's member list arrived since the last login.
    bool memberListKnown() const { return m_memberListKnown; }
    // The channel's member list: replaces the members known so far.
    void setMembers(const QStringList &userIds);
    void addMember(const QString &userId) { m_members.insert(userId); }
    void removeMember(const QString &userId) { m_members.remove(userId); }
    // A new login to the same class: the pending commands start empty and the member list is
    // asked for again. The members known so far stay until it comes, so that what they sent while
    // the connection was away, which the broker delivers before the list, is heard.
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

signals:
    // What happens to the class, announced by the part that hears it for the parts that act on it
    // (the classroom connects them): a member came into the class channel or left it, the members
    // present, and the class being left, its channels still open.
    void memberJoined(const QString &userId);
    void memberLeft(const QString &userId);
    void membersPresent(const QStringList &userIds);
    void classLeaving();

private:
    LearnIMUtil &m_im;
    LearnUser m_user;
    LearnChannelState m_channel;
    LearnAVManager m_players;
    LearnBoardModel m_strokes;
    QHash<RawMessageType, QVariantList> m_pending;
    QSet<QString> m_members;
    bool m_memberListKnown = false;
    QList<EarlyMessage> m_early;
};
