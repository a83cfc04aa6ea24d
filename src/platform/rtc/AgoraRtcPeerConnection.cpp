#include "platform/rtc/AgoraRtcPeerConnection.h"

#include "general/utils/logger/Log.h"
#include "platform/rtc/AgoraRtcGst.h"
#include "platform/rtc/AgoraRtcHandOver.h"

#include <QJsonDocument>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <cmath>
#include <cstring>
#include <shared_mutex>
#include <utility>

// A callback uses the object under the shared lock; the destructor clears it under the exclusive
// one, so that no callback uses it once that returns, while the pipeline still runs (it stops on
// the release thread).
struct AgoraRtcPeerConnection::Liveness
{
    std::shared_mutex gate;
    AgoraRtcPeerConnection *self = nullptr;
};

namespace {

using Alive = std::shared_ptr<AgoraRtcPeerConnection::Liveness>;

// The user data of every GStreamer callback: a share of the liveness flag, not the object. It
// reaches GStreamer's threads through GLib's locks: everything written before it was made is handed
// over with it.
gpointer holder(const Alive &alive)
{
    auto *data = new Alive(alive);
    AgoraRtcHandOver::released(data);
    return data;
}

void dropHolder(gpointer data, GClosure *)
{
    AgoraRtcHandOver::acquired(data);
    delete static_cast<Alive *>(data);
}

void dropHolderNotify(gpointer data)
{
    AgoraRtcHandOver::acquired(data);
    delete static_cast<Alive *>(data);
}

// A GStreamer callback's use of the object, under the liveness's shared lock. What it read and
// wrote is handed over, when it returns, to whoever frees it: the last unref of a promise or a
// signal's connection may fall on another thread, after this callback, through GLib's atomics.
class Using
{
public:
    explicit Using(gpointer data) : m_alive(acquired(data)), m_lock(m_alive->gate), self(m_alive->self) {}
    ~Using() { AgoraRtcHandOver::released(m_alive.get()); }
    Using(const Using &) = delete;
    Using &operator=(const Using &) = delete;

private:
    static Alive acquired(gpointer data)
    {
        AgoraRtcHandOver::acquired(data);
        Alive alive = *static_cast<Alive *>(data);
        AgoraRtcHandOver::released(data);
        return alive;
    }
    const Alive m_alive;
    const std::shared_lock<std::shared_mutex> m_lock;

public:
    AgoraRtcPeerConnection *const self;
};

QString pipelineDescription(const AgoraRtcPeerConnection::Options &options)
{
    QString webrtc = QStringLiteral("webrtcbin name=webrtc bundle-policy=max-bundle latency=100");
    if (!options.iceServers.stun.isEmpty())
        webrtc += QStringLiteral(" stun-server=\"%1\"").arg(options.iceServers.stun);
    return webrtc
           + QStringLiteral(
               " appsrc name=vsrc is-live=true do-timestamp=true format=time max-buffers=4 leaky-type=downstream"
               " caps=video/x-raw,format=BGRx,width=640,height=360,framerate=15/1"
               " ! videoconvert ! queue max-size-buffers=2 leaky=downstream"
               " ! vp8enc deadline=1 cpu-used=8 target-bitrate=1200000 keyframe-max-dist=30 end-usage=cbr"
               " ! rtpvp8pay picture-id-mode=15-bit"
               " ! application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000 ! webrtc."
               " appsrc name=asrc is-live=true do-timestamp=true format=time max-buffers=50 leaky-type=downstream"
               " caps=audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved"
               " ! audioconvert ! audioresample ! queue name=asend ! opusenc bitrate=64000 frame-size=10 ! rtpopuspay"
               " ! application/x-rtp,media=audio,encoding-name=OPUS,payload=97,clock-rate=48000 ! webrtc.");
}

} // namespace

AgoraRtcPeerConnection::AgoraRtcPeerConnection(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_alive(std::make_shared<Liveness>())
    , m_speaker(QStringLiteral("speaker %1").arg(options.remoteUid))
{
    m_alive->self = this;
    // Called under the speaker's lock, which its close takes: never once this object goes.
    m_speaker.setFailureHandler([this] { postToMain([this] { speakerFailed(); }); });
}

AgoraRtcPeerConnection::~AgoraRtcPeerConnection()
{
    m_speaker.close();
    {
        // Waits for the callbacks under way; none uses this object afterwards.
        const std::unique_lock<std::shared_mutex> closing(m_alive->gate);
        m_alive->self = nullptr;
    }
    AgoraRtcHandOver::acquired(this);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_volume = nullptr;
    }
    // The pipeline keeps its elements: the last unrefs, which free the DTLS, SRTP and ICE state,
    // come with its own on the release thread, once its stop has joined its streaming threads.
    for (GstElement **element : {&m_videoSource, &m_audioSource, &m_webrtc}) {
        if (*element)
            gst_object_unref(*element);
        *element = nullptr;
    }
    AgoraRtcGst::releaseElsewhere(m_pipeline, QStringLiteral("peer %1").arg(m_options.remoteUid));
}

void AgoraRtcPeerConnection::postToMain(std::function<void()> work)
{
    m_mainQueue.postTo(this, std::move(work));
}

void AgoraRtcPeerConnection::runMainQueue()
{
    // An item may end this object (a dropped peer, a deleted engine): the rest then goes unrun.
    m_mainQueue.runAll(this);
}

bool AgoraRtcPeerConnection::start()
{
    m_pipeline = AgoraRtcGst::parse(pipelineDescription(m_options));
    if (!m_pipeline)
        return false;
    AgoraRtcGst::watchBus(m_pipeline, QStringLiteral("peer %1").arg(m_options.remoteUid));
    m_webrtc = gst_bin_get_by_name(GST_BIN(m_pipeline), "webrtc");
    m_videoSource = gst_bin_get_by_name(GST_BIN(m_pipeline), "vsrc");
    m_audioSource = gst_bin_get_by_name(GST_BIN(m_pipeline), "asrc");
    // The microphone's way out: its source's thread, and the one that encodes and sends it. The
    // video's threads stay as they are (an encoder's work is long).
    if (m_audioSource)
        AgoraRtcGst::carryLiveSound(m_audioSource);
    if (GstElement *sending = gst_bin_get_by_name(GST_BIN(m_pipeline), "asend")) {
        AgoraRtcGst::carryLiveSound(sending);
        gst_object_unref(sending);
    }
    // The member's sound's way in: the threads that take packets off the network, the one behind
    // the transport's queue that decrypts them and hands them to the jitter buffers, and those that
    // hand them on in time (the jitter buffers), a packet's work at a time. Late, the jitter buffer
    // counts what they bring as lost; the transport's queue, left at normal priority, held the
    // packets for up to 370 ms on a loaded machine while they came on time.
    g_signal_connect(m_webrtc, "deep-element-added",
                     G_CALLBACK(+[](GstBin *, GstBin *holder, GstElement *element, gpointer) {
                         GstElementFactory *factory = gst_element_get_factory(element);
                         const gchar *name = factory ? GST_OBJECT_NAME(factory) : nullptr;
                         if (!name)
                             return;
                         const bool transportQueue = g_str_equal(name, "queue")
                                                     && g_str_equal(G_OBJECT_TYPE_NAME(holder), "TransportReceiveBin");
                         if (transportQueue || g_str_equal(name, "nicesrc") || g_str_equal(name, "rtpjitterbuffer"))
                             AgoraRtcGst::carryLiveSound(element);
                     }),
                     nullptr);
    for (const QString &turn : m_options.iceServers.turns) {
        gboolean added = FALSE;
        g_signal_emit_by_name(m_webrtc, "add-turn-server", turn.toUtf8().constData(), &added);
        if (!added)
            logWarning(QStringLiteral("TURN server not taken: ") + AgoraRtcMediaConfig::redactedServer(turn));
    }
    if (m_options.loopbackOnly) {
        if (!AgoraRtcGst::keepIceToLoopback(m_webrtc))
            logWarning(QStringLiteral("ICE cannot be kept to the loopback address"));
    }
    const auto connectSignal = [this](const char *name, GCallback callback) {
        g_signal_connect_data(m_webrtc, name, callback, holder(m_alive), dropHolder, GConnectFlags(0));
    };
    connectSignal("on-negotiation-needed", G_CALLBACK(&AgoraRtcPeerConnection::onNegotiationNeeded));
    connectSignal("on-ice-candidate", G_CALLBACK(&AgoraRtcPeerConnection::onIceCandidate));
    connectSignal("pad-added", G_CALLBACK(&AgoraRtcPeerConnection::onPadAdded));
    connectSignal("notify::ice-connection-state", G_CALLBACK(&AgoraRtcPeerConnection::onIceState));
    connectSignal("notify::connection-state", G_CALLBACK(&AgoraRtcPeerConnection::onConnectionState));
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        logWarning(QStringLiteral("media connection to %1 cannot start").arg(m_options.remoteUid));
        return false;
    }
    return true;
}

void AgoraRtcPeerConnection::send(QJsonObject message)
{
    message.insert(QStringLiteral("session"), m_options.session);
    emit outgoingSignal(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

void AgoraRtcPeerConnection::sendDescription(const char *type, const QString &sdp)
{
    send(QJsonObject{{QStringLiteral("type"), QString::fromLatin1(type)}, {QStringLiteral("sdp"), sdp}});
}

void AgoraRtcPeerConnection::onNegotiationNeeded(GstElement *webrtc, gpointer data)
{
    const Using use(data);
    AgoraRtcPeerConnection *self = use.self;
    if (!self || !self->m_options.offerer)
        return;
    GstPromise *promise = gst_promise_new_with_change_func(
        [](GstPromise *promise, gpointer data) {
            const Using use(data);
            AgoraRtcPeerConnection *self = use.self;
            GstWebRTCSessionDescription *offer = nullptr;
            if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED)
                gst_structure_get(gst_promise_get_reply(promise), "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer,
                                  nullptr);
            gst_promise_unref(promise);
            if (!offer)
                return;
            if (self) {
                g_signal_emit_by_name(self->m_webrtc, "set-local-description", offer, nullptr);
                gchar *text = gst_sdp_message_as_text(offer->sdp);
                const QString sdp = QString::fromUtf8(text);
                g_free(text);
                self->postToMain([self, sdp] { self->sendDescription("offer", sdp); });
            }
            gst_webrtc_session_description_free(offer);
        },
        holder(self->m_alive), dropHolderNotify);
    g_signal_emit_by_name(webrtc, "create-offer", nullptr, promise);
}

void AgoraRtcPeerConnection::onIceCandidate(GstElement *, guint mline, gchar *candidate, gpointer data)
{
    const Using use(data);
    AgoraRtcPeerConnection *self = use.self;
    if (!self)
        return;
    const QJsonObject message{{QStringLiteral("type"), QStringLiteral("candidate")},
                              {QStringLiteral("mline"), int(mline)},
                              {QStringLiteral("candidate"), QString::fromUtf8(candidate)}};
    self->postToMain([self, message] { self->send(message); });
}

void AgoraRtcPeerConnection::onIceState(GObject *webrtc, GParamSpec *, gpointer data)
{
    const Using use(data);
    AgoraRtcPeerConnection *self = use.self;
    if (!self)
        return;
    GstWebRTCICEConnectionState state = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "ice-connection-state", &state, nullptr);
    self->postToMain([self, state] {
        if (state == GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED || state == GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED)
            self->setConnected(true);
        else if (state == GST_WEBRTC_ICE_CONNECTION_STATE_FAILED) {
            self->setConnected(false);
            emit self->failed();
        } else if (state == GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED
                   || state == GST_WEBRTC_ICE_CONNECTION_STATE_CLOSED)
            self->setConnected(false);
    });
}

void AgoraRtcPeerConnection::onConnectionState(GObject *webrtc, GParamSpec *, gpointer data)
{
    const Using use(data);
    if (AgoraRtcPeerConnection *self = use.self) {
        // ICE and DTLS both: until the keys are agreed, webrtcbin holds what is sent.
        GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
        g_object_get(webrtc, "connection-state", &state, nullptr);
        self->m_carrying = state == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED;
    }
}

void AgoraRtcPeerConnection::setConnected(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    emit connectedChanged(connected);
}

void AgoraRtcPeerConnection::handleSignal(const QJsonObject &message)
{
    if (!m_webrtc)
        return;
    const QString type = message.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("offer") || type == QLatin1String("answer")) {
        // Only the answering side takes an offer, and only the offering side an answer.
        if ((type == QLatin1String("offer")) == m_options.offerer || m_remoteDescriptionSet) {
            logWarning(QStringLiteral("media %1 from %2 out of turn dropped").arg(type).arg(m_options.remoteUid));
            return;
        }
        setRemoteDescription(type == QLatin1String("offer"), message.value(QStringLiteral("sdp")).toString());
    } else if (type == QLatin1String("candidate")) {
        if (!m_remoteDescriptionSet) {
            if (m_earlyCandidates.size() < 64)
                m_earlyCandidates.append(message);
            return;
        }
        const QByteArray candidate = message.value(QStringLiteral("candidate")).toString().toUtf8();
        g_signal_emit_by_name(m_webrtc, "add-ice-candidate", guint(message.value(QStringLiteral("mline")).toInt()),
                              candidate.constData());
    }
}

void AgoraRtcPeerConnection::setRemoteDescription(bool offer, const QString &sdpText)
{
    GstSDPMessage *sdp = nullptr;
    if (gst_sdp_message_new_from_text(sdpText.toUtf8().constData(), &sdp) != GST_SDP_OK || !sdp
        || gst_sdp_message_medias_len(sdp) == 0) {
        if (sdp)
            gst_sdp_message_free(sdp);
        logWarning(QStringLiteral("media description from %1 malformed, dropped").arg(m_options.remoteUid));
        return;
    }
    GstWebRTCSessionDescription *description =
        gst_webrtc_session_description_new(offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, sdp);
    m_remoteDescriptionSet = true;
    GstPromise *promise = nullptr;
    if (offer) {
        promise = gst_promise_new_with_change_func(
            [](GstPromise *promise, gpointer data) {
                gst_promise_unref(promise);
                const Using use(data);
                if (AgoraRtcPeerConnection *self = use.self)
                    self->postToMain([self] { self->createAnswer(); });
            },
            holder(m_alive), dropHolderNotify);
    }
    g_signal_emit_by_name(m_webrtc, "set-remote-description", description, promise);
    gst_webrtc_session_description_free(description);
    const QList<QJsonObject> early = std::exchange(m_earlyCandidates, {});
    for (const QJsonObject &candidate : early)
        handleSignal(candidate);
}

void AgoraRtcPeerConnection::createAnswer()
{
    GstPromise *promise = gst_promise_new_with_change_func(
        [](GstPromise *promise, gpointer data) {
            const Using use(data);
            AgoraRtcPeerConnection *self = use.self;
            GstWebRTCSessionDescription *answer = nullptr;
            if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED)
                gst_structure_get(gst_promise_get_reply(promise), "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION,
                                  &answer, nullptr);
            gst_promise_unref(promise);
            if (!answer) {
                if (self)
                    logWarning(QStringLiteral("media answer to %1 cannot be made").arg(self->m_options.remoteUid));
                return;
            }
            if (self) {
                g_signal_emit_by_name(self->m_webrtc, "set-local-description", answer, nullptr);
                gchar *text = gst_sdp_message_as_text(answer->sdp);
                const QString sdp = QString::fromUtf8(text);
                g_free(text);
                self->postToMain([self, sdp] { self->sendDescription("answer", sdp); });
            }
            gst_webrtc_session_description_free(answer);
        },
        holder(m_alive), dropHolderNotify);
    g_signal_emit_by_name(m_webrtc, "create-answer", nullptr, promise);
}

void AgoraRtcPeerConnection::onPadAdded(GstElement *, GstPad *pad, gpointer data)
{
    const Using use(data);
    AgoraRtcPeerConnection *self = use.self;
    if (!self || GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const gchar *media = caps && gst_caps_get_size(caps) > 0
                             ? gst_structure_get_string(gst_caps_get_structure(caps, 0), "media")
                             : nullptr;
    const QString kind = QString::fromUtf8(media ? media : "");
    if (caps)
        gst_caps_unref(caps);
    // One receiver of each kind: what a member sends beyond that is drained unplayed.
    if (kind == QLatin1String("video") && !self->m_videoReceiver.exchange(true))
        self->addVideoBranch(pad);
    else if (kind == QLatin1String("audio") && !self->m_audioReceiver.exchange(true))
        self->addAudioBranch(pad);
    else
        self->drainStream(pad, kind);
}

void AgoraRtcPeerConnection::drainStream(GstPad *pad, const QString &kind)
{
    logWarning(QStringLiteral("media %1 stream from %2 beyond the first dropped")
                   .arg(kind.isEmpty() ? QStringLiteral("unknown") : kind)
                   .arg(m_options.remoteUid));
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    if (!sink)
        return;
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(m_pipeline), sink);
    GstPad *sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    gst_element_sync_state_with_parent(sink);
}

bool AgoraRtcPeerConnection::acceptableKeyFrame(const quint8 *data, size_t size, int *width, int *height)
{
    // A VP8 key frame: bit 0 of the first byte clear, then the start code 9d 01 2a and two
    // 14-bit sizes (RFC 6386, 9.1).
    if (size < 1 || (data[0] & 0x01) != 0)
        return true;
    if (size < 10 || data[3] != 0x9d || data[4] != 0x01 || data[5] != 0x2a)
        return false;
    const int w = (data[6] | (data[7] << 8)) & 0x3fff;
    const int h = (data[8] | (data[9] << 8)) & 0x3fff;
    if (width)
        *width = w;
    if (height)
        *height = h;
    return w > 0 && h > 0 && w <= kMaxIncomingWidth && h <= kMaxIncomingHeight;
}

void AgoraRtcPeerConnection::addVideoBranch(GstPad *pad)
{
    GstElement *bin = AgoraRtcGst::parseBin(
        QStringLiteral("queue ! rtpvp8depay name=depay ! vp8dec ! videoconvert ! video/x-raw,format=BGRx"
                       " ! appsink name=vsink sync=false max-buffers=2 drop=true"),
        QStringLiteral("video receiver"));
    if (!bin)
        return;
    // Key frames naming a size beyond the limits are dropped before the decoder allocates for them,
    // and so is everything after one, until an acceptable key frame.
    GstElement *depay = gst_bin_get_by_name(GST_BIN(bin), "depay");
    GstPad *depaySrc = gst_element_get_static_pad(depay, "src");
    gst_pad_add_probe(
        depaySrc, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *info, gpointer data) -> GstPadProbeReturn {
            const Using use(data);
            AgoraRtcPeerConnection *self = use.self;
            GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            GstMapInfo map;
            if (!self || !gst_buffer_map(buffer, &map, GST_MAP_READ))
                return GST_PAD_PROBE_DROP;
            const bool keyFrame = map.size > 0 && (map.data[0] & 0x01) == 0;
            int width = 0, height = 0;
            const bool acceptable = acceptableKeyFrame(map.data, map.size, &width, &height);
            gst_buffer_unmap(buffer, &map);
            if (keyFrame) {
                const bool wasOversized = self->m_oversized.exchange(!acceptable);
                if (!acceptable && !wasOversized)
                    logWarning(QStringLiteral("media video from %1 of %2x%3 refused: larger than %4x%5")
                                   .arg(self->m_options.remoteUid)
                                   .arg(width)
                                   .arg(height)
                                   .arg(kMaxIncomingWidth)
                                   .arg(kMaxIncomingHeight));
            }
            return self->m_oversized ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
        },
        holder(m_alive), dropHolderNotify);
    gst_object_unref(depaySrc);
    gst_object_unref(depay);

    GstElement *sink = gst_bin_get_by_name(GST_BIN(bin), "vsink");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *appsink, gpointer data) -> GstFlowReturn {
        GstSample *sample = gst_app_sink_pull_sample(appsink);
        if (!sample)
            return GST_FLOW_EOS;
        const Using use(data);
        AgoraRtcPeerConnection *self = use.self;
        GstVideoInfo info;
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        // Frames faster than the limit are dropped before they reach the views.
        const qint64 now = g_get_monotonic_time();
        if (self && now - self->m_lastFrameUs < 1000000 / kMaxIncomingFps - 2000)
            buffer = nullptr;
        else if (self)
            self->m_lastFrameUs = now;
        GstMapInfo map;
        if (self && buffer && gst_video_info_from_caps(&info, gst_sample_get_caps(sample))
            && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const QImage frame = QImage(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                                        GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32)
                                     .copy();
            gst_buffer_unmap(buffer, &map);
            self->postToMain([self, frame] { emit self->remoteFrame(frame); });
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, holder(m_alive), dropHolderNotify);
    gst_object_unref(sink);

    gst_bin_add(GST_BIN(m_pipeline), bin);
    GstPad *sinkPad = gst_element_get_static_pad(bin, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    gst_element_sync_state_with_parent(bin);
}

void AgoraRtcPeerConnection::addAudioBranch(GstPad *pad)
{
    // The speaker is a pipeline of its own (AgoraRtcSpeaker): whatever it meets stays there.
    GstElement *bin =
        AgoraRtcGst::parseBin(QStringLiteral("queue ! rtpopusdepay ! opusdec ! audioconvert ! audioresample"
                                             " ! audio/x-raw,format=S16LE,rate=48000,channels=1 ! volume name=volume"
                                             " ! appsink name=speaker sync=false max-buffers=25 drop=true"),
                              QStringLiteral("audio receiver"));
    if (!bin)
        return;
    // Its queue's thread decodes the member's sound and feeds the speaker.
    AgoraRtcGst::carryLiveSound(bin);
    GstElement *volume = gst_bin_get_by_name(GST_BIN(bin), "volume");
    GstPad *volumeSink = gst_element_get_static_pad(volume, "sink");
    // The level of what the member says, before the local mute.
    gst_pad_add_probe(
        volumeSink, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *info, gpointer data) -> GstPadProbeReturn {
            const Using use(data);
            AgoraRtcPeerConnection *self = use.self;
            GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            GstMapInfo map;
            if (self && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                const double db =
                    AgoraRtcGst::rmsDb(reinterpret_cast<const qint16 *>(map.data), qsizetype(map.size / 2));
                gst_buffer_unmap(buffer, &map);
                // About 100 ms of memory over 10-20 ms buffers, on the power scale.
                const double previous = self->m_remoteLevelDb.load();
                const double power = 0.85 * std::pow(10.0, previous / 10.0) + 0.15 * std::pow(10.0, db / 10.0);
                self->m_remoteLevelDb.store(power <= 1e-10 ? -100.0 : 10.0 * std::log10(power));
            }
            return GST_PAD_PROBE_OK;
        },
        holder(m_alive), dropHolderNotify);
    gst_object_unref(volumeSink);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_volume = volume;
        g_object_set(volume, "mute", gboolean(m_playbackMuted), nullptr);
    }
    gst_object_unref(volume); // the bin keeps it; m_volume is cleared before the pipeline goes

    GstElement *sink = gst_bin_get_by_name(GST_BIN(bin), "speaker");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *appsink, gpointer data) -> GstFlowReturn {
        GstSample *sample = gst_app_sink_pull_sample(appsink);
        if (!sample)
            return GST_FLOW_EOS;
        const Using use(data);
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        if (use.self && buffer)
            use.self->m_speaker.push(gst_buffer_ref(buffer));
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, holder(m_alive), dropHolderNotify);
    gst_object_unref(sink);

    gst_bin_add(GST_BIN(m_pipeline), bin);
    GstPad *sinkPad = gst_element_get_static_pad(bin, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    gst_element_sync_state_with_parent(bin);
    postToMain([this] { startSpeaker(); });
}

void AgoraRtcPeerConnection::startSpeaker()
{
    m_soundStarted = true;
    followSpeaker();
}

void AgoraRtcPeerConnection::followSpeaker()
{
    if (!m_soundStarted)
        return;
    const QString device = m_options.speakerDevice ? m_options.speakerDevice() : QString();
    if (!m_speaker.isPlaying() || device != m_speaker.device()) {
        m_speakerDown = false;
        m_speaker.play(device);
    } else {
        keepSpeakerInPlace();
    }
}

void AgoraRtcPeerConnection::keepSpeakerInPlace()
{
    if (!m_speakerDown) {
        // A play that opened ends the fault: the next one is told again. One still opening may yet
        // fail for the same fault (a server that just went).
        if (m_speakerFaultTold && m_speaker.isOpen() && !m_speaker.hasFailed()) {
            m_speakerFaultTold = false;
            logInfo(QStringLiteral("media sound from %1 plays again").arg(m_options.remoteUid));
        }
        m_speaker.keepInPlace();
        return;
    }
    // A speaker whose stream failed (the server ended it, say) opens again while the server answers
    // and lists it.
    const QString device = m_options.speakerDevice ? m_options.speakerDevice() : QString();
    if (!AgoraRtcSpeaker::canOpenAgain(device))
        return;
    m_speakerDown = false;
    m_speaker.play(device);
}

void AgoraRtcPeerConnection::speakerFailed()
{
    // A chosen speaker no longer listed gives way to the default one; any other failure, or the
    // default's, leaves the member unheard until the speaker opens again (keepSpeakerInPlace).
    const QString failed = m_speaker.device();
    const QString now = m_options.speakerDevice ? m_options.speakerDevice() : QString();
    if (now != failed && now != QLatin1String(AgoraRtcMediaConfig::kNullSpeakerId)) {
        logWarning(QStringLiteral("media sound from %1 moves to %2: the speaker %3 is gone")
                       .arg(m_options.remoteUid)
                       .arg(now.isEmpty() ? QStringLiteral("the default speaker") : now, failed));
        m_speaker.play(now);
        return;
    }
    m_speaker.stop();
    m_speakerDown = true;
    // Once for a fault: the speaker is tried again each second.
    if (std::exchange(m_speakerFaultTold, true))
        return;
    logWarning(QStringLiteral("media sound from %1 is not played: the speaker cannot open").arg(m_options.remoteUid));
}

void AgoraRtcPeerConnection::setPlaybackMuted(bool muted)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_playbackMuted = muted;
    if (m_volume)
        g_object_set(m_volume, "mute", gboolean(muted), nullptr);
}

void AgoraRtcPeerConnection::pushVideo(const QImage &frame)
{
    if (!m_videoSource || frame.isNull())
        return;
    const QImage image = frame.format() == QImage::Format_RGB32 ? frame : frame.convertToFormat(QImage::Format_RGB32);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (image.size() != m_videoCaps) {
            m_videoCaps = image.size();
            GstCaps *caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT,
                                                image.width(), "height", G_TYPE_INT, image.height(), "framerate",
                                                GST_TYPE_FRACTION, 15, 1, nullptr);
            g_object_set(m_videoSource, "caps", caps, nullptr);
            gst_caps_unref(caps);
        }
    }
    const gsize rowBytes = gsize(image.width()) * 4;
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, rowBytes * gsize(image.height()), nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(map.data + rowBytes * gsize(y), image.constScanLine(y), rowBytes);
    gst_buffer_unmap(buffer, &map);
    gst_app_src_push_buffer(GST_APP_SRC(m_videoSource), buffer);
}

void AgoraRtcPeerConnection::pushAudio(const QByteArray &pcm)
{
    if (!m_audioSource || pcm.isEmpty())
        return;
    // Until the connection is up, one buffer of silence goes, once: the offer needs the stream's
    // format, which comes with its first buffer.
    const bool carrying = m_carrying;
    if (!carrying && m_formatSent.exchange(true))
        return;
    GstBuffer *buffer =
        gst_buffer_new_memdup(carrying ? pcm.constData() : QByteArray(pcm.size(), '\0').constData(), gsize(pcm.size()));
    gst_app_src_push_buffer(GST_APP_SRC(m_audioSource), buffer);
}
