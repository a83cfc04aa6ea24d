#pragma once
// A TCP relay on a free loopback port for one test, between a client and a real server: cutting
// it breaks only the connections that pass through it, while the server stays up. In the silent
// mode it takes connections and never answers, as a hung server would; in the closing and alert
// modes it stands for a TLS endpoint whose broker is away, or that refuses the handshake.
//
//   testsupport::TcpProxy proxy(broker.port());
//   ASSERT_TRUE(proxy.start());
//   api.setBrokerUrl(proxy.url());
//   proxy.setMode(TcpProxy::Mode::Refuse);  proxy.cut();   // the client's network is gone
//   proxy.setMode(TcpProxy::Mode::Relay);                  // and back
//   proxy.cutClientSide();   // the client's network switched; the server has not noticed
//   proxy.holdRepliesAfterSubscribe(); ... proxy.isHolding() ... proxy.releaseReplies();
//   proxy.holdRequests(); ... proxy.releaseRequests();

#include <QString>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class TcpProxy
{
public:
    enum class Mode {
        Relay,  // new connections are relayed to the target
        Refuse, // new connections are closed at once
        Silent, // new connections are held open and never answered
        Close,  // new connections are closed (not reset) once the client has sent something
        Alert,  // new connections get a fatal TLS alert (handshake failure) once the client has
                // sent something, then are closed
    };

    explicit TcpProxy(int targetPort);
    ~TcpProxy();
    TcpProxy(const TcpProxy &) = delete;
    TcpProxy &operator=(const TcpProxy &) = delete;

    bool start(QString *error = nullptr);
    int port() const { return m_port; }
    QString url() const { return QStringLiteral("mqtt://127.0.0.1:%1").arg(m_port); }

    void setMode(Mode mode);
    // Breaks every open connection on both sides (a reset, as a lost network ends it).
    void cut();
    // Resets every open connection on the client's side only: the server's side stays open and
    // hears nothing more, as when the client's network switched or a NAT forgot the mapping.
    void cutClientSide();
    // From the next MQTT SUBSCRIBE a client sends through the relay, what the server sends that
    // client waits (the SUBACK among it) until releaseReplies().
    void holdRepliesAfterSubscribe();
    // Whether a connection's replies are held now.
    bool isHolding() const { return m_holding.load(); }
    void releaseReplies();
    // What clients send waits unread from now on (the server hears nothing of them, as a server
    // that does not answer them), until releaseRequests() lets it through in order; what the
    // server sends goes on reaching them.
    void holdRequests();
    void releaseRequests();
    // Connections taken so far, in any mode.
    int accepted() const { return m_accepted.load(); }
    // What the server sends, and its end, reaches the client this much later, as over a network
    // with a round trip (in relay mode); what the client sends once the server has ended goes
    // nowhere. None by default.
    void setLatency(std::chrono::milliseconds latency);

private:
    // Finds where the MQTT packets a client sends begin, across reads.
    class PacketScan
    {
    public:
        // Whether a SUBSCRIBE begins within these bytes.
        bool subscribeIn(const char *data, size_t size);

    private:
        enum class Part { Type, Length, Body } m_part = Part::Type;
        size_t m_left = 0;
        int m_shift = 0;
    };
    // What the server sent, on its way to the client.
    struct Delayed
    {
        std::chrono::steady_clock::time_point due;
        std::string bytes;
        bool end = false; // the server's end, after everything it sent
    };
    struct Pair
    {
        int client = -1;
        int server = -1; // -1 for a connection answered by the relay itself
        Mode mode = Mode::Relay;
        bool holding = false;
        PacketScan scan;
        std::deque<Delayed> toClient;
        bool serverEnded = false;
    };
    void run();
    void wake();
    void closePair(Pair &pair);

    int m_targetPort;
    int m_port = 0;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::mutex m_mutex; // guards the fields below
    Mode m_mode = Mode::Relay;
    bool m_cutPending = false;
    bool m_cutClientsPending = false;
    bool m_holdOnSubscribe = false;
    bool m_releasePending = false;
    bool m_holdRequests = false;
    std::chrono::milliseconds m_latency{0};
    std::atomic<bool> m_holding{false};
    std::vector<Pair> m_pairs;    // touched only by the relay thread
    std::vector<int> m_forgotten; // server sides of connections cut on the client's side only
    std::thread m_thread;
};

} // namespace testsupport
