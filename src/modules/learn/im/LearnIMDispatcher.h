#pragma once
// The receive side of the signalling layer: hears only members of the class channel, holds what
// arrives from accounts the channel's member list has not named yet, reads each envelope into its
// typed message (LearnIMWire) and calls the receiver that owns the type.
//
// Malformed messages, messages of another class and unknown types are dropped without a reply;
// messages from accounts outside the class channel are dropped with a log line, at most
// kDropLinesPerWindow lines per kDropWindowMs, so that no account can flood the log.

#include "modules/learn/im/LearnIMWire.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class ClassroomSession;
class LearnIMUtil;

class LearnIMDispatcher
{
public:
    static constexpr int kDropLinesPerWindow = 5;
    static constexpr int64_t kDropWindowMs = 10000;

    // Milliseconds on a monotonic clock.
    using Clock = std::function<int64_t()>;

    explicit LearnIMDispatcher(LearnIMUtil &layer);

    void setClock(Clock clock) { m_clock = std::move(clock); }

    // One received envelope from `userId`, the account the kit authenticated.
    void receive(const QString &userId, const QJsonObject &envelope);
    // The member list named new accounts: delivers what they sent while it was awaited (all held
    // messages once the whole list is known, else only those of `userId`).
    void releaseEarlyMessages(const std::optional<QString> &userId);
    // Checks and routes one envelope of a member.
    void dispatch(const QString &userId, const QJsonObject &envelope);
    // Messages read straight from their text (strokes, a stroke envelope whose detail is left to
    // the JSON reader, chat texts): handled at once when a class is open and the sender a member;
    // false otherwise (the message then takes the envelope's way).
    bool receiveStroke(const QString &userId, const LearnIMWire::StrokeMessage &stroke);
    bool receiveStroke(const QString &userId, const LearnIMWire::UnreadStroke &stroke, QStringView envelopeText);
    bool receiveChat(const QString &userId, const LearnIMWire::ChatText &chat);

private:
    bool isMember(const QString &userId) const;
    void deliverChat(const QString &userId, const LearnIMWire::ChatText &chat);
    // A stroke message of the receiver's class once its detail is read.
    void finishStroke(const QString &userId, const std::optional<LearnIMWire::StrokeMessage> &stroke, bool parsed,
                      QStringView detail);
    void routeStroke(const QString &userId, const LearnIMWire::StrokeElement &element);
    void logDropped(const QString &userId, const QString &why);
    int64_t now() const { return m_clock(); }

    LearnIMUtil &m_layer;
    Clock m_clock;
    int64_t m_dropWindowStart = 0;
    int m_dropLinesInWindow = 0;
    int m_droppedSilently = 0;
};
