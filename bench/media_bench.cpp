// Picture latency and CPU of a call on loopback: two media engines on a local broker, sending each
// other picture and sound; the first one's test pattern is stamped with a frame counter right after
// the source and read back when the frame reaches the second one's view. In the same run the same
// call goes over bare GStreamer: the same sources, VP8 (640x360, 15 fps) and Opus encoders both ways,
// SRTP, jitter buffers of 100 ms, and each received picture copied to the main thread, the first
// member's drawn into a view of the same size. After a warm-up, prints the medians and 99th
// percentiles of both, their ratio, and the CPU time per second of each (the whole process: both
// ends).
#include "BenchFigures.h"
#include "general/utils/ProcessTeardown.h"
#include "platform/rtc/AgoraRtcEngineKit.h"
#include "platform/rtc/AgoraRtcFrameView.h"
#include "platform/rtc/AgoraRtcGst.h"
#include "support/MosquittoBroker.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QHash>
#include <QTcpServer>
#include <QUdpSocket>
#include <QWidget>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using benchfigures::percentile;


using Clock = std::chrono::steady_clock;
constexpr int kWarmUpFrames = 45;
constexpr int kMeasuredFrames = 300;
constexpr int kBits = 16;
constexpr int kBlock = 32;

// The counter as a row of black and white blocks at the top of the picture.
void stamp(QImage &frame, int counter)
{
    for (int bit = 0; bit < kBits; ++bit) {
        const QRgb colour = (counter >> bit) & 1 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        for (int y = 0; y < kBlock; ++y) {
            auto *line = reinterpret_cast<QRgb *>(frame.scanLine(y));
            std::fill(line + bit * kBlock, line + (bit + 1) * kBlock, colour);
        }
    }
}

int readStamp(const QImage &frame)
{
    int counter = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        if (qGreen(frame.pixel(bit * kBlock + kBlock / 2, kBlock / 2)) > 128)
            counter |= 1 << bit;
    }
    return counter;
}

// Send times by counter, and latencies of frames read back.
struct Latencies
{
    std::mutex mutex;
    QHash<int, Clock::time_point> sent;
    std::vector<double> ms;
    int counter = 0;

    void stampOutgoing(QImage &frame)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const int c = ++counter & 0xffff;
        stamp(frame, c);
        sent.insert(c, Clock::now());
    }
    void received(const QImage &frame)
    {
        const auto now = Clock::now();
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = sent.find(readStamp(frame));
        if (it == sent.end())
            return;
        if (it.key() > kWarmUpFrames)
            ms.push_back(std::chrono::duration<double, std::milli>(now - it.value()).count());
        sent.erase(it);
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return ms.size();
    }
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Run
{
    double median = 0;
    double p99 = 0;
    double cpuPerSecond = 0;
    size_t frames = 0;
};

Run measure(Latencies &latencies, const std::function<void()> &start)
{
    start();
    testsupport::waitUntil([&] { return latencies.count() >= 1; }, 30000);
    const double cpu0 = cpuSeconds();
    const auto t0 = Clock::now();
    testsupport::waitUntil([&] { return latencies.count() >= size_t(kMeasuredFrames); },
                           (kMeasuredFrames + kWarmUpFrames) * 1000 / 10);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    Run run;
    run.cpuPerSecond = (cpuSeconds() - cpu0) / std::max(wall, 1e-3);
    std::lock_guard<std::mutex> lock(latencies.mutex);
    run.median = percentile(latencies.ms, 0.5);
    run.p99 = percentile(latencies.ms, 0.99);
    run.frames = latencies.ms.size();
    return run;
}

Run engineCall(const testsupport::MosquittoBroker &broker)
{
    Latencies latencies;
    AgoraRtcEngineKit sender(QStringLiteral("bench"), nullptr);
    AgoraRtcEngineKit receiver(QStringLiteral("bench"), nullptr);
    QWidget view;
    view.resize(640, 360);
    view.show();
    for (AgoraRtcEngineKit *engine : {&sender, &receiver}) {
        engine->setBrokerUrl(broker.url());
        engine->setTestDevices(true);
    }
    sender.setOutgoingFrameFilter([&](QImage &frame) { latencies.stampOutgoing(frame); });
    receiver.setRemoteFrameObserver([&](quint64, const QImage &frame) { latencies.received(frame); });
    receiver.setupRemoteVideo(AgoraRtcVideoCanvas{1001, &view, AgoraRtcRenderModeFit});
    const Run run = measure(latencies, [&] {
        sender.joinChannelByKey("key-a", "bench", {}, 1001, nullptr);
        receiver.joinChannelByKey("key-b", "bench", {}, 1002, nullptr);
    });
    sender.leaveChannel(nullptr);
    receiver.leaveChannel(nullptr);
    testsupport::waitUntil([] { return false; }, 500);
    return run;
}

// Four distinct free UDP ports on loopback.
QList<int> freeUdpPorts()
{
    QUdpSocket sockets[4];
    QList<int> ports;
    for (QUdpSocket &socket : sockets) {
        socket.bind(QHostAddress::LocalHost, 0);
        ports.append(socket.localPort());
    }
    return ports;
}

// One member of the bare call: the engine's sources and encoders, SRTP (the keys the engine's
// DTLS would agree, here fixed) over plain UDP, and its receivers with the same jitter buffer
// latency; every received picture is copied out and handed to the main thread, as the engine does.
struct BareMember
{
    static constexpr const char *kKey = "012345678901234567890123456789012345678901234567890123456789";
    GstElement *send = nullptr;
    GstElement *receive = nullptr;
    GstElement *videoSource = nullptr;
    GstElement *audioSource = nullptr;
    std::unique_ptr<AgoraRtcGst::Capture> camera;
    std::unique_ptr<AgoraRtcGst::Capture> microphone;
    std::function<void(const QImage &)> onFrame; // main thread
    QObject context;
    // The receiver's streaming thread reaches this member through it, until the destructor shuts
    // it: a pipeline that could not stop must not call into a member that has gone.
    struct Door
    {
        std::mutex mutex;
        BareMember *member = nullptr;
    };
    std::shared_ptr<Door> door = std::make_shared<Door>();

    static QString srtpCaps(const char *media, const char *encoding, int clockRate, int payload, quint32 ssrc)
    {
        return QStringLiteral("application/x-srtp,media=%1,encoding-name=%2,clock-rate=%3,payload=%4,ssrc=(uint)%5,"
                              "srtp-key=(buffer)%6,srtp-cipher=aes-128-icm,srtp-auth=hmac-sha1-80,"
                              "srtcp-cipher=aes-128-icm,srtcp-auth=hmac-sha1-80")
            .arg(QString::fromLatin1(media), QString::fromLatin1(encoding))
            .arg(clockRate)
            .arg(payload)
            .arg(ssrc)
            .arg(QString::fromLatin1(kKey));
    }

    // Sends to the ports `to`, receives on `from` (video, audio); `ssrc` names the sender's streams.
    bool start(std::pair<int, int> to, std::pair<int, int> from, quint32 sendSsrc, quint32 receiveSsrc)
    {
        send = AgoraRtcGst::parse(
            QStringLiteral(
                "appsrc name=vsrc is-live=true do-timestamp=true format=time max-buffers=4 leaky-type=downstream"
                " caps=video/x-raw,format=BGRx,width=640,height=360,framerate=15/1"
                " ! videoconvert ! queue max-size-buffers=2 leaky=downstream"
                " ! vp8enc deadline=1 cpu-used=8 target-bitrate=1200000 keyframe-max-dist=30 end-usage=cbr"
                " ! rtpvp8pay picture-id-mode=15-bit pt=96 ssrc=%3 ! srtpenc key=%5"
                " ! udpsink host=127.0.0.1 port=%1 sync=false async=false"
                " appsrc name=asrc is-live=true do-timestamp=true format=time max-buffers=50 leaky-type=downstream"
                " caps=audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved"
                " ! audioconvert ! audioresample ! queue ! opusenc bitrate=64000 frame-size=10"
                " ! rtpopuspay pt=97 ssrc=%4 ! srtpenc key=%5 ! udpsink host=127.0.0.1 port=%2 sync=false async=false")
                .arg(to.first)
                .arg(to.second)
                .arg(sendSsrc)
                .arg(sendSsrc + 1)
                .arg(QString::fromLatin1(kKey)));
        receive = AgoraRtcGst::parse(
            QStringLiteral("udpsrc address=127.0.0.1 port=%1 caps=\"%3\" ! srtpdec ! rtpjitterbuffer latency=100"
                           " ! rtpvp8depay ! vp8dec ! videoconvert ! video/x-raw,format=BGRx"
                           " ! appsink name=vsink sync=false max-buffers=2 drop=true"
                           " udpsrc address=127.0.0.1 port=%2 caps=\"%4\" ! srtpdec ! rtpjitterbuffer latency=100"
                           " ! rtpopusdepay ! opusdec ! audioconvert ! audioresample"
                           " ! audio/x-raw,format=S16LE,rate=48000,channels=1 ! volume ! fakesink sync=true")
                .arg(from.first)
                .arg(from.second)
                .arg(srtpCaps("video", "VP8", 90000, 96, receiveSsrc),
                     srtpCaps("audio", "OPUS", 48000, 97, receiveSsrc + 1)));
        if (!send || !receive)
            return false;
        videoSource = gst_bin_get_by_name(GST_BIN(send), "vsrc");
        audioSource = gst_bin_get_by_name(GST_BIN(send), "asrc");
        GstElement *sink = gst_bin_get_by_name(GST_BIN(receive), "vsink");
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = [](GstAppSink *appsink, gpointer data) -> GstFlowReturn {
            Door &door = **static_cast<std::shared_ptr<Door> *>(data);
            GstSample *sample = gst_app_sink_pull_sample(appsink);
            std::lock_guard<std::mutex> lock(door.mutex);
            BareMember *self = door.member;
            GstMapInfo map;
            if (self && sample && gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ)) {
                const QImage frame = QImage(map.data, 640, 360, 640 * 4, QImage::Format_RGB32).copy();
                gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
                QMetaObject::invokeMethod(
                    &self->context, [self, frame] { self->onFrame(frame); }, Qt::QueuedConnection);
            }
            if (sample)
                gst_sample_unref(sample);
            return GST_FLOW_OK;
        };
        door->member = this;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new std::shared_ptr<Door>(door),
                                   [](gpointer data) { delete static_cast<std::shared_ptr<Door> *>(data); });
        gst_object_unref(sink);
        gst_element_set_state(receive, GST_STATE_PLAYING);
        gst_element_set_state(send, GST_STATE_PLAYING);
        return true;
    }

    // The engine's sources: its test pattern (each frame through `filter`) and test tone in 10 ms frames.
    void startSources(const std::function<void(QImage &)> &filter)
    {
        camera.reset(AgoraRtcGst::Capture::video(QStringLiteral("videotestsrc is-live=true pattern=smpte"), 640, 360,
                                                 15, [this, filter](const QImage &frame) {
                                                     QImage outgoing = frame;
                                                     if (filter)
                                                         filter(outgoing);
                                                     const gsize size = gsize(outgoing.sizeInBytes());
                                                     GstBuffer *buffer =
                                                         gst_buffer_new_allocate(nullptr, size, nullptr);
                                                     gst_buffer_fill(buffer, 0, outgoing.constBits(), size);
                                                     gst_app_src_push_buffer(GST_APP_SRC(videoSource), buffer);
                                                 }));
        microphone.reset(AgoraRtcGst::Capture::audio(
            QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.25"), [this](const QByteArray &pcm) {
                gst_app_src_push_buffer(GST_APP_SRC(audioSource),
                                        gst_buffer_new_memdup(pcm.constData(), gsize(pcm.size())));
            }));
    }

    ~BareMember()
    {
        {
            std::lock_guard<std::mutex> lock(door->mutex);
            door->member = nullptr;
        }
        camera.reset();
        microphone.reset();
        if (videoSource)
            gst_object_unref(videoSource);
        if (audioSource)
            gst_object_unref(audioSource);
        AgoraRtcGst::release(send, QStringLiteral("bare send"));
        AgoraRtcGst::release(receive, QStringLiteral("bare receive"));
    }
};

// The same call over bare GStreamer: both members send picture and sound both ways; the first
// member's pictures are stamped, and drawn at the second into a view of the same size as the
// engine's, where they are read back.
Run bareCall()
{
    Latencies latencies;
    QWidget view;
    view.resize(640, 360);
    view.show();
    AgoraRtcFrameView *frameView = new AgoraRtcFrameView(&view, AgoraRtcRenderModeFit);
    const QList<int> ports = freeUdpPorts();
    const std::pair<int, int> toB{ports.at(0), ports.at(1)};
    const std::pair<int, int> toA{ports.at(2), ports.at(3)};
    BareMember a;
    BareMember b;
    QImage lastAtA;
    a.onFrame = [&](const QImage &frame) { lastAtA = frame; };
    b.onFrame = [&](const QImage &frame) {
        frameView->setFrame(frame);
        latencies.received(frame);
    };
    if (!a.start(toB, toA, 1000, 2000) || !b.start(toA, toB, 2000, 1000)) {
        std::fprintf(stderr, "bare pipelines cannot be made\n");
        return {};
    }
    return measure(latencies, [&] {
        a.startSources([&](QImage &frame) { latencies.stampOutgoing(frame); });
        b.startSources(nullptr);
    });
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("PEMVO_ICE_LOOPBACK_ONLY", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Process-wide objects go before the application object (see ProcessTeardown.h).
    ProcessTeardown::Scope teardown;
    testsupport::MosquittoBroker broker({{"1001", "key-a"}, {"1002", "key-b"}});
    QString why;
    if (!testsupport::MosquittoBroker::available(&why) || !broker.start(&why)) {
        std::fprintf(stderr, "no broker: %s\n", why.toUtf8().constData());
        return 1;
    }
    // "--engine" or "--bare" runs one side alone (for a profiler).
    const QStringList arguments = QCoreApplication::arguments();
    const bool engineOnly = arguments.contains(QStringLiteral("--engine"));
    const bool bareOnly = arguments.contains(QStringLiteral("--bare"));
    const Run engine = bareOnly ? Run{} : engineCall(broker);
    const Run bare = engineOnly ? Run{} : bareCall();
    std::printf("media engine call:   median %.1f ms, p99 %.1f ms, CPU %.0f ms/s (%zu frames)\n", engine.median,
                engine.p99, engine.cpuPerSecond * 1000, engine.frames);
    std::printf("bare GStreamer call: median %.1f ms, p99 %.1f ms, CPU %.0f ms/s (%zu frames)\n", bare.median, bare.p99,
                bare.cpuPerSecond * 1000, bare.frames);
    std::printf("ratio engine/bare:   median %.2fx, p99 %.2fx, CPU %.2fx\n",
                engine.median / std::max(bare.median, 1e-3), engine.p99 / std::max(bare.p99, 1e-3),
                engine.cpuPerSecond / std::max(bare.cpuPerSecond, 1e-6));
    return 0;
}
