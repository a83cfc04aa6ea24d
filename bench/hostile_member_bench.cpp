// A hostile member of the class on a local broker: 1,000 rewards, twenty chat texts and twenty
// unparsable stroke details of a megabyte each, and 1,000 repeats of one message, all published at
// once; a well-behaved member's chat is sent right after. Timed from that chat's send until the
// teacher's signalling layer hands it to the chat receiver, against the same chat on a quiet class
// (the ordinary figure) in the same run; the teacher's resident memory before and after the flood
// and the main thread's CPU time until the chat arrived are printed too. The teacher's main thread
// is busy publishing while the flood arrives, so all of it waits for the main thread at once.
// Both other members are other processes (mosquitto_pub), as they would be: what the hostile one
// holds to send, and the student's own copy of the flood, are not counted in the teacher's memory
// or CPU time. The student's mosquitto_pub stays connected and sends one chat per line written
// to it; both announce their sessions and presence in the class as a member's kit does.
#include "BenchFigures.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnIMWire.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/util/LearnGlobalInfo.h"
#include "modules/learn/vendor/LearnVendorKit.h"
#include "support/FakeClass.h"
#include "support/MosquittoBroker.h"
#include "support/OpenClass.h"
#include "support/TestSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using benchfigures::threadCpuMs;


using Clock = std::chrono::steady_clock;
namespace wire = LearnIMWire;
const QString kAppId = QStringLiteral("0123456789abcdef0123456789abcdef");

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return double(fields.value(1).toLongLong()) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The teacher's chat and reward receiver: keeps only what the measurement needs.
class Chat : public QObject, public LearnMessageDelegate
{
public:
    QString lastFromStudent;
    Clock::time_point at;
    int rewards = 0;
    void onPlainMessageReceiveWithUserId(const QString &userId, const QString &msg) override
    {
        if (userId == QLatin1String("20002")) {
            lastFromStudent = msg;
            at = Clock::now();
        }
    }
    void onEncourageMessageWithUserId(const QString &, const QString &) override { ++rewards; }
};

struct Member : testsupport::BrokerClass
{
    Member(const QString &url, const QString &account) : BrokerClass(url, std::make_unique<AgoraAPI>(kAppId))
    {
        user().setClassroomIdentity("c1", account, "nick-" + account, "sig-" + account + "-sample");
    }
};

struct Setup
{
    std::unique_ptr<testsupport::MosquittoBroker> broker;
    std::unique_ptr<Member> teacher;
    std::unique_ptr<QProcess> student;
    int port = 0;
    Chat chat;
    double quietMs = 0;
    double floodMs = 0;
    double floodCpuMs = 0;
    double rssBefore = 0;
    double rssAfter = 0;
};

Setup &setup()
{
    static Setup s;
    return s;
}

QStringList memberArgs(int port, const QString &account)
{
    return {"-h", "127.0.0.1", "-p",    QString::number(port), "-u", account, "-P", "sig-" + account + "-sample", "-q",
            "1",  "-V",        "mqttv5"};
}

// The student's chat, timed to the teacher's receiver; negative when it does not arrive.
// `cpuMs` takes the main thread's CPU time until then.
double chatLatencyMs(Setup &s, const QString &text, double *cpuMs = nullptr)
{
    const QByteArray line = QJsonDocument(wire::Envelope{"20002", 1, wire::ChatText::kType,
                                                         wire::ChatText{"c1", "nick-20002", text}.toData()}
                                              .toJson())
                                .toJson(QJsonDocument::Compact)
                            + '\n';
    const double cpuStart = threadCpuMs();
    const Clock::time_point sent = Clock::now();
    s.student->write(line);
    s.student->waitForBytesWritten(10000);
    const QDeadlineTimer deadline(60000);
    QTimer wake;
    wake.start(20);
    while (s.chat.lastFromStudent != text && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (s.chat.lastFromStudent != text)
        return -1;
    if (cpuMs)
        *cpuMs = threadCpuMs() - cpuStart;
    return std::chrono::duration<double, std::milli>(s.chat.at - sent).count();
}

// mosquitto_pub as the hostile member (account 20001): `extra` and then either one message read
// from `file` or one message per line of `lines`.
bool hostilePublish(int port, const QStringList &extra, const QByteArray &lines = {},
                    const QString &account = QStringLiteral("20001"))
{
    QProcess pub;
    QStringList args = memberArgs(port, account);
    args += extra;
    if (!lines.isEmpty())
        args << "-l";
    pub.start(QStringLiteral("mosquitto_pub"), args);
    if (!pub.waitForStarted(10000))
        return false;
    pub.write(lines);
    pub.closeWriteChannel();
    return pub.waitForFinished(120000) && pub.exitCode() == 0;
}

bool publishFlood(int port)
{
    const QStringList channel = {"-t", "chan/c1/from/20001"};
    int64_t sequence = 1;
    auto envelope = [&](int type, const QByteArray &data) {
        return "{\"type\":" + QByteArray::number(type) + ",\"sequence\":" + QByteArray::number(sequence++)
               + ",\"data\":" + data + "}";
    };
    QByteArray rewards;
    for (int i = 0; i < 1000; ++i)
        rewards += envelope(403, R"({"classid":"c1","type":1,"uid":"20002"})") + '\n';
    if (!hostilePublish(port, channel, rewards))
        return false;
    QTemporaryDir dir;
    const QByteArray megabyte(1000000, 'w');
    for (int i = 0; i < 20; ++i) {
        for (const QByteArray &body :
             {envelope(1, "{\"content\":\"" + megabyte + "\"}"),
              envelope(300, "{\"classid\":\"c1\",\"objecttype\":1,\"objectdetail\":\"" + megabyte + "\"}")}) {
            QFile file(dir.filePath("body"));
            if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
                return false;
            file.close();
            if (!hostilePublish(port, channel + QStringList{"-f", file.fileName()}))
                return false;
        }
    }
    const QByteArray repeated = envelope(1, R"({"content":"again"})") + '\n';
    return hostilePublish(port, channel, repeated.repeated(1000));
}

void BM_ChatRightAfterAFlood(benchmark::State &state)
{
    Setup &s = setup();
    for (auto _ : state) {
        std::vector<double> quiet;
        for (int i = 0; i < 20; ++i) {
            const double ms = chatLatencyMs(s, QStringLiteral("quiet %1").arg(i));
            if (ms < 0) {
                state.SkipWithError("a chat on the quiet class did not arrive");
                return;
            }
            quiet.push_back(ms);
        }
        std::sort(quiet.begin(), quiet.end());
        s.quietMs = quiet[quiet.size() / 2];
        s.rssBefore = residentMegabytes();
        if (!publishFlood(s.port)) {
            state.SkipWithError("mosquitto_pub could not publish the flood");
            return;
        }
        s.floodMs = chatLatencyMs(s, QStringLiteral("typed right after"), &s.floodCpuMs);
        if (s.floodMs < 0) {
            state.SkipWithError("the chat after the flood did not arrive");
            return;
        }
        // Everything of the flood handled: a last chat behind it.
        if (chatLatencyMs(s, QStringLiteral("after everything")) < 0) {
            state.SkipWithError("the last chat did not arrive");
            return;
        }
        s.rssAfter = residentMegabytes();
    }
    state.counters["quiet_ms"] = s.quietMs;
    state.counters["after_flood_ms"] = s.floodMs;
    state.counters["after_flood_main_cpu_ms"] = s.floodCpuMs;
    state.counters["rss_growth_mb"] = s.rssAfter - s.rssBefore;
}

BENCHMARK(BM_ChatRightAfterAFlood)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QString why;
    if (!testsupport::MosquittoBroker::available(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    Setup &s = setup();
    s.broker = std::make_unique<testsupport::MosquittoBroker>();
    if (!s.broker->start(&why)) {
        std::fprintf(stderr, "cannot start the broker: %s\n", qPrintable(why));
        return 1;
    }
    s.teacher = std::make_unique<Member>(s.broker->url(), "10001");
    s.teacher->im->login(nullptr, &s.chat);
    s.port = s.broker->port();
    // Both members announce a session and their presence in the class, as a member's kit does.
    bool announced = true;
    for (const QString account : {"20001", "20002"})
        announced =
            announced
            && hostilePublish(s.port, {"-r", "-t", "live/" + account, "-m", account + "-session"}, {}, account)
            && hostilePublish(s.port, {"-r", "-t", "pres/c1/" + account, "-m", account + "-session"}, {}, account);
    s.student = std::make_unique<QProcess>();
    s.student->start(QStringLiteral("mosquitto_pub"),
                     memberArgs(s.port, "20002") + QStringList{"-t", "chan/c1/from/20002", "-l"});
    const bool met = announced && s.student->waitForStarted(10000)
                     && testsupport::waitUntil(
                         [&] {
                             return s.teacher->gateway->channelID() && s.teacher->im->isChannelMember("20002")
                                    && s.teacher->im->isChannelMember("20001");
                         },
                         20000);
    if (!met) {
        std::fprintf(stderr, "the members did not meet in the class channel\n");
        return 1;
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::fflush(stdout);
    std::printf("\nchat from the student's send to the teacher's chat receiver:\n");
    std::printf("  quiet class (median of 20)       : %8.1f ms\n", s.quietMs);
    std::printf("  right after the hostile flood     : %8.1f ms\n", s.floodMs);
    std::printf("  main thread's CPU time until then : %8.1f ms\n", s.floodCpuMs);
    std::printf("  ratio (after flood / quiet)       : %8.1f\n", s.quietMs > 0 ? s.floodMs / s.quietMs : 0.0);
    std::printf("  resident memory before / after    : %.1f MB / %.1f MB (growth %.1f MB)\n", s.rssBefore, s.rssAfter,
                s.rssAfter - s.rssBefore);
    std::printf("  reward messages handed on        : %d of 1000 (the video column counts 5 a second of them)\n",
                s.chat.rewards);
    s.student->closeWriteChannel();
    s.student->waitForFinished(10000);
    s.student.reset();
    s.teacher.reset();
    s.broker.reset();
    return 0;
}
