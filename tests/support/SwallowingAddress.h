#pragma once
// A loopback address whose connects are never answered, as a broker behind a router that lost its
// uplink or a firewall that drops packets: a listening socket whose accept queue is full and is
// never accepted from, so the kernel drops every new SYN and a connect waits for its retries.
// Needs no privileges.
//
//   testsupport::SwallowingAddress nowhere;
//   ASSERT_TRUE(nowhere.start());
//   engine.setBrokerUrl(nowhere.url());

#include <QByteArray>
#include <QString>

#include <vector>

namespace testsupport {

class SwallowingAddress
{
public:
    SwallowingAddress() = default;
    ~SwallowingAddress();
    SwallowingAddress(const SwallowingAddress &) = delete;
    SwallowingAddress &operator=(const SwallowingAddress &) = delete;

    // Listens on a free loopback port and fills its accept queue; false (with `error`) if a probe
    // connect was still answered.
    bool start(QString *error = nullptr);
    // Lets connects through from now on: the queue's fillers go, so the kernel answers the next
    // SYN, which a connect already waiting retransmits about a second after its first. The
    // address then takes connections and never answers.
    void makeRoom();
    // What the first connection taken since makeRoom() has sent within `waitMs` (empty if none).
    QByteArray received(int waitMs);
    int port() const { return m_port; }
    QString url() const { return QStringLiteral("mqtt://127.0.0.1:%1").arg(m_port); }

private:
    int m_listener = -1;
    int m_port = 0;
    std::vector<int> m_fillers;
};

} // namespace testsupport
