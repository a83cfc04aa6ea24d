// A hostile member of the class on a local broker: 1,000 rewards, twenty chat texts and twenty
// unparsable stroke details of a megabyte each, and 1,000 repeats of one message, all published at
// once; a well-behaved member's chat is sent right after. Timed from that chat's send call until
// the teacher's signalling layer hands it to the chat receiver, against the same chat on a quiet
// class (the ordinary figure) in the same run; the teacher's resident memory before and after the
// flood is printed too. The hostile member is another process (mosquitto_pub), so that what it
// holds to send is not counted in the teacher's memory.
#include "support/OpenClass.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/util/LearnGlobalInfo.h"
#include "modules/learn/vendor/LearnVendorKit.h"
#include "support/FakeRtcEngine.h"
#include "support/MosquittoBroker.h"
#include "support/TestSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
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

struct Member
{
    FakeRtcEngine engine;
    std::unique_ptr<AgoraAPI> api = std::make_unique<AgoraAPI>(kAppId);
    std::unique_ptr<ClassroomSession> session;
    LearnUser &user() { return session->user(); }
    LearnGlobalInfo info;
    std::unique_ptr<LearnVendorKit> gateway;
    std::unique_ptr<LearnIMUtil> im;

    Member(const QString &url, const QString &account)
    {
        api->setBrokerUrl(url);
        gateway = std::make_unique<LearnVendorKit>(&engine, api.get());
        im = std::make_unique<LearnIMUtil>(gateway.get(), &info);
        session = testsupport::openClass(*im);
        user().setClassroomIdentity("c1", account, "nick-" + account, "sig-" + account + "-sample");
    }
};

struct Setup
{
    std::unique_ptr<testsupport::MosquittoBroker> broker;
    std::unique_ptr<Member> teacher;
    std::unique_ptr<Member> student;
    int port = 0;
    Chat chat;
    double quietMs = 0;
    double floodMs = 0;
    double rssBefore = 0;
    double rssAfter = 0;
};

Setup &setup()
{
    static Setup s;
    return s;
}

// The student's chat, timed to the teacher's receiver; negative when it does not arrive.
double chatLatencyMs(Setup &s, const QString &text)
{
    const Clock::time_point sent = Clock::now();
    s.student->im->sendPlainMessage(text);
    const QDeadlineTimer deadline(60000);
    QTimer wake;
    wake.start(20);
    while (s.chat.lastFromStudent != text && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (s.chat.lastFromStudent != text)
        return -1;
    return std::chrono::duration<double, std::milli>(s.chat.at - sent).count();
}

// mosquitto_pub as the hostile member (account 20001): `extra` and then either one message read
// from `file` or one message per line of `lines`.
bool hostilePublish(int port, const QStringList &extra, const QByteArray &lines = {})
{
    QProcess pub;
    QStringList args = {"-h", "127.0.0.1", "-p", QString::number(port), "-u", "20001", "-P", "sig-20001-sample",
                        "-q", "1", "-V", "mqttv5"};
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
        s.floodMs = chatLatencyMs(s, QStringLiteral("typed right after"));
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
    s.student = std::make_unique<Member>(s.broker->url(), "20002");
    s.teacher->im->login(nullptr, &s.chat);
    s.student->im->login();
    s.port = s.broker->port();
    // The hostile member announces a session and its presence in the class, as a member's kit does.
    const bool announced = hostilePublish(s.port, {"-r", "-t", "live/20001", "-m", "hostile-session"})
                           && hostilePublish(s.port, {"-r", "-t", "pres/c1/20001", "-m", "hostile-session"});
    const bool met = announced && testsupport::waitUntil(
                                      [&] {
                                          return s.teacher->gateway->channelID && s.student->gateway->channelID
                                                 && s.teacher->im->isChannelMember("20002")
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
    std::printf("\nchat from send to the teacher's chat receiver:\n");
    std::printf("  quiet class (median of 20)       : %8.1f ms\n", s.quietMs);
    std::printf("  right after the hostile flood     : %8.1f ms\n", s.floodMs);
    std::printf("  ratio (after flood / quiet)       : %8.1f\n", s.quietMs > 0 ? s.floodMs / s.quietMs : 0.0);
    std::printf("  resident memory before / after    : %.1f MB / %.1f MB (growth %.1f MB)\n", s.rssBefore,
                s.rssAfter, s.rssAfter - s.rssBefore);
    std::printf("  reward messages handed on        : %d of 1000 (the video column counts 5 a second of them)\n", s.chat.rewards);
    s.student.reset();
    s.teacher.reset();
    s.broker.reset();
    return 0;
}
