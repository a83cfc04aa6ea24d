// Picture latency of a call on loopback: two media engines on a local broker, the sender's test
// pattern stamped with a frame counter right after the source, read back when the frame reaches the
// receiver's view. In the same run the same source, stamp, encoder (VP8, 640x360, 15 fps), jitter
// buffer latency (100 ms) and unsynchronised sink go through a bare GStreamer RTP pipeline over UDP.
// After a warm-up, prints the medians and 99th percentiles of both, their ratio, and the CPU time
// per second of each (the whole process: both ends).
#include "general/utils/ProcessTeardown.h"
#include "platform/rtc/AgoraRtcEngineKit.h"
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
#include <mutex>
#include <vector>

namespace {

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

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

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

int freeUdpPort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

Run bareRtp()
{
    Latencies latencies;
    const int port = freeUdpPort();
    GstElement *send = AgoraRtcGst::parse(
        QStringLiteral("appsrc name=src is-live=true do-timestamp=true format=time "
                       "caps=video/x-raw,format=BGRx,width=640,height=360,framerate=15/1 ! videoconvert ! "
                       "vp8enc deadline=1 cpu-used=8 target-bitrate=1200000 keyframe-max-dist=30 end-usage=cbr ! "
                       "rtpvp8pay picture-id-mode=15-bit ! udpsink host=127.0.0.1 port=%1 sync=false")
            .arg(port));
    GstElement *receive = AgoraRtcGst::parse(
        QStringLiteral("udpsrc address=127.0.0.1 port=%1 "
                       "caps=application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,payload=96 ! "
                       "rtpjitterbuffer latency=100 ! rtpvp8depay ! vp8dec ! videoconvert ! "
                       "video/x-raw,format=BGRx ! appsink name=sink sync=false max-buffers=2 drop=true")
            .arg(port));
    GstElement *sink = gst_bin_get_by_name(GST_BIN(receive), "sink");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *appsink, gpointer data) -> GstFlowReturn {
        GstSample *sample = gst_app_sink_pull_sample(appsink);
        GstMapInfo map;
        if (sample && gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ)) {
            static_cast<Latencies *>(data)->received(QImage(map.data, 640, 360, 640 * 4, QImage::Format_RGB32));
            gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
        }
        if (sample)
            gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &latencies, nullptr);
    gst_object_unref(sink);
    GstElement *source = gst_bin_get_by_name(GST_BIN(send), "src");
    gst_element_set_state(receive, GST_STATE_PLAYING);
    gst_element_set_state(send, GST_STATE_PLAYING);
    std::unique_ptr<AgoraRtcGst::Capture> camera;
    const Run run = measure(latencies, [&] {
        camera.reset(AgoraRtcGst::Capture::video(
            QStringLiteral("videotestsrc is-live=true pattern=smpte"), 640, 360, 15, [&](const QImage &frame) {
                QImage stamped = frame;
                latencies.stampOutgoing(stamped);
                const gsize size = gsize(stamped.sizeInBytes());
                GstBuffer *buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
                gst_buffer_fill(buffer, 0, stamped.constBits(), size);
                gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
            }));
    });
    camera.reset();
    gst_object_unref(source);
    AgoraRtcGst::release(send);
    AgoraRtcGst::release(receive);
    return run;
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
    const Run engine = engineCall(broker);
    const Run bare = bareRtp();
    std::printf("media engine call:  median %.1f ms, p99 %.1f ms, CPU %.0f ms/s (%zu frames)\n", engine.median,
                engine.p99, engine.cpuPerSecond * 1000, engine.frames);
    std::printf("bare GStreamer RTP: median %.1f ms, p99 %.1f ms, CPU %.0f ms/s (%zu frames)\n", bare.median, bare.p99,
                bare.cpuPerSecond * 1000, bare.frames);
    std::printf("ratio engine/bare:  median %.2fx, p99 %.2fx, CPU %.2fx\n", engine.median / std::max(bare.median, 1e-3),
                engine.p99 / std::max(bare.p99, 1e-3), engine.cpuPerSecond / std::max(bare.cpuPerSecond, 1e-6));
    return 0;
}
