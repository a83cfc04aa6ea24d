#include "general/utils/OffThreadRelease.h"

#include <QThreadPool>

namespace {
// Below this, glibc's heap serves the buffer and freeing it costs next to nothing.
constexpr qsizetype kLargeCharacters = 64 * 1024;
} // namespace

void releaseOffThread(QString &&text)
{
    QString taken = std::move(text);
    text = QString();
    if (taken.size() < kLargeCharacters || !taken.isDetached())
        return;
    QThreadPool::globalInstance()->start([taken = std::move(taken)]() mutable { taken = QString(); });
}
