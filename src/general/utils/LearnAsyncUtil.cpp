/*
 * Posts blocks to the application object's event loop and runs others on Qt's global thread pool.
 * The delayed and the pooled variants both end in asyncMainWithBlock(), which therefore decides
 * what happens to empty blocks and when no application object exists.
 */
#include "general/utils/LearnAsyncUtil.h"

#include "general/utils/logger/Log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <climits>
#include <cmath>

void LearnAsyncUtil::asyncMainWithBlock(Block block)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        logError(QStringLiteral("asyncMainWithBlock: no application object, block dropped"));
        return;
    }
    // The queued connection makes even a call from the main thread wait for a later turn.
    QMetaObject::invokeMethod(
        app,
        [block = std::move(block)] {
            if (block)
                block();
        },
        Qt::QueuedConnection);
}

void LearnAsyncUtil::mainAfterSeconds(double seconds, Block block)
{
    // The deadline is taken now; the timer itself has to start on the main thread.
    const double ms = std::isfinite(seconds) ? std::ceil(seconds * 1000.0) : double(INT_MAX);
    // 1.2345 s becomes 1235 ms. Values that are not finite, negative infinity included, wait
    // INT_MAX milliseconds.
    const qint64 wait = ms <= 0 ? 0 : ms >= double(INT_MAX) ? INT_MAX : qint64(ms);
    const QDeadlineTimer deadline(wait, Qt::PreciseTimer);
    asyncMainWithBlock([deadline, block = std::move(block)]() mutable {
        // Time spent in the queue counts toward the wait: of 2 s, a main thread busy for 0.5 s
        // leaves a timer of 1.5 s.
        const qint64 left = deadline.remainingTime();
        if (left <= 0) {
            if (block)
                block();
            return;
        }
        QTimer::singleShot(std::chrono::milliseconds(left), Qt::PreciseTimer, QCoreApplication::instance(),
                           [block = std::move(block)] {
                               if (block)
                                   block();
                           });
    });
}

void LearnAsyncUtil::asyncTaskWithBlock(Block block, Block callback)
{
    QThreadPool::globalInstance()->start([block = std::move(block), callback = std::move(callback)]() mutable {
        if (block)
            block();
        // Posted only after the block has returned, so the callback can rely on its results. An
        // empty callback is skipped on the main thread.
        asyncMainWithBlock(std::move(callback));
    });
}
