// Stroke latency on loopback: a teacher's and a student's signalling layer on a local broker; the
// teacher sends 1,000 strokes of 200 points, one after another, and each is timed from the send
// call until the student's dispatcher hands it to its receiver. In the same run the same texts go
// through a bare libmosquitto publish-to-receive on the same broker. Prints the medians and 99th
// percentiles of both and their ratio.
#include "modules/learn/im/LearnIMEncoding.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/util/LearnGlobalInfo.h"
#include "modules/learn/vendor/LearnVendorKit.h"
#include "support/FakeRtcEngine.h"
#include "support/MosquittoBroker.h"
#include "support/TestSupport.h"

#include <benchmark/benchmark.h>
#include <mosquitto.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStrokes = 1000;
constexpr int kPoints = 200;
const QString kAppId = QStringLiteral("0123456789abcdef0123456789abcdef");

struct Figures
{
    double median = 0;
    double p99 = 0;
};

Figures figuresOf(std::vector<double> micros)
{
    if (micros.empty())
        return {};
    std::sort(micros.begin(), micros.end());
    const size_t p99 = std::max<size_t>(1, static_cast<size_t>(std::ceil(0.99 * double(micros.size())))) - 1;
    return {micros[micros.size() / 2], micros[p99]};
}

// The teacher's kit, keeping a copy of every channel text it is asked to send.
class RecordingAPI : public AgoraAPI
{
public:
    using AgoraAPI::AgoraAPI;
    QStringList texts;
    void messageChannelSend(const QString &channelID, const QString &msg, const QString &msgID) override
    {
        texts.append(msg);
        AgoraAPI::messageChannelSend(channelID, msg, msgID);
    }
};

// The student's board: notes when each stroke (numbered by its colour) arrives.
class Board : public QObject, public LearnInterestInteractDelegate
{
public:
    std::vector<Clock::time_point> arrived = std::vector<Clock::time_point>(kStrokes);
    int count = 0;
    int64_t last = -1;
    void onHighlighterMessageWithUserId(const QString &, int64_t, int64_t color, const QList<uint64_t> &pts) override
    {
        if (color >= 0 && color < kStrokes && pts.size() == kPoints) {
            arrived[size_t(color)] = Clock::now();
            last = color;
            ++count;
        }
    }
};

struct Participant
{
    FakeRtcEngine engine;
    std::unique_ptr<AgoraAPI> api;
    LearnUser user;
    LearnGlobalInfo info;
    std::unique_ptr<LearnVendorKit> gateway;
    std::unique_ptr<LearnIMUtil> im;

    Participant(std::unique_ptr<AgoraAPI> kit, const QString &url, const QString &account, const QString &token)
        : api(std::move(kit))
    {
        api->setBrokerUrl(url);
        gateway = std::make_unique<LearnVendorKit>(&engine, api.get());
        im = std::make_unique<LearnIMUtil>(gateway.get(), &user, &info);
        user.setClassroomIdentity(QStringLiteral("bench"), account, account, token);
    }
};

struct Setup
{
    std::unique_ptr<testsupport::MosquittoBroker> broker;
    std::unique_ptr<Participant> teacher;
    std::unique_ptr<Participant> student;
    Board board;
    RecordingAPI *teacherApi = nullptr;
    Figures layer;
    Figures sendCall;
    Figures bare;
};

Setup &setup()
{
    static Setup s;
    return s;
}

QList<uint64_t> strokePoints(int index)
{
    QList<uint64_t> points;
    points.reserve(kPoints);
    for (int i = 0; i < kPoints; ++i)
        points.append(LearnIMEncoding::packPoint(double((i * 37 + index) % 1000) / 1000.0, double(i) / kPoints));
    return points;
}

void BM_SignallingStroke(benchmark::State &state)
{
    Setup &s = setup();
    std::vector<double> micros;
    std::vector<double> sendCall;
    for (auto _ : state) {
        micros.clear();
        s.board.count = 0;
        s.teacherApi->texts.clear();
        for (int i = 0; i < kStrokes; ++i) {
            const QList<uint64_t> points = strokePoints(i);
            const Clock::time_point sent = Clock::now();
            s.teacher->im->sendHighlighterMessage(1, i, points);
            sendCall.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
            const QDeadlineTimer deadline(10000);
            while (s.board.last != i && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            if (s.board.last != i) {
                state.SkipWithError("a stroke did not arrive");
                return;
            }
            micros.push_back(std::chrono::duration<double, std::micro>(s.board.arrived[size_t(i)] - sent).count());
        }
    }
    s.layer = figuresOf(micros);
    s.sendCall = figuresOf(sendCall);
    state.counters["median_us"] = s.layer.median;
    state.counters["p99_us"] = s.layer.p99;
}

// ---- bare MQTT ----

struct Bare
{
    std::mutex mutex;
    std::condition_variable arrived;
    int received = -1;
    Clock::time_point at;
    bool subscribed = false;
};

void BM_BareMqttPublishReceive(benchmark::State &state)
{
    Setup &s = setup();
    const QStringList texts = s.teacherApi->texts;
    if (texts.size() != kStrokes) {
        state.SkipWithError("the signalling run did not record its texts");
        return;
    }
    Bare bare;
    const QByteArray host = s.broker->host().toUtf8();
    mosquitto *sub = mosquitto_new("bench-bare-sub", true, &bare);
    mosquitto *pub = mosquitto_new("bench-bare-pub", true, &bare);
    for (mosquitto *m : {sub, pub}) {
        mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
        mosquitto_username_pw_set(m, "20002", "sig-20002-sample");
    }
    mosquitto_message_callback_set(sub, [](mosquitto *, void *obj, const mosquitto_message *message) {
        auto *b = static_cast<Bare *>(obj);
        const auto now = Clock::now();
        // The index rides in front of the text, as the colour does in the layer's run.
        int index = -1;
        std::sscanf(static_cast<const char *>(message->payload), "%d", &index);
        std::lock_guard lock(b->mutex);
        b->received = index;
        b->at = now;
        b->arrived.notify_all();
    });
    mosquitto_subscribe_callback_set(sub, [](mosquitto *, void *obj, int, int, const int *) {
        auto *b = static_cast<Bare *>(obj);
        std::lock_guard lock(b->mutex);
        b->subscribed = true;
        b->arrived.notify_all();
    });
    bool ok = mosquitto_connect(sub, host.constData(), s.broker->port(), 30) == MOSQ_ERR_SUCCESS
              && mosquitto_connect(pub, host.constData(), s.broker->port(), 30) == MOSQ_ERR_SUCCESS
              && mosquitto_loop_start(sub) == MOSQ_ERR_SUCCESS && mosquitto_loop_start(pub) == MOSQ_ERR_SUCCESS
              && mosquitto_subscribe(sub, nullptr, "chan/bare/from/+", 1) == MOSQ_ERR_SUCCESS;
    if (ok) {
        std::unique_lock lock(bare.mutex);
        ok = bare.arrived.wait_for(lock, std::chrono::seconds(10), [&] { return bare.subscribed; });
    }
    std::vector<QByteArray> payloads;
    for (int i = 0; i < kStrokes; ++i)
        payloads.push_back(QByteArray::number(i) + ' ' + texts[i].toUtf8());
    std::vector<double> micros;
    for (auto _ : state) {
        micros.clear();
        for (int i = 0; ok && i < kStrokes; ++i) {
            const Clock::time_point sent = Clock::now();
            mosquitto_publish(pub, nullptr, "chan/bare/from/20002", int(payloads[size_t(i)].size()),
                              payloads[size_t(i)].constData(), 1, false);
            std::unique_lock lock(bare.mutex);
            if (!bare.arrived.wait_for(lock, std::chrono::seconds(10), [&] { return bare.received == i; })) {
                ok = false;
                break;
            }
            micros.push_back(std::chrono::duration<double, std::micro>(bare.at - sent).count());
        }
    }
    for (mosquitto *m : {sub, pub}) {
        mosquitto_disconnect(m);
        mosquitto_loop_stop(m, false);
        mosquitto_destroy(m);
    }
    if (!ok) {
        state.SkipWithError("the bare MQTT run failed");
        return;
    }
    s.bare = figuresOf(micros);
    state.counters["median_us"] = s.bare.median;
    state.counters["p99_us"] = s.bare.p99;
}

// The layer's own share of a stroke's way: parsing one received text and handing it to the board,
// without the network.
void BM_ParseAndDispatchStroke(benchmark::State &state)
{
    Setup &s = setup();
    if (s.teacherApi->texts.isEmpty()) {
        state.SkipWithError("the signalling run did not record its texts");
        return;
    }
    const QVariant text(s.teacherApi->texts.first());
    const QString teacher = QStringLiteral("10001");
    for (auto _ : state)
        s.student->im->receiveMessage(teacher, text);
}

BENCHMARK(BM_SignallingStroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_BareMqttPublishReceive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ParseAndDispatchStroke)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    mosquitto_lib_init();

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
    auto teacherApi = std::make_unique<RecordingAPI>(kAppId);
    s.teacherApi = teacherApi.get();
    s.teacher = std::make_unique<Participant>(std::move(teacherApi), s.broker->url(), "10001", "sig-10001-sample");
    s.student =
        std::make_unique<Participant>(std::make_unique<AgoraAPI>(kAppId), s.broker->url(), "20001", "sig-20001-sample");
    s.teacher->im->login();
    s.student->im->login(nullptr, nullptr, nullptr, &s.board);
    const bool joined = testsupport::waitUntil(
        [&] {
            return s.teacher->gateway->channelID && s.student->gateway->channelID
                   && s.student->im->isChannelMember("10001");
        },
        20000);
    if (!joined) {
        std::fprintf(stderr, "the teacher and the student did not meet in the class channel\n");
        return 1;
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::fflush(stdout);
    if (s.layer.median > 0 && s.bare.median > 0) {
        std::printf("\n%d strokes of %d points, send to the student's receiver:\n", kStrokes, kPoints);
        std::printf("  signalling layer : median %8.1f us, p99 %8.1f us\n", s.layer.median, s.layer.p99);
        std::printf("    of which the send call: median %8.1f us, p99 %8.1f us\n", s.sendCall.median, s.sendCall.p99);
        std::printf("  bare MQTT        : median %8.1f us, p99 %8.1f us\n", s.bare.median, s.bare.p99);
        std::printf("  ratio (layer/bare): median %.2f, p99 %.2f\n", s.layer.median / s.bare.median,
                    s.layer.p99 / s.bare.p99);
    }
    s.student.reset();
    s.teacher.reset();
    s.broker.reset();
    mosquitto_lib_cleanup();
    return 0;
}
