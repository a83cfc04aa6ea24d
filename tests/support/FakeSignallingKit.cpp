/*
 * Requests to the kit are written down as text and go no further, so no answer follows until the
 * test raises one. Events are raised on a short-lived second thread, so handlers meet the same
 * change of thread as with a real kit. The call list and the last token share one mutex, as either
 * thread may touch them.
 */
#include "support/FakeSignallingKit.h"

#include <thread>

FakeSignallingKit::FakeSignallingKit() : AgoraAPI(QStringLiteral("0123456789abcdef0123456789abcdef")) {}

FakeSignallingKit::~FakeSignallingKit() = default;

void FakeSignallingKit::record(const QString &call)
{
    std::lock_guard lock(m_mutex);
    m_calls.append(call);
}

QStringList FakeSignallingKit::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

QStringList FakeSignallingKit::takeCalls()
{
    std::lock_guard lock(m_mutex);
    QStringList taken;
    taken.swap(m_calls);
    return taken;
}

QString FakeSignallingKit::lastToken() const
{
    std::lock_guard lock(m_mutex);
    return m_token;
}

void FakeSignallingKit::raiseOnKitThread(const std::function<void(AgoraAPI &kit)> &raise)
{
    // Capturing raise by reference works because join() keeps the caller here until the thread
    // ends. A handler must therefore not wait for the calling thread, or neither would go on.
    std::thread thread([this, &raise] { raise(*this); });
    thread.join();
}

void FakeSignallingKit::raiseSignedInAndJoined(const QString &channelID)
{
    raiseOnKitThread([&channelID](AgoraAPI &kit) {
        // Both handlers are called without a check, so they must be set before this.
        kit.onLoginSuccess(0, 0);
        kit.onChannelJoined(channelID);
    });
}

void FakeSignallingKit::login2(const QString &, const QString &account, const QString &token, uint32_t uid,
                               const QString &deviceID, int retry, int count)
{
    {
        // The lock ends with this block because record() takes the same mutex. The token is stored
        // first, so whoever sees the login2 line also finds its token, which the line omits.
        std::lock_guard lock(m_mutex);
        m_token = token;
    }
    record(QStringLiteral("login2(%1,%2,%3,%4,%5)").arg(account).arg(uid).arg(deviceID).arg(retry).arg(count));
}

void FakeSignallingKit::logout()
{
    record(QStringLiteral("logout"));
}

void FakeSignallingKit::channelJoin(const QString &channelID)
{
    record(QStringLiteral("channelJoin(%1)").arg(channelID));
}

void FakeSignallingKit::channelLeave(const QString &channelID)
{
    record(QStringLiteral("channelLeave(%1)").arg(channelID));
}

void FakeSignallingKit::messageChannelSend(const QString &channelID, const QString &msg, const QString &msgID)
{
    record(QStringLiteral("messageChannelSend(%1,%2,%3)").arg(channelID, msg, msgID));
}

void FakeSignallingKit::messageInstantSend(const QString &account, uint32_t uid, const QString &msg,
                                           const QString &msgID)
{
    record(QStringLiteral("messageInstantSend(%1,%2,%3,%4)").arg(account).arg(uid).arg(msg, msgID));
}
