#pragma once
// The signalling kit: accounts, channels and short text messages over an MQTT v5 broker.
//
// Every call returns at once and reports its outcome only through the event closures below. The
// events are raised on the kit's own threads (libmosquitto's network thread; failures that need no
// connection come from the kit's helper thread), never on the calling thread, in the order the
// kit observed them. A closure may be replaced at any time; see AgoraEvent.
//
// On the broker an account is the MQTT user name, its token the password; every session has a
// random session token of its own; the client id "<account>~<token of the first login>" is kept
// until a logout, with a broker session that outlives a broken connection by two minutes. The topics
// put the sending account where the broker's ACL can check it, so a receiver learns the sender
// from the topic, never from the message:
//   chan/<channel>/from/<account>   channel messages
//   peer/<to>/from/<account>        instant (peer) messages
//   pres/<channel>/<account>        presence in a channel (retained): the session token; empty = left
//   live/<account>                  the account's current session token (retained); a new login
//                                   overwrites it, which tells the older session it was taken over
//   gone/<account>                  the will (retained): the token of a session whose connection broke
//   sync/<account>                  the kit's own markers: everything sent before has arrived
// A member counts as present while its presence names the current, unbroken session of its
// account, so a crashed or replaced client's stale presence never shows up in a member list.

#include "platform/signalling/AgoraEvent.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

class AgoraAPI
{
public:
    // Codes of the events. Logout: 101 own logout, 102 connection lost for good, 103 the account
    // logged in elsewhere. Channel left: 602. The others are this kit's own.
    static constexpr int kLogoutByUser = 101;
    static constexpr int kLogoutConnectionLost = 102;
    static constexpr int kLogoutKicked = 103;

    static constexpr int kLoginFailed = 201;          // broker refused for another reason
    static constexpr int kLoginRejected = 202;        // wrong account or token
    static constexpr int kLoginUnreachable = 203;     // no broker answered within the retries
    static constexpr int kLoginInvalidArgument = 204; // empty or malformed account, bad broker URL

    static constexpr int kChannelNotLoggedIn = 401;
    static constexpr int kChannelInvalidName = 402;
    static constexpr int kChannelRefused = 403;        // the broker refused, or a leave is pending
    static constexpr int kChannelConnectionLost = 404; // the connection ended during the join

    static constexpr int kSendNotLoggedIn = 501;
    static constexpr int kSendNotInChannel = 502;
    static constexpr int kSendInvalidArgument = 503; // bad account or channel name, or a message over kMaxMessageBytes
    static constexpr int kSendRefused = 504;         // PUBACK reason >= 128 (e.g. not authorised)
    static constexpr int kSendConnectionLost = 505;  // the connection ended before the broker answered

    static constexpr int kChannelLeftByUser = 602;
    static constexpr int kMaxMessageBytes = 256 * 1024; // UTF-8 bytes of one message
    static constexpr int kChannelNotJoined = 603;

    // The kit for an application id, created on first use and kept until the process ends.
    static AgoraAPI *getInstanceWithoutMedia(const QString &appId);

    // A free-standing kit (tests; a second client in one process; stand-ins that override the
    // calls). Cheap: nothing connects or starts a thread before login2(). The application uses
    // getInstanceWithoutMedia().
    explicit AgoraAPI(const QString &appId);
    virtual ~AgoraAPI();
    AgoraAPI(const AgoraAPI &) = delete;
    AgoraAPI &operator=(const AgoraAPI &) = delete;

    QString appId() const;
    // Broker for the next login: "mqtt://host:port". Empty: MqttConnection::defaultBrokerUrl().
    void setBrokerUrl(const QString &url);
    QString brokerUrl() const;

    // Logs `account` in with `token`. A running session is ended first without a logout event.
    // `uid` and `deviceID` are accepted and unused. After a lost connection the kit reconnects every
    // `retry_time_in_s` seconds, at most `retry_count` times, before it reports the logout 102; the
    // first connection gets the same number of attempts before the login fails with 203.
    virtual void login2(const QString &appId, const QString &account, const QString &token, uint32_t uid,
                        const QString &deviceID, int retry_time_in_s, int retry_count);
    // Leaves every channel, clears the presence and ends the session: onLogout(101).
    virtual void logout();
    // onChannelJoined(name) and then onChannelUserList (every member, this account included), or
    // onChannelJoinFailed(name, code).
    virtual void channelJoin(const QString &channelID);
    // onChannelLeaved(name, 602) once left; 603 when the channel was not joined.
    virtual void channelLeave(const QString &channelID);
    // onMessageSendSuccess(msgID) once the broker has taken the message, else onMessageSendError.
    virtual void messageChannelSend(const QString &channelID, const QString &msg, const QString &msgID);
    virtual void messageInstantSend(const QString &account, uint32_t uid, const QString &msg, const QString &msgID);

    // Events. An argument marked optional is absent only when the kit has nothing to give.
    AgoraEvent<void(uint32_t uid, int fd)> onLoginSuccess;
    AgoraEvent<void(int ecode)> onLoginFailed;
    AgoraEvent<void(int ecode)> onLogout;
    AgoraEvent<void(std::optional<QString> channelID)> onChannelJoined;
    AgoraEvent<void(QString channelID, int ecode)> onChannelJoinFailed;
    AgoraEvent<void(QString channelID, int ecode)> onChannelLeaved;
    AgoraEvent<void(std::optional<QString> account, uint32_t uid)> onChannelUserJoined;
    AgoraEvent<void(std::optional<QString> account, uint32_t uid)> onChannelUserLeaved;
    AgoraEvent<void(QStringList accounts, QList<uint32_t> uids)> onChannelUserList;
    AgoraEvent<void(std::optional<QString> messageID)> onMessageSendSuccess;
    AgoraEvent<void(std::optional<QString> messageID, int ecode)> onMessageSendError;
    AgoraEvent<void(QString channelID, std::optional<QString> account, uint32_t uid, std::optional<QString> msg)>
        onMessageChannelReceive;
    AgoraEvent<void(std::optional<QString> account, uint32_t uid, std::optional<QString> msg)> onMessageInstantReceive;

    // The 32-bit uid the kit reports for an account: its value when it is a decimal number that
    // fits, else 0.
    static uint32_t uidForAccount(const QString &account);
    // Whether `name` can stand in a topic level (non-empty, no '/', '+', '#', NUL; at most 128 bytes).
    static bool isValidName(const QString &name);

    // How long one connection attempt may take from TCP connect to a restored session (15 s). A
    // first login whose attempt runs out fails at once with kLoginUnreachable; a reconnect retries.
    void setSessionSetupTimeout(std::chrono::milliseconds limit);
    // Test aid: the interval between connection attempts of the logins that follow, whatever
    // login2 asks (zero: as it asks), so that a test can outlast every retry without waiting ten
    // seconds for each.
    void setRetryIntervalForTesting(std::chrono::milliseconds interval);
    // Test aid: breaks the connection without DISCONNECT, as a crash would (the broker publishes
    // the will) and stops reconnecting; no event follows. Like the destructor, it waits for the
    // network thread, so it must not be called from an event closure.
    void dropConnectionForTesting();

private:
    class Session;
    // Publishes a channel or peer message; its id comes back once the broker acknowledged or
    // refused it. Called with the session locked.
    void publishWithReceipt(Session &session, const QString &topic, const QByteArray &payload, const QString &msgID);

    std::shared_ptr<Session> m_session;
};
