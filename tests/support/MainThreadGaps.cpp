#include "support/MainThreadGaps.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <semaphore.h>
#include <time.h>
#include <ucontext.h>

namespace testsupport {

namespace {

constexpr int kFrames = 48;
constexpr int kSamplesPerGap = 8;

// The sampled thread writes its stack here, in the signal's handler; one sample at a time.
std::mutex sampling;
void *sampledFrames[kFrames];
std::atomic<int> sampledCount{-1};
// Posted by the handler once the sample is written (sem_post is safe in a handler).
sem_t sampled;

// backtrace() walks the stack with the unwinder, which looks up the loaded objects under the
// dynamic loader's lock and keeps caches of its own: where the sampled thread was interrupted
// inside the loader (a dlopen) or inside the unwinder (an exception on its way), or while the
// loader changes its list of objects, the handler takes no sample. Set up before the handler.
struct Unsafe
{
    uintptr_t from = 0;
    uintptr_t to = 0;
};
constexpr int kUnsafeMost = 8;
Unsafe unsafeCode[kUnsafeMost];
int unsafeCount = 0;
const r_debug *loaderState = nullptr; // what the loader tells debuggers: RT_CONSISTENT between changes

int noteUnsafeCode(dl_phdr_info *info, size_t, void *)
{
    const char *name = info->dlpi_name ? info->dlpi_name : "";
    if (!std::strstr(name, "/ld-linux") && !std::strstr(name, "/libgcc_s."))
        return 0;
    for (int i = 0; i < info->dlpi_phnum && unsafeCount < kUnsafeMost; ++i) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X)) {
            const uintptr_t from = info->dlpi_addr + segment.p_vaddr;
            unsafeCode[unsafeCount++] = Unsafe{from, from + segment.p_memsz};
        }
    }
    return 0;
}

const r_debug *findLoaderState()
{
    for (const ElfW(Dyn) *entry = _DYNAMIC; entry->d_tag != DT_NULL; ++entry) {
        if (entry->d_tag == DT_DEBUG)
            return reinterpret_cast<const r_debug *>(entry->d_un.d_ptr);
    }
    return nullptr;
}

uintptr_t interruptedAt(const void *context)
{
    const auto *state = static_cast<const ucontext_t *>(context);
#if defined(__x86_64__)
    return uintptr_t(state->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return uintptr_t(state->uc_mcontext.pc);
#else
    (void)state;
    return 0;
#endif
}

bool safeToUnwind(const void *context)
{
    if (loaderState && static_cast<const volatile r_debug *>(loaderState)->r_state != r_debug::RT_CONSISTENT)
        return false;
    const uintptr_t at = interruptedAt(context);
    for (int i = 0; i < unsafeCount; ++i) {
        if (at >= unsafeCode[i].from && at < unsafeCode[i].to)
            return false;
    }
    return true;
}

void onSampleSignal(int, siginfo_t *, void *context)
{
    const int savedErrno = errno;
    // Taken from the sampler's reset: its copy of the last sample is done (a signal is no order a
    // sanitizer sees). A sample not safe to take now is an empty one.
    if (sampledCount.load(std::memory_order_acquire) < 0)
        sampledCount.store(safeToUnwind(context) ? backtrace(sampledFrames, kFrames) : 0, std::memory_order_release);
    sem_post(&sampled);
    errno = savedErrno;
}

int sampleSignal()
{
    static const int signal = [] {
        // The unwinder is loaded now, and its caches filled: backtrace() would otherwise load it in
        // the handler.
        void *frame[1];
        backtrace(frame, 1);
        dl_iterate_phdr(noteUnsafeCode, nullptr);
        loaderState = findLoaderState();
        sem_init(&sampled, 0, 0);
        const int number = SIGRTMIN + 3;
        struct sigaction action = {};
        action.sa_sigaction = onSampleSignal;
        action.sa_flags = SA_RESTART | SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(number, &action, nullptr);
        return number;
    }();
    return signal;
}

// The stack of `thread` as it is now; empty when it did not answer within 200 ms.
std::vector<void *> stackOf(pthread_t thread)
{
    const std::lock_guard<std::mutex> guard(sampling);
    const int signal = sampleSignal();
    // A late answer to an earlier sample that timed out says nothing of this one.
    while (sem_trywait(&sampled) == 0) {}
    sampledCount.store(-1, std::memory_order_release);
    if (pthread_kill(thread, signal) != 0)
        return {};
    timespec deadline = {};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_nsec += 200 * 1000 * 1000;
    deadline.tv_sec += deadline.tv_nsec / 1000000000;
    deadline.tv_nsec %= 1000000000;
    while (sem_timedwait(&sampled, &deadline) != 0) {
        if (errno != EINTR)
            return {};
    }
    const int count = sampledCount.load(std::memory_order_acquire);
    return count >= 0 ? std::vector<void *>(sampledFrames, sampledFrames + count) : std::vector<void *>();
}

// "function (file:line)" for each frame: exported names from the dynamic symbols, the program's
// own (linked without them) from its debug information through addr2line.
QStringList symbolised(const std::vector<void *> &frames)
{
    // This code is linked into the program itself.
    Dl_info self = {};
    const void *programBase = dladdr(reinterpret_cast<void *>(&findLoaderState), &self) ? self.dli_fbase : nullptr;
    QStringList lines;
    QStringList ownOffsets;
    QList<qsizetype> ownLines;
    for (void *frame : frames) {
        Dl_info info = {};
        if (dladdr(frame, &info) && info.dli_sname) {
            int status = 0;
            char *name = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
            lines.append(QString::fromLocal8Bit(status == 0 && name ? name : info.dli_sname));
            std::free(name);
        } else if (info.dli_fbase && info.dli_fbase == programBase) {
            // A return address: the call is the byte before it.
            ownOffsets.append(QStringLiteral("0x%1").arg(quintptr(frame) - quintptr(info.dli_fbase) - 1, 0, 16));
            ownLines.append(lines.size());
            lines.append(ownOffsets.last());
        } else {
            lines.append(QStringLiteral("%1 in %2")
                             .arg(quintptr(frame), 0, 16)
                             .arg(QString::fromLocal8Bit(info.dli_fname ? info.dli_fname : "?")));
        }
    }
    if (!ownOffsets.isEmpty()) {
        QProcess addr2line;
        addr2line.start(QStringLiteral("addr2line"),
                        QStringList{QStringLiteral("-C"), QStringLiteral("-f"), QStringLiteral("-p"),
                                    QStringLiteral("-e"), QCoreApplication::applicationFilePath()}
                            + ownOffsets);
        if (addr2line.waitForFinished(30000)) {
            const QStringList found =
                QString::fromLocal8Bit(addr2line.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (qsizetype i = 0; i < std::min(found.size(), ownLines.size()); ++i)
                lines[ownLines.at(i)] = found.at(i);
        }
    }
    return lines;
}

} // namespace

MainThreadGaps::MainThreadGaps() : m_mainThread(pthread_self())
{
    m_clock.start();
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    m_timer.start();
    sampleSignal();
    m_watcher = std::thread([this] { watch(); });
}

MainThreadGaps::~MainThreadGaps()
{
    stopWatching();
}

void MainThreadGaps::stopWatching()
{
    {
        const std::lock_guard<std::mutex> guard(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_watcher.joinable())
        m_watcher.join();
}

qint64 MainThreadGaps::longestMs()
{
    tick();
    return m_longest;
}

QString MainThreadGaps::longestWhere()
{
    tick();
    m_ended = true;
    m_timer.stop();
    stopWatching();
    std::vector<Sample> samples;
    {
        const std::lock_guard<std::mutex> guard(m_mutex);
        samples = m_longestWhere;
    }
    QString text;
    for (const Sample &sample : samples) {
        text += QStringLiteral("the main thread %1 ms into its longest gap (%2 ms):\n")
                    .arg(sample.atMs - sample.gapStartMs)
                    .arg(m_longest);
        for (const QString &frame : symbolised(sample.frames))
            text += QStringLiteral("  ") + frame + QLatin1Char('\n');
    }
    return text;
}

void MainThreadGaps::tick()
{
    if (m_ended)
        return;
    const qint64 now = m_clock.elapsed();
    const qint64 last = m_last.exchange(now);
    const std::lock_guard<std::mutex> guard(m_mutex);
    if (now - last > m_longest) {
        m_longest = now - last;
        // The samples of the gap that has just ended (none when it was short).
        m_longestWhere.clear();
        for (Sample &sample : m_current) {
            if (sample.gapStartMs == last)
                m_longestWhere.push_back(std::move(sample));
        }
    }
    m_current.clear();
}

void MainThreadGaps::watch()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stopping; })) {
        const qint64 gapStart = m_last.load();
        const qint64 now = m_clock.elapsed();
        if (now - gapStart < kSampleAfterMs || m_current.size() >= std::size_t(kSamplesPerGap))
            continue;
        if (!m_current.empty() && now - m_current.back().atMs < kSampleEveryMs)
            continue;
        lock.unlock();
        std::vector<void *> frames = stackOf(m_mainThread);
        lock.lock();
        // Kept only if the gap still lasts: a tick in between has ended it.
        if (m_last.load() == gapStart && !frames.empty())
            m_current.push_back(Sample{gapStart, now, std::move(frames)});
    }
}

} // namespace testsupport
