// Stroke latency on loopback: a teacher's and a student's signalling layer on a local broker; the
// teacher sends strokes of 200 points, one after another, and each is timed from the send call
// until the student's dispatcher hands it to its receiver, on a main thread that sleeps in its
// event loop between strokes as the application's does. The same texts also go through a bare
// libmosquitto publish-to-receive on the same broker. The two runs alternate stroke by stroke
// after an untimed warm-up of each, so that both meet the machine in the same state: run in
// blocks, whichever runs a thousand in a row keeps its threads and caches warm, and on a shared
// machine that alone moves a figure by half. Prints the medians and 99th percentiles of both and
// their ratio.
#include "general/utils/ProcessTeardown.h"
#include "modules/learn/im/LearnIMEncoding.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/util/LearnGlobalInfo.h"
#include "modules/learn/vendor/LearnVendorKit.h"
#include "support/FakeClass.h"
#include "support/MosquittoBroker.h"
#include "support/OpenClass.h"
#include "support/TestSupport.h"

#include <benchmark/benchmark.h>
#include <mosquitto.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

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
constexpr int kWarmup = 200;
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
    std::vector<Clock::time_point> arrived = std::vector<Clock::time_point>(kStrokes + kWarmup);
    int count = 0;
    int64_t last = -1;
    void onHighlighterMessageWithUserId(const QString &, int64_t, int64_t color, const QList<uint64_t> &pts) override
    {
        if (color >= 0 && color < kStrokes + kWarmup && pts.size() == kPoints) {
            arrived[size_t(color)] = Clock::now();
            last = color;
            ++count;
        }
    }
};

struct Participant : testsupport::BrokerClass
{
    Participant(std::unique_ptr<AgoraAPI> kit, const QString &url, const QString &account, const QString &token)
        : BrokerClass(url, std::move(kit))
    {
        user().setClassroomIdentity(QStringLiteral("bench"), account, account, token);
    }
};

// A bare publisher and subscriber on the broker, with libmosquitto's own threads.
class BareMqtt
{
public:
    ~BareMqtt() { close(); }

    void close()
    {
        for (mosquitto **m : {&m_sub, &m_pub}) {
            if (!*m)
                continue;
            mosquitto_disconnect(*m);
            mosquitto_loop_stop(*m, false);
            mosquitto_destroy(*m);
            *m = nullptr;
        }
    }

    bool open(const QString &host, int port)
    {
        const QByteArray name = host.toUtf8();
        m_sub = mosquitto_new("bench-bare-sub", true, this);
        m_pub = mosquitto_new("bench-bare-pub", true, this);
        if (!m_sub || !m_pub)
            return false;
        for (mosquitto *m : {m_sub, m_pub}) {
            mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
            mosquitto_username_pw_set(m, "20002", "sig-20002-sample");
        }
        mosquitto_message_callback_set(m_sub, [](mosquitto *, void *obj, const mosquitto_message *message) {
            auto *self = static_cast<BareMqtt *>(obj);
            const auto now = Clock::now();
            // The index rides in front of the text, as the colour does in the layer's run.
            int index = -1;
            std::sscanf(static_cast<const char *>(message->payload), "%d", &index);
            std::lock_guard lock(self->m_mutex);
            self->m_received = index;
            self->m_at = now;
            self->m_arrived.notify_all();
        });
        mosquitto_subscribe_callback_set(m_sub, [](mosquitto *, void *obj, int, int, const int *) {
            auto *self = static_cast<BareMqtt *>(obj);
            std::lock_guard lock(self->m_mutex);
            self->m_subscribed = true;
            self->m_arrived.notify_all();
        });
        const bool ok = mosquitto_connect(m_sub, name.constData(), port, 30) == MOSQ_ERR_SUCCESS
                        && mosquitto_connect(m_pub, name.constData(), port, 30) == MOSQ_ERR_SUCCESS
                        && mosquitto_loop_start(m_sub) == MOSQ_ERR_SUCCESS
                        && mosquitto_loop_start(m_pub) == MOSQ_ERR_SUCCESS
                        && mosquitto_subscribe(m_sub, nullptr, "chan/bare/from/+", 1) == MOSQ_ERR_SUCCESS;
        std::unique_lock lock(m_mutex);
        return ok && m_arrived.wait_for(lock, std::chrono::seconds(10), [&] { return m_subscribed; });
    }

    // Publishes `text` under `index` and waits for it; the microseconds from the publish call to
    // the subscriber's callback, or a negative number.
    double send(int index, const QString &text)
    {
        const QByteArray payload = QByteArray::number(index) + ' ' + text.toUtf8();
        const Clock::time_point sent = Clock::now();
        mosquitto_publish(m_pub, nullptr, "chan/bare/from/20002", int(payload.size()), payload.constData(), 1, false);
        std::unique_lock lock(m_mutex);
        if (!m_arrived.wait_for(lock, std::chrono::seconds(10), [&] { return m_received == index; }))
            return -1;
        return std::chrono::duration<double, std::micro>(m_at - sent).count();
    }

private:
    mosquitto *m_sub = nullptr;
    mosquitto *m_pub = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    int m_received = -1;
    Clock::time_point m_at;
    bool m_subscribed = false;
};

struct Setup
{
    std::unique_ptr<testsupport::MosquittoBroker> broker;
    std::unique_ptr<Participant> teacher;
    std::unique_ptr<Participant> student;
    BareMqtt bare;
    Board board;
    RecordingAPI *teacherApi = nullptr;
    Figures layer;
    Figures sendCall;
    Figures bareFigures;
};

// Owned by main, so that its widgets and Qt objects go before the process's singletons and the
// application object (never in static storage).
Setup *g_setup = nullptr;

Setup &setup()
{
    return *g_setup;
}

QList<uint64_t> strokePoints(int index)
{
    QList<uint64_t> points;
    points.reserve(kPoints);
    for (int i = 0; i < kPoints; ++i)
        points.append(LearnIMEncoding::packPoint(double((i * 37 + index) % 1000) / 1000.0, double(i) / kPoints));
    return points;
}

// Sends stroke `index` through the teacher's layer and waits for the student's board; false when
// it does not arrive.
bool layerStroke(Setup &s, int index, double *micros, double *sendCall)
{
    const QList<uint64_t> points = strokePoints(index);
    const Clock::time_point sent = Clock::now();
    s.teacher->im->sendHighlighterMessage(1, index, points);
    *sendCall = std::chrono::duration<double, std::micro>(Clock::now() - sent).count();
    const QDeadlineTimer deadline(10000);
    // Sleeps until an event comes; the timer only lets the deadline be seen.
    QTimer wake;
    wake.start(50);
    while (s.board.last != index && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (s.board.last != index)
        return false;
    *micros = std::chrono::duration<double, std::micro>(s.board.arrived[size_t(index)] - sent).count();
    return true;
}

void BM_StrokeLatency(benchmark::State &state)
{
    Setup &s = setup();
    std::vector<double> layer;
    std::vector<double> sendCall;
    std::vector<double> bare;
    double micros = 0;
    double call = 0;
    for (auto _ : state) {
        s.teacherApi->texts.clear();
        // Warm-up strokes are numbered after the timed ones.
        for (int i = 0; i < kWarmup; ++i) {
            if (!layerStroke(s, kStrokes + i, &micros, &call)
                || s.bare.send(kStrokes + i, s.teacherApi->texts.last()) < 0) {
                state.SkipWithError("a warm-up stroke did not arrive");
                return;
            }
        }
        s.teacherApi->texts.clear();
        for (int i = 0; i < kStrokes; ++i) {
            if (!layerStroke(s, i, &micros, &call)) {
                state.SkipWithError("a stroke did not arrive");
                return;
            }
            layer.push_back(micros);
            sendCall.push_back(call);
            const double bareMicros = s.bare.send(i, s.teacherApi->texts[i]);
            if (bareMicros < 0) {
                state.SkipWithError("a bare MQTT message did not arrive");
                return;
            }
            bare.push_back(bareMicros);
        }
    }
    s.layer = figuresOf(layer);
    s.sendCall = figuresOf(sendCall);
    s.bareFigures = figuresOf(bare);
    state.counters["layer_median_us"] = s.layer.median;
    state.counters["layer_p99_us"] = s.layer.p99;
    state.counters["bare_median_us"] = s.bareFigures.median;
    state.counters["bare_p99_us"] = s.bareFigures.p99;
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

BENCHMARK(BM_StrokeLatency)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ParseAndDispatchStroke)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Process-wide objects go before the application object (see ProcessTeardown.h).
    ProcessTeardown::Scope teardown;
    benchmark::Initialize(&argc, argv);
    mosquitto_lib_init();

    QString why;
    if (!testsupport::MosquittoBroker::available(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    Setup s;
    g_setup = &s;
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
            return s.teacher->gateway->channelID() && s.student->gateway->channelID()
                   && s.student->im->isChannelMember("10001");
        },
        20000);
    if (!joined) {
        std::fprintf(stderr, "the teacher and the student did not meet in the class channel\n");
        return 1;
    }
    if (!s.bare.open(s.broker->host(), s.broker->port())) {
        std::fprintf(stderr, "the bare MQTT clients could not subscribe\n");
        return 1;
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::fflush(stdout);
    if (s.layer.median > 0 && s.bareFigures.median > 0) {
        std::printf("\n%d strokes of %d points after %d untimed, each run's strokes alternating with the other's,\n"
                    "send to receiver:\n",
                    kStrokes, kPoints, kWarmup);
        std::printf("  signalling layer : median %8.1f us, p99 %8.1f us\n", s.layer.median, s.layer.p99);
        std::printf("    of which the send call: median %8.1f us, p99 %8.1f us\n", s.sendCall.median, s.sendCall.p99);
        std::printf("  bare MQTT        : median %8.1f us, p99 %8.1f us\n", s.bareFigures.median, s.bareFigures.p99);
        std::printf("  ratio (layer/bare): median %.2f, p99 %.2f\n", s.layer.median / s.bareFigures.median,
                    s.layer.p99 / s.bareFigures.p99);
    }
    s.bare.close();
    s.student.reset();
    s.teacher.reset();
    s.broker.reset();
    mosquitto_lib_cleanup();
    return 0;
}
