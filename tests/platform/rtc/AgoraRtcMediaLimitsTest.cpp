// The media engine's guards on what comes from outside: incoming key frames beyond the size limit,
// more streams than a member needs, and ICE server settings, whose credentials never reach a log
// line.
#include "platform/rtc/AgoraRtcGst.h"
#include "platform/rtc/AgoraRtcHandOver.h"
#include "platform/rtc/AgoraRtcMediaConfig.h"
#include "platform/rtc/AgoraRtcPeerConnection.h"

#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <memory>
#include <mutex>

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

namespace {

// A VP8 key frame header of the given size (RFC 6386, 9.1).
QByteArray keyFrame(int width, int height)
{
    QByteArray frame(16, '\0');
    frame[0] = char(0x10); // key frame, version 0, shown
    frame[3] = char(0x9d);
    frame[4] = char(0x01);
    frame[5] = char(0x2a);
    frame[6] = char(width & 0xff);
    frame[7] = char((width >> 8) & 0x3f);
    frame[8] = char(height & 0xff);
    frame[9] = char((height >> 8) & 0x3f);
    return frame;
}

TEST(AgoraRtcMediaLimits, KeyFramesBeyondTheSizeLimitAreRefused)
{
    struct Case
    {
        const char *name;
        QByteArray data;
        bool accepted;
    };
    QByteArray noStartCode = keyFrame(640, 360);
    noStartCode[4] = 0x02;
    QByteArray interFrame(8, '\0');
    interFrame[0] = 0x01;
    const QList<Case> cases = {
        {"camera", keyFrame(640, 360), true},
        {"full HD", keyFrame(1920, 1080), true},
        {"too wide", keyFrame(1921, 360), false},
        {"too tall", keyFrame(640, 1089), false},
        {"largest the format allows", keyFrame(16383, 16383), false},
        {"empty size", keyFrame(0, 0), false},
        {"no start code", noStartCode, false},
        {"truncated", keyFrame(640, 360).left(7), false},
        {"not a key frame", interFrame, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AgoraRtcPeerConnection::acceptableKeyFrame(reinterpret_cast<const quint8 *>(c.data.constData()),
                                                             size_t(c.data.size())),
                  c.accepted);
    }
}

// A remote member made by hand with webrtcbin, offering two video and two audio streams of its
// own over one connection; its signalling goes straight to and from a peer connection.
class GreedyMember
{
public:
    explicit GreedyMember(AgoraRtcPeerConnection *peer) : m_peer(peer)
    {
        const QString video = QStringLiteral(
            " videotestsrc is-live=true ! video/x-raw,width=%1,height=%2,framerate=15/1 ! videoconvert"
            " ! vp8enc deadline=1 ! rtpvp8pay ! application/x-rtp,media=video,encoding-name=VP8,payload=%3 ! w.");
        const QString audio =
            QStringLiteral(" audiotestsrc is-live=true wave=sine ! audioconvert ! audioresample ! opusenc ! rtpopuspay"
                           " ! application/x-rtp,media=audio,encoding-name=OPUS,payload=%1 ! w.");
        m_pipeline = AgoraRtcGst::parse(QStringLiteral("webrtcbin name=w bundle-policy=max-bundle")
                                        + video.arg(320).arg(240).arg(96) + video.arg(160).arg(120).arg(98)
                                        + audio.arg(97) + audio.arg(99));
        if (!m_pipeline)
            return;
        m_mail->webrtc = gst_bin_get_by_name(GST_BIN(m_pipeline), "w");
        AgoraRtcGst::keepIceToLoopback(m_mail->webrtc);
        g_signal_connect_data(m_mail->webrtc, "on-negotiation-needed", G_CALLBACK(&GreedyMember::negotiate),
                              share(m_mail), unshare, GConnectFlags(0));
        g_signal_connect_data(m_mail->webrtc, "on-ice-candidate", G_CALLBACK(&GreedyMember::candidate), share(m_mail),
                              unshare, GConnectFlags(0));
        QObject::connect(peer, &AgoraRtcPeerConnection::outgoingSignal, &m_context,
                         [this](const QByteArray &payload) { fromPeer(payload); });
        // What GStreamer's threads say reaches the peer on this thread, as the broker would bring it.
        QObject::connect(&m_delivery, &QTimer::timeout, &m_context, [this] {
            for (const QJsonObject &message : m_mail->take()) {
                if (m_peer)
                    m_peer->handleSignal(message);
            }
        });
        m_delivery.start(10);
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    }
    ~GreedyMember()
    {
        m_delivery.stop();
        AgoraRtcGst::release(m_pipeline, QStringLiteral("greedy member"));
    }
    bool started() const { return m_pipeline != nullptr; }

private:
    // What the member's GStreamer callbacks share with this thread; each callback holds a share.
    struct Mail
    {
        GstElement *webrtc = nullptr;
        std::mutex mutex;
        QList<QJsonObject> out;

        ~Mail()
        {
            if (webrtc)
                gst_object_unref(webrtc);
        }
        void post(const QJsonObject &message)
        {
            const std::lock_guard<std::mutex> lock(mutex);
            out.append(message);
        }
        QList<QJsonObject> take()
        {
            const std::lock_guard<std::mutex> lock(mutex);
            return std::exchange(out, {});
        }
    };
    using Share = std::shared_ptr<Mail>;
    // The share reaches GStreamer's threads through GLib's locks: handed over as the engine does.
    static gpointer share(const Share &mail)
    {
        auto *data = new Share(mail);
        AgoraRtcHandOver::released(data);
        return data;
    }
    static void unshare(gpointer data, GClosure * = nullptr)
    {
        AgoraRtcHandOver::acquired(data);
        delete static_cast<Share *>(data);
    }
    static Mail &mailOf(gpointer data)
    {
        AgoraRtcHandOver::acquired(data);
        return **static_cast<Share *>(data);
    }

    static void negotiate(GstElement *webrtc, gpointer data)
    {
        AgoraRtcHandOver::acquired(data);
        const Share &mail = *static_cast<Share *>(data);
        GstPromise *promise = gst_promise_new_with_change_func(
            [](GstPromise *promise, gpointer data) {
                Mail &mail = mailOf(data);
                GstWebRTCSessionDescription *offer = nullptr;
                gst_structure_get(gst_promise_get_reply(promise), "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer,
                                  nullptr);
                gst_promise_unref(promise);
                if (!offer)
                    return;
                g_signal_emit_by_name(mail.webrtc, "set-local-description", offer, nullptr);
                gchar *text = gst_sdp_message_as_text(offer->sdp);
                mail.post({{"type", "offer"}, {"sdp", QString::fromUtf8(text)}});
                g_free(text);
                gst_webrtc_session_description_free(offer);
            },
            share(mail), [](gpointer data) { unshare(data); });
        g_signal_emit_by_name(webrtc, "create-offer", nullptr, promise);
    }
    static void candidate(GstElement *, guint mline, gchar *candidate, gpointer data)
    {
        mailOf(data).post({{"type", "candidate"}, {"mline", int(mline)}, {"candidate", QString::fromUtf8(candidate)}});
    }
    void fromPeer(const QByteArray &payload)
    {
        const QJsonObject message = QJsonDocument::fromJson(payload).object();
        const QString type = message.value("type").toString();
        if (type == QLatin1String("answer")) {
            GstSDPMessage *sdp = nullptr;
            gst_sdp_message_new_from_text(message.value("sdp").toString().toUtf8().constData(), &sdp);
            GstWebRTCSessionDescription *answer = gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, sdp);
            g_signal_emit_by_name(m_mail->webrtc, "set-remote-description", answer, nullptr);
            gst_webrtc_session_description_free(answer);
        } else if (type == QLatin1String("candidate")) {
            g_signal_emit_by_name(m_mail->webrtc, "add-ice-candidate", guint(message.value("mline").toInt()),
                                  message.value("candidate").toString().toUtf8().constData());
        }
    }

    QPointer<AgoraRtcPeerConnection> m_peer;
    Share m_mail = std::make_shared<Mail>();
    GstElement *m_pipeline = nullptr;
    QObject m_context;
    QTimer m_delivery;
};

TEST(AgoraRtcMediaLimits, AMemberGetsOneReceiverOfEachKindWhateverItSends)
{
    LogCapture log;
    AgoraRtcPeerConnection::Options options;
    options.remoteUid = 7;
    options.offerer = false;
    options.session = QStringLiteral("greedy");
    options.loopbackOnly = true;
    options.speakerDevice = [] { return QString::fromLatin1(AgoraRtcMediaConfig::kNullSpeakerId); };
    auto peer = std::make_unique<AgoraRtcPeerConnection>(options);
    QSet<QString> sizes; // of the pictures shown
    int frames = 0;
    QObject::connect(peer.get(), &AgoraRtcPeerConnection::remoteFrame, [&](const QImage &frame) {
        sizes.insert(QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height()));
        ++frames;
    });
    ASSERT_TRUE(peer->start());
    GreedyMember member(peer.get());
    ASSERT_TRUE(member.started());

    // Pictures of one of its two streams, sound of one of its two; each further stream is said once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return frames >= 30; }, 20000)) << log.text().toStdString();
    EXPECT_EQ(sizes.size(), 1) << QStringList(sizes.values()).join(' ').toStdString();
    EXPECT_TRUE(testsupport::waitUntil([&] { return peer->remoteLevelDb() > -40; }, 10000)) << peer->remoteLevelDb();
    const QString text = log.text();
    EXPECT_EQ(text.count("media video stream from 7 beyond the first dropped"), 1) << text.toStdString();
    EXPECT_EQ(text.count("media audio stream from 7 beyond the first dropped"), 1) << text.toStdString();
    peer.reset();
}

TEST(AgoraRtcMediaLimits, IceServersComeFromTheSettingsWithoutShowingTheirPasswords)
{
    LogCapture log;
    qputenv("PEMVO_ICE_SERVERS", "stun://stun.example.org:3478, turn://alice:pa55word@turn.example.org:3478 "
                                 "turns://bob@turn.example.org:5349 ftp://carol:hunter2@example.org "
                                 "stun://second.example.org");
    const AgoraRtcMediaConfig::IceServers servers = AgoraRtcMediaConfig::iceServers();
    qunsetenv("PEMVO_ICE_SERVERS");
    EXPECT_EQ(servers.stun, "stun://stun.example.org:3478");
    EXPECT_EQ(servers.turns, QStringList{"turn://alice:pa55word@turn.example.org:3478"});
    // The refused entries are named in the log, their credentials not.
    const QString text = log.text();
    EXPECT_TRUE(text.contains("TURN server ignored, no user name or password: turns://***@turn.example.org:5349"));
    EXPECT_TRUE(text.contains("ICE server ignored, unknown scheme: ftp://***@example.org"));
    EXPECT_FALSE(text.contains("hunter2"));
    EXPECT_EQ(AgoraRtcMediaConfig::redactedServer("turn://alice:pa55word@turn.example.org:3478"),
              "turn://***@turn.example.org:3478");
    EXPECT_EQ(AgoraRtcMediaConfig::redactedServer("stun://stun.example.org"), "stun://stun.example.org");
}

} // namespace
