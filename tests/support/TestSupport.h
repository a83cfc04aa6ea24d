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

// A loopback port nobody listens on as this returns (0 if none could be found).
int freeLoopbackPort();

// The project's source folder (for fixtures under tests/ and the sample data).
QString sourcePath(const QString &relative);

// Whether this program is the child that runUnderXvfb started.
bool underXvfb();

// Runs `test` (Suite.Name) again in a child of this program under Xvfb, on the xcb platform, with
// Qt scaling the screen by `scale`; fails the calling test unless the child's test passed.
void runUnderXvfb(const char *test, int scale = 1);

} // namespace testsupport
