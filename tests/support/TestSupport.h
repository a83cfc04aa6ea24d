#pragma once
// Small helpers shared by the tests.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>

#include <functional>

namespace testsupport {

// Runs the event loop until `done` holds or `timeoutMs` passes; returns whether it held.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000);

// The project's source folder (for fixtures under tests/ and the sample data).
QString sourcePath(const QString &relative);

} // namespace testsupport
