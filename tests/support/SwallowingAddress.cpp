/*
 * Stuffs the accept queue of a loopback listener with connections nobody accepts, so that further
 * connects hang. start() listens, then connects to its own port until a probe gets no answer, and
 * keeps those sockets open as fillers. makeRoom() drops the fillers and empties the queue, after
 * which received() accepts one connection and returns what it sent. That order matters: received()
 * before makeRoom() would take a filler off the queue.
 */
#include "support/SwallowingAddress.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testsupport {

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A non-blocking connect to `port`; the socket, or -1.
int startConnect(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const sockaddr_in address = loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the connect on `fd` completed within `ms`.
bool answeredWithin(int fd, int ms)
{
    // A refused connect makes poll() return too, with an error flag, so true means the kernel
    // reacted, not that the connection stands.
    pollfd p{fd, POLLOUT, 0};
    return ::poll(&p, 1, ms) > 0;
}

} // namespace

SwallowingAddress::~SwallowingAddress()
{
    for (int fd : m_fillers)
        ::close(fd);
    if (m_listener >= 0)
        ::close(m_listener);
}

bool SwallowingAddress::start(QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    };
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return fail(QStringLiteral("socket"));
    // Port 0 lets the kernel choose a free port; getsockname() then overwrites `address` with the
    // chosen one.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    // Linux still queues one connection with a backlog of 0, so few probes are needed before one
    // goes unanswered.
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(m_listener, 0) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return fail(QStringLiteral("listen"));
    m_port = ntohs(address.sin_port);
    // Connect until one is no longer answered: the queue is full from then on.
    for (int i = 0; i < 16; ++i) {
        const int fd = startConnect(m_port);
        if (fd < 0)
            return fail(QStringLiteral("connect"));
        // Stored before the probe is judged, so the destructor closes it however the loop ends.
        m_fillers.push_back(fd);
        if (!answeredWithin(fd, 200))
            return true;
    }
    errno = 0;
    return fail(QStringLiteral("the accept queue never filled"));
}

void SwallowingAddress::makeRoom()
{
    // A filler still waiting would take the place its retransmitted SYN finds first.
    for (int fd : m_fillers)
        ::close(fd);
    m_fillers.clear();
    // Fillers that were already connected stay queued after their close and must be accepted to
    // free their places. The listener blocks, so poll() with no wait ends the loop once the queue
    // is empty.
    for (;;) {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            break;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            break;
        ::close(fd);
    }
}

QByteArray SwallowingAddress::received(int waitMs)
{
    pollfd p{m_listener, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0)
        return {};
    const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes(4096, Qt::Uninitialized);
    pollfd in{fd, POLLIN, 0};
    // `waitMs` counts afresh here, so a call can last twice that long. One recv() takes what has
    // arrived, up to 4096 bytes.
    const ssize_t n = ::poll(&in, 1, waitMs) > 0 ? ::recv(fd, bytes.data(), size_t(bytes.size()), MSG_DONTWAIT) : 0;
    ::close(fd);
    bytes.resize(n > 0 ? n : 0);
    return bytes;
}

} // namespace testsupport
