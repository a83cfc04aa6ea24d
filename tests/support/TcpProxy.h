#pragma once
// A TCP relay on a free loopback port for one test, between a client and a real server: cutting
// it breaks only the connections that pass through it, while the server stays up. In the silent
// mode it takes connections and never answers, as a hung server would.
//
//   testsupport::TcpProxy proxy(broker.port());
//   ASSERT_TRUE(proxy.start());
//   api.setBrokerUrl(proxy.url());
//   proxy.setMode(TcpProxy::Mode::Refuse);  proxy.cut();   // the client's network is gone
//   proxy.setMode(TcpProxy::Mode::Relay);                  // and back

#include <QString>

#include <atomic>
#include <mutex>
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
    // Connections taken so far, in any mode.
    int accepted() const { return m_accepted.load(); }

private:
    struct Pair
    {
        int client = -1;
        int server = -1; // -1 for a silent connection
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
    std::vector<Pair> m_pairs; // touched only by the relay thread
    std::thread m_thread;
};

} // namespace testsupport
