#pragma once
// One MQTT v5 client connection over libmosquitto, shared by the signalling kit and the media
// engine. Callbacks run on the connection's network thread; none is ever called on the thread
// that calls open(), publish() or subscribe(). open() returns at once: the host-name look-up (on a
// thread of its own, as nothing can break it off), the TCP connect and the TLS handshake follow,
// all within Options::connectTimeout counted from open().
//
//   MqttConnection c;
//   c.onConnected = [](int reason) { /* 0: accepted */ };
//   MqttConnection::Options o;  o.host = "127.0.0.1"; o.port = 1883;
//   o.clientId = o.username = "10001"; o.password = token;
//   o.will = MqttConnection::Will{"live/10001", {}, 1, true};
//   if (!c.open(o, &error)) ...;
//   c.publish("chan/c1/from/10001", "hi", 1, false, [](int mid, int reason) { /* reason < 128: ok */ });
//
// Ending from several threads: close(), closeAfterAcks() and abort() may be called by several
// threads at once (none of them the network thread). The first one ends the connection and decides
// how (a close or an abort); the others wait until it has ended, then return as if they had ended it.
// Lifetime rules: close(), closeAfterAcks(), abort() and the destructor wait for the network thread
// (never for the network: a connect under way is broken off, and a look-up still running is left to
// end on its own), so never call them from one of this connection's callbacks, nor while holding a
// lock such a callback takes. The destructor must not run while another thread may still call in.
// Called on the network thread all the same, close(), closeAfterAcks() and abort() log a warning
// and return at once, changing nothing, whether or not another thread is stopping the connection:
// they would wait for the thread they run on. The connection is left for its owner to end. The
// destructor has no such way out.
// The completion callbacks are called without any lock of this class held.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

struct mosquitto;
struct mqtt5__property;

class MqttConnection
{
public:
    // Reason handed to publish/subscribe completions and onDisconnected when the connection
    // ended before the broker answered. Not an MQTT code (those stay below 256), but >= 128 so
    // that "reason >= 128 means failure" holds for it too.
    static constexpr int kConnectionLost = 0x100;
    // Reason handed to onDisconnected when the TLS handshake that followed open() was refused: the
    // broker's certificate did not pass a check, or the server sent a fatal TLS alert before the
    // CONNACK (lastError() names which). Nothing is sent before the certificate passed. A
    // connection that ends during the handshake without either (closed or reset before any
    // certificate came) is kConnectionLost.
    static constexpr int kTlsRefused = 0x101;
    // Reason handed to onDisconnected when the broker had not accepted the login within
    // Options::connectTimeout: a broker whose network swallows the packets, or one that took the
    // connection and never answered.
    static constexpr int kNoAnswer = 0x102;

    // MQTT v5 reason codes used by the callers.
    static constexpr int kReasonSuccess = 0;
    static constexpr int kReasonNoMatchingSubscribers = 0x10;
    static constexpr int kReasonBadUserNameOrPassword = 0x86;
    static constexpr int kReasonNotAuthorized = 0x87;
    static constexpr int kReasonSessionTakenOver = 0x8E;

    // The steps of a connect, as Options::connectStepForTesting sees them:
    //   LookUp    on the look-up's thread, just before the host-name look-up starts;
    //   LookedUp  on the same thread, once the look-up and the start of the connect have returned:
    //             the client is handed over, and the network thread takes it only after this step;
    //             or nobody waited for the look-up any more, and this thread has freed the client;
    //   Running   on the network thread, once it has taken the client (it must not wait for the
    //             owner there: a close waits for this thread).
    enum class ConnectStep { LookUp, LookedUp, Running };

    struct Will
    {
        QString topic;
        QByteArray payload;
        int qos = 1;
        bool retain = false;
    };

    struct Options
    {
        QString host = QStringLiteral("127.0.0.1");
        int port = 1883;
        QString clientId;
        QString username;
        QString password;
        // How often the client shows the broker it is there when nothing else is sent; the broker
        // gives up on a silent connection after one and a half of these (and sends its will).
        // Taken within kMinKeepAliveSeconds and kMaxKeepAliveSeconds.
        int keepAliveSeconds = 30;
        std::optional<Will> will;
        // TLS (1.2 or later) with the system's trusted certificates and host-name checking.
        bool tls = false;
        // An extra CA file to trust (a private broker); empty: the setting PEMVO_BROKER_CA_FILE
        // ("Broker/caFile"), if any.
        QString caFile;
        // Off: the broker resumes the session of this client id (its subscriptions and the QoS 1
        // messages queued meanwhile) if it still holds one. Needs a client id.
        bool cleanStart = true;
        // How long the broker keeps the session after the connection ends (0: not at all).
        int sessionExpirySeconds = 0;
        // From open() to the broker's CONNACK: past it the attempt ends as kNoAnswer, so a
        // broker whose network swallows packets is not waited for until the kernel gives up.
        std::chrono::milliseconds connectTimeout{10000};
        // Test aid, called at each step of the connect (a test stands in a slow resolver with it,
        // or ends the connection at a step it names). Captures nothing the caller frees: the
        // look-up may outlive the connection.
        std::function<void(ConnectStep)> connectStepForTesting;
    };
    // libmosquitto takes no shorter keep-alive, and MQTT carries none longer.
    static constexpr int kMinKeepAliveSeconds = 5;
    static constexpr int kMaxKeepAliveSeconds = 65535;

    using PublishDone = std::function<void(int mid, int reasonCode)>;
    // One entry per requested topic: the granted QoS (0..2), or a reason code >= 128.
    using SubscribeDone = std::function<void(int mid, const QList<int> &granted)>;
    using UnsubscribeDone = std::function<void(int mid)>;

    MqttConnection();
    ~MqttConnection();
    MqttConnection(const MqttConnection &) = delete;
    MqttConnection &operator=(const MqttConnection &) = delete;

    // The broker address of this installation: the one set by setDefaultBrokerUrl(), else the
    // setting PEMVO_BROKER_URL ("Broker/url"), else kDefaultBrokerUrl.
    static constexpr const char *kDefaultBrokerUrl = "mqtts://api.pemvo.com:8883";
    static QString defaultBrokerUrl();
    static void setDefaultBrokerUrl(const QString &url); // empty: back to the environment
    // "mqtts://host[:port]" (TLS, port 8883 unless given) anywhere; "mqtt://", "tcp://" or a bare
    // "host:port" (plain, port 1883) only on loopback (127.0.0.0/8, ::1, localhost). False, with
    // `error` saying why, for anything else: another scheme, user info, a path, a query. Without
    // `tls` only plain addresses are accepted, since the caller could not honour TLS.
    static bool parseBrokerUrl(const QString &url, QString *host, int *port, bool *tls = nullptr,
                               QString *error = nullptr);

    // CONNACK: 0 accepted, else the broker's v5 reason (0x86 bad user name or password,
    // 0x87 not authorised …). A refused connection then also reports onDisconnected.
    std::function<void(int reasonCode)> onConnected;
    // The connection is gone: 0 after close() (closeAfterAcks() and the destructor close too),
    // whatever the socket did meanwhile; kConnectionLost after abort(), when the socket broke, or
    // when the broker could not be reached (look-up, connect; lastError() says which); the broker's
    // DISCONNECT reason (0x8E session taken over …); kNoAnswer when no CONNACK came within
    // connectTimeout; kTlsRefused when the broker's certificate was not accepted or the server sent
    // a fatal alert before the CONNACK, at any step (under TLS 1.3 a broker that requires a client
    // certificate says so after the client's side of the handshake is through); a connection that
    // ended under the handshake without either is kConnectionLost. Called once per successful
    // open(), except when an end comes before the network thread took the client (during the
    // host-name look-up, or as it returns): then nothing is reported.
    std::function<void(int reasonCode)> onDisconnected;
    std::function<void(const QString &topic, const QByteArray &payload, bool retained)> onMessage;

    // Starts the network thread, which connects and sends CONNECT; returns at once. False when
    // the options cannot be used (then nothing runs, no callback follows, and `error` says why).
    // Whether the broker was reached follows as onConnected or onDisconnected. The callbacks must
    // be installed before.
    bool open(const Options &options, QString *error = nullptr);
    // Sends DISCONNECT (the broker drops the will) and waits for the network thread to end.
    void close();
    // Waits up to `limit` for the broker to answer every QoS 1 publish, subscribe and unsubscribe
    // sent so far, then closes as close() does; `endSession` also tells the broker to drop the
    // session now instead of keeping it for its expiry. Unanswered packets are what make a
    // broker write to a socket the client already shut, read as a broken connection (the will).
    void closeAfterAcks(std::chrono::milliseconds limit, bool endSession);
    // Number of QoS 1 publishes, subscribes and unsubscribes the broker has not answered yet.
    int unanswered() const;
    // Breaks the TCP connection without DISCONNECT, as a crash or a lost network would: the broker
    // publishes the will. Waits for the network thread to end.
    void abort();
    bool isOpen() const;
    // Open, and the broker has accepted the connection (CONNACK 0).
    bool isConnected() const;
    // libmosquitto's last error lines of this connection, joined by "; " (a refused TLS
    // handshake's reason, such as "certificate verify failed"); empty if none.
    QString lastError() const;
    // Whether the last open()'s connection ended on a refused TLS handshake.
    bool tlsRefused() const;

    // Returns the message id (> 0), or -1 when the message could not be queued (then `done` is
    // not called). `done` follows on the network thread: PUBACK reason for QoS 1, 0 once sent for
    // QoS 0, kConnectionLost if the connection ends first.
    int publish(const QString &topic, const QByteArray &payload, int qos, bool retain, PublishDone done = {});
    // `options` are MQTT v5 subscription options (e.g. 0x04: no local echo).
    int subscribe(const QStringList &topics, int qos, int options, SubscribeDone done = {});
    int unsubscribe(const QStringList &topics, UnsubscribeDone done = {});

private:
    // What the network thread shares with its owner for as long as it runs: the library's
    // callbacks get this (the log callback can come during the look-up, after the owner let go).
    struct Core;
    // The fixed terms of one open()'s connect.
    struct Attempt
    {
        QByteArray host;
        int port = 0;
        int keepAliveSeconds = kMinKeepAliveSeconds;
        std::chrono::steady_clock::time_point deadline;
        std::chrono::milliseconds connectTimeout{0};
        std::function<void(ConnectStep)> connectStepForTesting;
        void step(ConnectStep reached) const
        {
            if (connectStepForTesting)
                connectStepForTesting(reached);
        }
    };

    static void handleConnect(mosquitto *, void *self, int rc, int flags, const mqtt5__property *);
    static void handleDisconnect(mosquitto *, void *self, int rc, const mqtt5__property *);
    static void handlePublish(mosquitto *, void *self, int mid, int rc, const mqtt5__property *);
    static void handleSubscribe(mosquitto *, void *self, int mid, int count, const int *granted,
                                const mqtt5__property *);
    static void handleUnsubscribe(mosquitto *, void *self, int mid, const mqtt5__property *);
    static void handleMessage(mosquitto *, void *self, const struct mosquitto_message *, const mqtt5__property *);
    static void handleLog(mosquitto *, void *self, int level, const char *text);

    void stop(bool graceful, bool endSession = false);
    // Whether the caller is this connection's network thread; then `call` is logged as refused.
    bool refusedOnNetworkThread(const char *call) const;
    bool isAccepted() const; // the broker took the login, whatever became of the connection since
    void answered(int mid);  // m_mutex held
    static void connectAndRun(std::shared_ptr<Core> core, mosquitto *mosq);
    void runLoop(mosquitto *mosq);
    // The reason a failed TLS handshake ends with: kTlsRefused for a refusal, else kConnectionLost.
    static int tlsFailure(Core &core, mosquitto *mosq);
    static void reportDisconnect(MqttConnection *c, int reason);

    mutable std::mutex m_mutex; // guards the fields below, never held while calling out
    mosquitto *m_mosq = nullptr;
    bool m_running = false;
    bool m_disconnectReported = false;
    bool m_accepted = false;
    bool m_aborting = false;
    bool m_tlsRefused = false;
    bool m_opening = false;            // open() is setting up a client, without the lock
    bool m_connectQueued = false;      // the network thread has started the connect: packets may follow
    bool m_stopping = false;           // close() or abort() is ending the network thread
    bool m_ending = false;             // a stop() is under way: it alone joins and frees; others wait
    std::condition_variable m_endedCv; // m_ending went false
    // A duplicate of the client's socket while the network thread runs its loop: what a stop
    // shuts down, so that it can never reach a socket that took the number libmosquitto freed.
    int m_ownSocket = -1;
    std::thread m_thread;         // the network thread: the connect, then libmosquitto's loop
    std::shared_ptr<Core> m_core; // of the last open()
    // m_thread's id until it is joined: what a caller is compared with, read under the lock (a
    // stop joins m_thread without it).
    std::thread::id m_networkThread;
    std::map<int, PublishDone> m_publishes;
    std::map<int, SubscribeDone> m_subscribes;
    std::map<int, UnsubscribeDone> m_unsubscribes;
    std::set<int> m_unanswered; // ids of packets the broker still owes an answer to
    std::condition_variable m_answeredCv;
};
