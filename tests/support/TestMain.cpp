// Test entry point: a QApplication on the offscreen platform, with every standard location in
// test mode so no test touches the real user's settings, logs or documents.
#include "general/utils/ProcessTeardown.h"
#include "general/utils/logger/PipelineMessageObserver.h"
#include "support/LibraryMessages.h"
#include "support/StuckTestReport.h"
#if defined(PEMVO_TEST_MEDIA)
#include "platform/media/GstSoundDeviceProviders.h"
#include "platform/rtc/AgoraRtcGst.h"
#endif

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>

#include <sys/prctl.h>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
#include <dlfcn.h>

#include <cstdarg>

// QProcess starts its children with clone(CLONE_VM | CLONE_VFORK). ThreadSanitizer's own handling of
// that call runs its after-fork step in the child, which shares the parent's memory and so its
// thread state: every start leaves the starting thread's interceptors switched off, after which
// none of its locks is seen and each hand-over from it is reported. The tests' children go through
// the C library's clone directly instead; the child only sets up its descriptors and calls exec.
extern "C" int clone(int (*fn)(void *), void *stack, int flags, void *arg, ...)
{
    va_list rest;
    va_start(rest, arg);
    void *parentTid = va_arg(rest, void *);
    void *tls = va_arg(rest, void *);
    void *childTid = va_arg(rest, void *);
    va_end(rest);
    using Clone = int (*)(int (*)(void *), void *, int, void *, ...);
    static const Clone libcClone = [] {
        void *libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
        return libc ? reinterpret_cast<Clone>(dlsym(libc, "clone")) : nullptr;
    }();
    if (!libcClone) {
        errno = ENOSYS;
        return -1;
    }
    return libcClone(fn, stack, flags, arg, parentTid, tls, childTid);
}
#endif

namespace {

// Without a sound server each sound output is refused by the server that is not there, as the
// tests of such a process mean it to be: a few in each test (its speakers, the courseware's and
// the device test's), and at the process's end.
class RefusedSoundOutputs : public ::testing::EmptyTestEventListener
{
public:
    explicit RefusedSoundOutputs(std::optional<testsupport::ExpectedPipelineMessage> &refused) : m_refused(refused)
    {
        declare(kPerTest);
    }

private:
    static constexpr int kPerTest = 16;
    static constexpr int kAtTheEnd = 4;

    void declare(int atMost)
    {
        m_refused.reset();
        m_refused.emplace(QStringLiteral(".* error from out: Failed to connect: Connection refused"),
                          QStringLiteral("this process runs without a sound server"), atMost);
    }
    void OnTestStart(const ::testing::TestInfo &) override { declare(kPerTest); }
    void OnTestProgramEnd(const ::testing::UnitTest &) override { declare(kAtTheEnd); }

    std::optional<testsupport::ExpectedPipelineMessage> &m_refused;
};

// `refused` lives until the last of the process's objects is gone.
int runTests(int argc, char **argv, std::optional<testsupport::ExpectedPipelineMessage> &refused)
{
    // A home of its own for every test process: settings, logs and documents start empty and
    // parallel test processes never share them.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/pemvo-test-home-XXXXXX"));
    // GStreamer keeps its plugin registry under the home; in a new home every process would scan
    // all plugins again, each scan loading every plugin while the other tests run. The registry is
    // a cache of what is installed, so the test processes share one.
    if (qEnvironmentVariableIsEmpty("GST_REGISTRY"))
        qputenv("GST_REGISTRY", QFile::encodeName(QDir::tempPath()
                                                  + QStringLiteral("/pemvo-test-gst-registry-%1.bin").arg(::getuid())));
    if (home.isValid()) {
        qputenv("HOME", QFile::encodeName(home.path()));
        for (const char *variable :
             {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_DESKTOP_DIR"})
            qunsetenv(variable);
    }
    // The compiled-in broker is the service's own; tests talk to loopback brokers only.
    if (qEnvironmentVariableIsEmpty("PEMVO_BROKER_URL"))
        qputenv("PEMVO_BROKER_URL", "mqtt://127.0.0.1:1883");
    // Media engines of tests connect to each other on this machine only.
    qputenv("PEMVO_ICE_LOOPBACK_ONLY", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#if defined(PEMVO_TEST_MEDIA)
    // A program run where no sound server answers runs as one started without: its tests know it.
    // Asked once the home is the test's: GLib keeps the first it sees.
    if (!testsupport::withoutSoundServer() && !AgoraRtcGst::soundServerAnswers())
        testsupport::noSoundServerFound();
#endif
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setOrganizationName("PemVoTests");
    QApplication::setApplicationName("PemVoTeacherTests");
    QApplication app(argc, argv);
    // Teardown, in this order: each test's own objects (gone when RUN_ALL_TESTS returns); the
    // process-wide objects by the stages of ProcessTeardown.h (device-test facade with stopTest,
    // classroom facades, gateway, media engine, signalling kits, services), the logger last of
    // them, flushed and its thread joined; then the application object; then the home folder.
    ProcessTeardown::Scope teardown;
#if defined(PEMVO_TEST_MEDIA)
    // As the application's module does, before any test starts QtMultimedia.
    GstSoundDeviceProviders::rankDown();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::installStuckTestReport();
    if (testsupport::withoutSoundServer())
        ::testing::UnitTest::GetInstance()->listeners().Append(new RefusedSoundOutputs(refused));
    return RUN_ALL_TESTS();
}

} // namespace

int main(int argc, char **argv)
{
    // A session, and so a scheduling group, of its own, as a desktop gives each application: the
    // kernel shares the processors between groups first, and in the one of the suite that started
    // it, a test that times its window or its sound timed its neighbours' work too. What it leaves
    // behind is still found by the scripts (scripts/process-group.sh); it ends with whoever ran it.
    if (::getsid(0) != ::getpid() && ::setsid() >= 0)
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    testsupport::takeAwaySoundServerIfAsked();
    testsupport::installLibraryMessageCount();
    PipelineMessageObserver::install([](const PipelineMessageObserver::Message &message) {
        testsupport::countPipelineMessage(message.pipeline, message.error, message.element, message.text);
    });
    int status = 0;
    {
        std::optional<testsupport::ExpectedPipelineMessage> refused;
        status = runTests(argc, argv, refused);
    }
    const QStringList messages = testsupport::libraryMessages();
    if (!messages.isEmpty()) {
        std::fprintf(stderr, "[ LIBRARY  ] %d warning(s) or critical(s) of GLib's or GStreamer's, a failure:\n%s\n",
                     int(messages.size()), qPrintable(messages.join(QLatin1Char('\n'))));
        status = status ? status : 1;
    }
    const QStringList posted = testsupport::pipelineMessages();
    if (!posted.isEmpty()) {
        std::fprintf(stderr, "[ PIPELINE ] %d unexpected bus warning(s) or error(s) of our pipelines, a failure:\n%s\n",
                     int(posted.size()), qPrintable(posted.join(QLatin1Char('\n'))));
        status = status ? status : 1;
    }
    // Everything of ours is released above. What is left are the libraries' exit-time destructors,
    // among them Qt Multimedia's PulseAudio engine, which can abort inside PulseAudio's main loop
    // while its thread still runs; a passed run must not turn into a crash there.
    std::fflush(nullptr);
    ::_exit(status);
}
