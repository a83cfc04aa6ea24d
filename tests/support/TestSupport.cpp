#include "support/TestSupport.h"

#include <QDir>
#include <QThread>

namespace testsupport {

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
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
