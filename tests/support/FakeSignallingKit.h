#pragma once
// A signalling kit for the gateway's tests: records the calls (never connects) and raises events
// from a thread of its own, as the real kit does from its network thread.

#include "platform/signalling/AgoraAPI.h"

#include <QStringList>

#include <functional>
#include <mutex>

class FakeSignallingKit : public AgoraAPI
{
public:
    FakeSignallingKit();
    ~FakeSignallingKit() override;

    // Recorded calls, e.g. "login2(10001,0,,10,3)", "channelJoin(c1)",
    // "messageChannelSend(c1,hello,42)", "messageInstantSend(10001,0,hello,42)".
    QStringList calls() const;
    QStringList takeCalls();
    QString lastToken() const;

    // Runs `raise` on a new thread and waits for it to end: every event it raises comes from that
    // thread, in the order raised.
    void raiseOnKitThread(const std::function<void(AgoraAPI &kit)> &raise);
    // A successful login and the join of `channelID`, raised as above.
    void raiseSignedInAndJoined(const QString &channelID);

    void login2(const QString &appId, const QString &account, const QString &token, uint32_t uid,
                const QString &deviceID, int retry_time_in_s, int retry_count) override;
    void logout() override;
    void channelJoin(const QString &channelID) override;
    void channelLeave(const QString &channelID) override;
    void messageChannelSend(const QString &channelID, const QString &msg, const QString &msgID) override;
    void messageInstantSend(const QString &account, uint32_t uid, const QString &msg, const QString &msgID) override;

private:
    void record(const QString &call);

    mutable std::mutex m_mutex;
    QStringList m_calls;
    QString m_token;
};
