#include "platform/rtc/AgoraRtcRealtime.h"

#include "general/utils/logger/Log.h"
#include "platform/rtc/AgoraRtcJobThread.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QString>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace AgoraRtcRealtime {

namespace {

// What RealtimeKit lets a thread run without blocking at most; it refuses a process whose limit is
// any longer.
constexpr rlim_t kRtTimeUs = 200000;
constexpr int kRtkitTimeoutMs = 1000;

// Each kind of thread's outcome is logged once, not for each thread.
void tellOnce(const char *what, const QString &how)
{
    static std::mutex mutex;
    static std::set<std::string> told;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!told.insert(std::string(what) + how.toStdString()).second)
            return;
    }
    logInfo(QStringLiteral("media %1 threads: %2").arg(QString::fromUtf8(what), how));
}

AgoraRtcJobThread &rtkitThread()
{
    // Never destroyed: a call may still wait on the system bus as the process ends.
    static AgoraRtcJobThread *const instance = new AgoraRtcJobThread("pemvo-rtkit");
    return *instance;
}

// Asks RealtimeKit for the thread `tid` of this process; whether it granted it.
bool askRealtimeKit(pid_t tid, QString *why)
{
    // RealtimeKit serves only a process that bounds what a real-time thread may run unblocked.
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0 || limit.rlim_max == RLIM_INFINITY || limit.rlim_max > kRtTimeUs) {
        limit.rlim_cur = limit.rlim_max = kRtTimeUs;
        if (setrlimit(RLIMIT_RTTIME, &limit) != 0) {
            *why = QStringLiteral("its limits cannot be set");
            return false;
        }
    }
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        *why = QStringLiteral("no system bus");
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.RealtimeKit1"), QStringLiteral("/org/freedesktop/RealtimeKit1"),
        QStringLiteral("org.freedesktop.RealtimeKit1"), QStringLiteral("MakeThreadRealtime"));
    call << quint64(tid) << quint32(kPriority);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kRtkitTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    *why = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    return false;
}

} // namespace

void promoteThisThread(const char *what)
{
    promoteThread(pid_t(syscall(SYS_gettid)), what);
}

void promoteThread(pid_t tid, const char *what)
{
    sched_param param{};
    param.sched_priority = kPriority;
    if (sched_setscheduler(tid, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0) {
        tellOnce(what, QStringLiteral("real-time (round robin, priority %1)").arg(kPriority));
        return;
    }
    const int error = errno;
    if (error != EPERM || !QCoreApplication::instance()) {
        tellOnce(what, QStringLiteral("normal scheduling (%1)").arg(QString::fromLocal8Bit(strerror(error))));
        return;
    }
    rtkitThread().post([tid, what] {
        QString why;
        if (askRealtimeKit(tid, &why))
            tellOnce(what, QStringLiteral("real-time through RealtimeKit (priority %1)").arg(kPriority));
        else
            tellOnce(what, QStringLiteral("normal scheduling (not granted: %1)").arg(why));
    });
}

std::set<pid_t> threadsNamed(const char *name)
{
    std::set<pid_t> found;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &entry : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t tid = pid_t(entry.toInt(&number));
        QFile comm(tasks.filePath(entry + QStringLiteral("/comm")));
        if (number && comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            found.insert(tid);
    }
    return found;
}

} // namespace AgoraRtcRealtime
