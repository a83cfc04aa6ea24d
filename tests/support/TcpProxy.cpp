/*
 * Relays bytes between clients and a loopback server on one thread, and lets a test break, hold or
 * delay them while they run. The control methods store their request under m_mutex, and those that
 * must take effect at once also write to a pipe; run() polls that pipe beside the listener and the
 * connections, then picks the requests up. The connections' sockets belong to the relay thread
 * until the destructor has joined it. Nothing is relayed, and port() is 0, until start() has
 * succeeded.
 */
#include "support/TcpProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace testsupport {

namespace {

// Blocks until the connect succeeds or fails; the caller owns the returned socket, and -1 means
// failure.
int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Closing with a zero linger sends a reset, as a dropped network ends a connection for the peer.
void resetClose(int fd)
{
    if (fd < 0)
        return;
    linger lingerOption{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lingerOption, sizeof lingerOption);
    ::close(fd);
}

// Writes all of `data` to `to`; false when it ended.
bool writeAll(int to, const char *data, size_t size)
{
    // A write may take only a part: if 6 of 10 bytes went out, the next round sends 4 from offset
    // 6. The sockets block, so a peer that does not read holds the relay thread here.
    for (size_t done = 0; done < size;) {
        const ssize_t w = ::write(to, data + done, size - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        done += size_t(w);
    }
    return true;
}

// A fatal handshake_failure alert in a TLS 1.2 record.
constexpr char kHandshakeFailureAlert[] = {0x15, 0x03, 0x03, 0x00, 0x02, 0x02, 0x28};

} // namespace

// Walks the MQTT framing and keeps its place in the members between calls, so a packet split
// across reads is still followed. With 82 05 and five more bytes, 0x82 >> 4 is 8, a SUBSCRIBE, and
// the five are skipped as its body, even if one of them looks like a packet type.
bool TcpProxy::PacketScan::subscribeIn(const char *data, size_t size)
{
    bool found = false;
    for (size_t i = 0; i < size;) {
        const auto byte = uchar(data[i]);
        switch (m_part) {
        case Part::Type:
            found = found || (byte >> 4) == 8;
            m_part = Part::Length;
            m_left = 0;
            m_shift = 0;
            ++i;
            break;
        case Part::Length:
            // The length comes seven bits a byte, lowest first, and a set top bit means another
            // byte follows: C1 02 gives 65 + (2 << 7) = 321.
            m_left |= size_t(byte & 0x7F) << m_shift;
            m_shift += 7;
            ++i;
            // A packet of length zero, such as a ping request (C0 00), has no body, so the next
            // byte is a type again.
            if (!(byte & 0x80))
                m_part = m_left ? Part::Body : Part::Type;
            break;
        case Part::Body: {
            // Skips what this read holds of the body; the remainder stays in m_left for the next
            // call.
            const size_t taken = std::min(m_left, size - i);
            i += taken;
            m_left -= taken;
            if (!m_left)
                m_part = Part::Type;
            break;
        }
        }
    }
    return found;
}

namespace {

// Ends a connection the relay answered itself with a plain close.
void closeGently(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

} // namespace

TcpProxy::TcpProxy(int targetPort) : m_targetPort(targetPort) {}

TcpProxy::~TcpProxy()
{
    // The flag is set before the wake-up, so the thread finds it once poll() returns. Only after
    // the join may the pairs be closed from here, as they have no lock.
    m_stop = true;
    wake();
    if (m_thread.joinable())
        m_thread.join();
    for (Pair &pair : m_pairs)
        closePair(pair);
    for (int fd : m_forgotten)
        ::close(fd);
    for (int fd : {m_listen, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

bool TcpProxy::start(QString *error)
{
    auto fail = [error](const char *what) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    };
    // Neither end blocks: run() drains the pipe until a read fails, and wake() must not stall its
    // caller when the pipe is full. A byte lost then does no harm, since the unread ones already
    // wake the thread.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail("pipe");
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        return fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(m_listen, 16) != 0
        || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return fail("listen");
    m_port = ntohs(address.sin_port);
    // Started last, because run() reads the pipe and the listener without a lock.
    m_thread = std::thread([this] { run(); });
    return true;
}

void TcpProxy::setLatency(std::chrono::milliseconds latency)
{
    // Needs no wake-up: the value applies to what is read from the server later, and chunks
    // already queued keep their due time.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_latency = latency;
}

void TcpProxy::setMode(Mode mode)
{
    // Decides only about connections accepted later; an open pair keeps the mode it was taken
    // with.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mode = mode;
}

void TcpProxy::cut()
{
    {
        // Only leaves a request: the relay thread does the closing, so connections may still be
        // open for a moment after this returns.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cutPending = true;
    }
    wake();
}

void TcpProxy::cutClientSide()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cutClientsPending = true;
    }
    wake();
}

void TcpProxy::holdRepliesAfterSubscribe()
{
    // No wake-up here, since only bytes from a client can start the hold, and their arrival ends
    // the poll anyway.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_holdOnSubscribe = true;
}

void TcpProxy::releaseReplies()
{
    {
        // Both flags change under one lock, so a SUBSCRIBE handled after the release does not
        // start a new hold.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holdOnSubscribe = false;
        m_releasePending = true;
    }
    wake();
}

void TcpProxy::holdRequests()
{
    {
        // The poll list is built from this flag, so the wake-up is what takes the client sockets
        // out of a wait already under way.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holdRequests = true;
    }
    wake();
}

void TcpProxy::releaseRequests()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holdRequests = false;
    }
    wake();
}

void TcpProxy::wake()
{
    if (m_wake[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &byte, 1);
    }
}

void TcpProxy::closePair(Pair &pair)
{
    // resetClose() ignores -1, so a pair with only one socket left can be passed too.
    resetClose(pair.client);
    resetClose(pair.server);
    pair.client = pair.server = -1;
}

void TcpProxy::run()
{
    // Each pass builds the poll list, waits, applies the requests, moves bytes and accepts at most
    // one connection. Entries are found by position: the pipe, the listener, client and server of
    // each pair, then the forgotten sockets. Pair 1 thus has its client at 2 + 2 * 1 = 4 and its
    // server at 5, and m_pairs must not change before these are read.
    while (!m_stop) {
        bool holdRequests;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            holdRequests = m_holdRequests;
        }
        std::vector<pollfd> fds = {{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
        // Until what the server sent is due at the client.
        std::optional<std::chrono::steady_clock::time_point> due;
        for (const Pair &pair : m_pairs) {
            // Held requests stay in the socket, unread; the client's end shows once they go on.
            fds.push_back({holdRequests ? -1 : pair.client, POLLIN, 0});
            // poll() skips negative descriptors, so a missing or held socket still fills its slot
            // and the positions stay right. Without POLLIN, a held pair's replies wait in the
            // server's socket.
            fds.push_back({pair.server, short(pair.server >= 0 && !pair.holding && !pair.serverEnded ? POLLIN : 0), 0});
            if (!pair.toClient.empty())
                due = std::min(due.value_or(pair.toClient.front().due), pair.toClient.front().due);
        }
        const size_t forgottenAt = fds.size();
        for (int fd : m_forgotten)
            fds.push_back({fd, POLLRDHUP, 0});
        // Rounded up, so that poll() does not return just before a chunk is due: 1.2 ms left waits
        // 2 ms. Overdue chunks give 0, and an empty queue waits without limit.
        const int waitMs =
            due ? int(std::max<long long>(
                0, std::chrono::ceil<std::chrono::milliseconds>(*due - std::chrono::steady_clock::now()).count()))
                : -1;
        if (::poll(fds.data(), nfds_t(fds.size()), waitMs) < 0 && errno != EINTR)
            return;
        if (fds[0].revents) {
            char drain[64];
            while (::read(m_wake[0], drain, sizeof drain) > 0) {}
        }
        // A forgotten server side stays open and unread until the server ends it (a broker that
        // takes the client's session over closes it); then it goes, as it would from a network.
        for (size_t i = m_forgotten.size(); i-- > 0;) {
            if (fds[forgottenAt + i].revents & (POLLRDHUP | POLLHUP | POLLERR)) {
                ::close(m_forgotten[i]);
                // The walk runs backwards, so erasing an entry leaves the indices still to be
                // visited in step with `fds`.
                m_forgotten.erase(m_forgotten.begin() + std::ptrdiff_t(i));
            }
        }
        Mode mode;
        bool cutNow;
        bool cutClientsNow;
        bool holdOnSubscribe;
        bool releaseNow;
        std::chrono::milliseconds latency;
        {
            // The cuts and the release are taken and cleared at once, so each is carried out one
            // time, while the mode, the latency and the hold stay as set. Working on copies keeps
            // the lock free during the reads and writes below.
            std::lock_guard<std::mutex> lock(m_mutex);
            mode = m_mode;
            latency = m_latency;
            cutNow = std::exchange(m_cutPending, false);
            cutClientsNow = std::exchange(m_cutClientsPending, false);
            holdOnSubscribe = m_holdOnSubscribe;
            releaseNow = std::exchange(m_releasePending, false);
        }
        if (cutNow || cutClientsNow) {
            for (Pair &pair : m_pairs) {
                if (cutClientsNow && pair.server >= 0) {
                    // Moved out first, so that closePair() resets the client alone.
                    m_forgotten.push_back(pair.server);
                    pair.server = -1;
                }
                closePair(pair);
            }
            m_pairs.clear();
            // The poll list no longer matches m_pairs; a connection waiting at the listener is
            // reported again by the next poll().
            continue;
        }
        if (releaseNow) {
            for (Pair &pair : m_pairs)
                pair.holding = false;
            m_holding = false;
            continue; // the server sides are polled again
        }
        // Survivors are gathered apart, so m_pairs keeps its positions while the loop reads `fds`
        // by index.
        std::vector<Pair> kept;
        for (size_t i = 0; i < m_pairs.size(); ++i) {
            Pair pair = m_pairs[i];
            const short clientEvents = fds[2 + 2 * i].revents;
            const short serverEvents = fds[3 + 2 * i].revents;
            bool alive = true;
            const auto now = std::chrono::steady_clock::now();
            if (clientEvents) {
                if (pair.serverEnded) {
                    char sink[4096];
                    alive = ::read(pair.client, sink, sizeof sink) > 0; // the server is gone
                } else if (pair.server >= 0) {
                    char buffer[65536];
                    const ssize_t n = ::read(pair.client, buffer, sizeof buffer);
                    alive = n > 0;
                    // The scan stands before the flag in this condition because it must see all
                    // the client's bytes to stay in step, even while no hold is wanted.
                    if (alive && pair.scan.subscribeIn(buffer, size_t(n)) && holdOnSubscribe) {
                        pair.holding = true;
                        m_holding = true;
                    }
                    // With a latency, what the server sent before its end still goes to the client:
                    // it is read below, then the end.
                    if (alive && !writeAll(pair.server, buffer, size_t(n)))
                        alive = latency.count() > 0;
                } else {
                    char sink[4096];
                    alive = ::read(pair.client, sink, sizeof sink) > 0; // the relay reads, never relays
                    if (alive && pair.mode == Mode::Alert) {
                        [[maybe_unused]] const ssize_t n =
                            ::write(pair.client, kHandshakeFailureAlert, sizeof kHandshakeFailureAlert);
                    }
                    // A silent pair stays until its client ends it. The others end here, and the
                    // -1 keeps closePair() from closing the same descriptor again.
                    if (alive && pair.mode != Mode::Silent) {
                        closeGently(pair.client);
                        pair.client = -1;
                        alive = false;
                    }
                }
            }
            if (alive && serverEvents && pair.server >= 0 && !pair.serverEnded) {
                char buffer[65536];
                const ssize_t n = ::read(pair.server, buffer, sizeof buffer);
                if (latency.count() == 0) {
                    alive = n > 0 && writeAll(pair.client, buffer, size_t(n));
                } else {
                    // The server's end reaches the client after all it sent before.
                    pair.serverEnded = n <= 0;
                    // A chunk read at 100 ms with a latency of 50 is due at 150. At the server's
                    // end or on an error `n` is 0 or -1, and the max() makes that an empty string
                    // instead of a huge size.
                    pair.toClient.push_back(
                        {now + latency, std::string(buffer, size_t(std::max<ssize_t>(n, 0))), pair.serverEnded});
                }
            }
            while (alive && !pair.toClient.empty() && pair.toClient.front().due <= now) {
                const Delayed item = std::move(pair.toClient.front());
                pair.toClient.pop_front();
                // The end entry carries no bytes; it only stops the loop, and the pair is closed
                // below.
                alive = !item.end && writeAll(pair.client, item.bytes.data(), item.bytes.size());
            }
            if (alive)
                kept.push_back(pair);
            else
                closePair(pair);
        }
        m_pairs.swap(kept);
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            ++m_accepted;
            if (mode == Mode::Refuse) {
                resetClose(client);
            } else if (mode != Mode::Relay) {
                m_pairs.push_back({client, -1, mode, false, {}, {}, false});
            } else {
                // Connects on the relay thread, so the other pairs wait meanwhile; when the server
                // cannot be reached, the client gets a reset.
                const int server = connectTo(m_targetPort);
                if (server < 0)
                    resetClose(client);
                else
                    m_pairs.push_back({client, server, mode, false, {}, {}, false});
            }
        }
    }
}

} // namespace testsupport
