#include "support/TestSupport.h"

#include <algorithm>

#include <QDir>
#include <QThread>

namespace testsupport {

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    // Slower builds (ThreadSanitizer) stretch every limit by a whole factor.
    static const int factor = std::max(1, qEnvironmentVariableIntValue("PEMVO_TEST_TIME_FACTOR"));
    QDeadlineTimer deadline(qint64(timeoutMs) * factor);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

QString sourcePath(const QString &relative)
{
    return QDir(QStringLiteral(PEMVO_SOURCE_DIR)).filePath(relative);
}

} // namespace testsupport
