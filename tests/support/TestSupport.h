#pragma once
// Small helpers shared by the tests.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>

#include <functional>

namespace testsupport {

// Runs the event loop until `done` holds or `timeoutMs` passes; returns whether it held.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000);
// The same without running the event loop, for a test that must not let queued work run (a leave
// it holds half-way, a quit after which the loop never turns again).
bool waitWithoutEvents(const std::function<bool()> &done, int timeoutMs = 5000);

// `ms` stretched by the suite's time factor (PEMVO_TEST_TIME_FACTOR, for slower builds), as
// waitUntil stretches its limits.
int scaledMs(int ms);

// Writes `pcm` (mono, 16-bit little-endian samples at `rate`) as a WAV file at `path`, its folder
// made; whether it was written whole.
bool writeMonoWav(const QString &path, const QByteArray &pcm, int rate);

// A loopback port that nobody listened on when it was drawn, claimed among the test processes
// of this machine, whatever their user, while this lives: a broker stopped for a while and started
// again on it finds it still free. The claim is a lock on a file named after the port in
// portClaimFolder(); the file goes with the claim, and with it the descriptor.
class LoopbackPort
{
public:
    LoopbackPort() = default;
    ~LoopbackPort() { release(); }
    LoopbackPort(LoopbackPort &&other) noexcept;
    LoopbackPort &operator=(LoopbackPort &&other) noexcept;
    LoopbackPort(const LoopbackPort &) = delete;
    LoopbackPort &operator=(const LoopbackPort &) = delete;

    // A free port below the kernel's ephemeral range, claimed; when no claim can be made, an
    // unclaimed free port, and the reason is printed once. port() is 0 if none was found.
    static LoopbackPort draw();
    // Claims `port` (whether anyone listens on it or not); unclaimed when another process holds it.
    static LoopbackPort claim(int port);

    int port() const { return m_port; }
    bool claimed() const { return m_lock >= 0; }
    void release();

private:
    int m_port = 0;
    int m_lock = -1; // the locked file's descriptor
};

// Where the claims' lock files are.
QString portClaimFolder();

// The project's source folder (for fixtures under tests/ and the sample data).
QString sourcePath(const QString &relative);

// Whether this program is the child that runUnderXvfb started.
bool underXvfb();

// Runs `test` (Suite.Name) again in a child of this program under Xvfb, on the xcb platform, with
// Qt scaling the screen by `scale`; fails the calling test unless the child's test passed.
void runUnderXvfb(const char *test, int scale = 1);

} // namespace testsupport
