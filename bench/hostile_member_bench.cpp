// A hostile member of the class on a local broker: 1,000 rewards, twenty chat texts and twenty
// unparsable stroke details of a megabyte each, and 1,000 repeats of one message, all published at
// once; a well-behaved member's chat is sent right after. Timed from that chat's send call until
// the teacher's signalling layer hands it to the chat receiver, against the same chat on a quiet
// class (the ordinary figure) in the same run; the teacher's resident memory before and after the
// flood is printed too.
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/util/LearnGlobalInfo.h"
#include "modules/learn/vendor/LearnVendorKit.h"
#include "platform/signalling/MqttConnection.h"
#include "support/FakeRtcEngine.h"
#include "support/MosquittoBroker.h"
#include "support/TestSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <atomic>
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
    LearnUser user;
    LearnGlobalInfo info;
    std::unique_ptr<LearnVendorKit> gateway;
    std::unique_ptr<LearnIMUtil> im;

    Member(const QString &url, const QString &account)
    {
        api->setBrokerUrl(url);
        gateway = std::make_unique<LearnVendorKit>(&engine, api.get());
        im = std::make_unique<LearnIMUtil>(gateway.get(), &user, &info);
        user.setClassroomIdentity("c1", account, "nick-" + account, "sig-" + account + "-sample");
    }
};

struct Setup
{
    std::unique_ptr<testsupport::MosquittoBroker> broker;
    std::unique_ptr<Member> teacher;
    std::unique_ptr<Member> student;
    std::unique_ptr<MqttConnection> hostile;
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

void publishFlood(MqttConnection &hostile)
{
    const QString topic = QStringLiteral("chan/c1/from/20001");
    int64_t sequence = 1;
    auto send = [&](const QByteArray &body) { hostile.publish(topic, body, 1, false); };
    auto envelope = [&](int type, const QByteArray &data) {
        return "{\"type\":" + QByteArray::number(type) + ",\"sequence\":" + QByteArray::number(sequence++)
               + ",\"data\":" + data + "}";
    };
    for (int i = 0; i < 1000; ++i)
        send(envelope(403, R"({"classid":"c1","type":1,"uid":"20002"})"));
    const QByteArray megabyte(1000000, 'w');
    for (int i = 0; i < 20; ++i) {
        send(envelope(1, "{\"content\":\"" + megabyte + "\"}"));
        send(envelope(300, "{\"classid\":\"c1\",\"objecttype\":1,\"objectdetail\":\"" + megabyte + "\"}"));
    }
    const QByteArray repeated = envelope(1, R"({"content":"again"})");
    for (int i = 0; i < 1000; ++i)
        send(repeated);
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
        publishFlood(*s.hostile);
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
    std::atomic<int> connack{-1};
    s.hostile = std::make_unique<MqttConnection>();
    s.hostile->onConnected = [&](int rc) { connack = rc; };
    MqttConnection::Options o;
    o.host = s.broker->host();
    o.port = s.broker->port();
    o.clientId = "hostile";
    o.username = "20001";
    o.password = "sig-20001-sample";
    const bool met = s.hostile->open(o, &why) && testsupport::waitUntil(
                                                     [&] {
                                                         return connack == 0 && s.teacher->gateway->channelID
                                                                && s.student->gateway->channelID
                                                                && s.teacher->im->isChannelMember("20002");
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
    s.hostile->close();
    s.student.reset();
    s.teacher.reset();
    s.broker.reset();
    return 0;
}
