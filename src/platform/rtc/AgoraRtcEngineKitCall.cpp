// The media engine between members: the local capture pipelines, one peer connection per remote
// member, and the signalling that sets them up.
#include "general/utils/logger/Log.h"
#include "platform/rtc/AgoraRtcEngineKit.h"
#include "platform/rtc/AgoraRtcFrameView.h"
#include "platform/rtc/AgoraRtcGst.h"
#include "platform/rtc/AgoraRtcMediaChannel.h"
#include "platform/rtc/AgoraRtcMediaConfig.h"
#include "platform/rtc/AgoraRtcPeerConnection.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kCameraFps = 15;
constexpr int kMaxSessionLength = 64;
// A description is held to the same limit as the whole signalling message that carries it.
constexpr int kMaxSdpLength = AgoraRtcMediaChannel::kMaxSignalBytes;
constexpr int kMaxCandidateLength = 1024;

// Makes a value fit for a quoted property in a pipeline description. Quotes and backslashes are
// removed, not escaped, so nothing in the value can end the string early: ab"c becomes "abc".
QString quoted(QString value)
{
    return QLatin1Char('"') + value.remove(QLatin1Char('"')).remove(QLatin1Char('\\')) + QLatin1Char('"');
}

// 0-255, as the level reports of the recording test: -60 dBFS and below is silence.
qint64 volumeOf(double db)
{
    // Maps -60..0 dBFS linearly onto 0..255: -30 dB gives 127.5, rounded to 128. The clamp catches
    // levels outside that span, such as the -100 dB used for silence, which would give -170.
    return std::clamp(qint64(std::lround((db + 60.0) / 60.0 * 255.0)), qint64(0), qint64(255));
}

// Why a signalling message is unusable; empty when it is well formed.
QString malformation(const QJsonObject &message)
{
    const QString type = message.value(QStringLiteral("type")).toString();
    const QJsonValue session = message.value(QStringLiteral("session"));
    // The session ties a message to one connection attempt, so every type must carry one. A
    // missing key yields an undefined value, which fails isString() and is refused here too.
    if (!session.isString() || session.toString().isEmpty() || session.toString().size() > kMaxSessionLength)
        return QStringLiteral("no usable session");
    if (type == QLatin1String("offer") || type == QLatin1String("answer")) {
        const QJsonValue sdp = message.value(QStringLiteral("sdp"));
        if (!sdp.isString() || sdp.toString().isEmpty() || sdp.toString().size() > kMaxSdpLength)
            return QStringLiteral("no usable description");
    } else if (type == QLatin1String("candidate")) {
        const QJsonValue candidate = message.value(QStringLiteral("candidate"));
        const QJsonValue mline = message.value(QStringLiteral("mline"));
        // An empty candidate string passes, unlike an empty session or description. toInt(-1)
        // yields -1 for a number that is not whole, so an mline of 1.5 is refused like a negative
        // one; 0 to 15 are accepted.
        if (!candidate.isString() || candidate.toString().size() > kMaxCandidateLength || !mline.isDouble()
            || mline.toInt(-1) < 0 || mline.toInt(-1) > 15)
            return QStringLiteral("no usable candidate");
    } else if (type == QLatin1String("state")) {
        // Both flags must be real booleans, because onSignal reads them with toBool(), which would
        // turn a missing or mistyped value into false and so report the video as off.
        if (!message.value(QStringLiteral("audioMuted")).isBool()
            || !message.value(QStringLiteral("videoEnabled")).isBool())
            return QStringLiteral("no usable state");
    } else {
        return QStringLiteral("unknown type");
    }
    return {};
}

} // namespace

QSize AgoraRtcEngineKit::profileSize(int profile, bool swapWidthAndHeight)
{
    // Any profile other than 480P gets 640x360. Swapping gives the upright form, 360x640.
    const QSize size = profile == AgoraRtcVideoProfile480P ? QSize(640, 480) : QSize(640, 360);
    return swapWidthAndHeight ? size.transposed() : size;
}

bool AgoraRtcEngineKit::isPeerConnected(quint64 uid) const
{
    const AgoraRtcPeerConnection *peer = m_peers.value(uid);
    return peer && peer->isConnected();
}

double AgoraRtcEngineKit::remoteAudioLevelDb(quint64 uid) const
{
    // The capture threads walk m_peers under this mutex; holding it also keeps the peer from being
    // taken out and deleted while its level is read. An unknown uid reads as -100 dB.
    std::lock_guard<std::mutex> lock(m_peerMutex);
    const AgoraRtcPeerConnection *peer = m_peers.value(uid);
    return peer ? peer->remoteLevelDb() : -100.0;
}

// ---- local sources -------------------------------------------------------------------------

void AgoraRtcEngineKit::updateLocalSources()
{
    // A peer counts as soon as it is in m_peers, connected or not, so capture starts with the
    // first peer and ends when the last is dropped.
    const bool inCall = !m_peers.isEmpty();
    const bool testCamera =
        effectiveDevice(AgoraRtcDeviceTypeVideoCapture) == QLatin1String(AgoraRtcMediaConfig::kTestCameraId);
    // The test pattern runs for its preview or for the members; a real camera is opened by the
    // preview (QtMultimedia) and shared from there.
    const bool wantTestPattern =
        testCamera && (m_preview.testPattern || m_captureTest.testPattern || (inCall && m_localVideoEnabled));
    const QSize size = profileSize(m_videoProfile, m_swapWidthAndHeight);
    // The key describes the capture that should run, and empty means none. Comparing it with the
    // last key makes this method cheap to call after every change: a capture is restarted just
    // when its size or its need changes, for example from "test 640x360" to "test 640x480".
    const QString cameraKey =
        wantTestPattern ? QStringLiteral("test %1x%2").arg(size.width()).arg(size.height()) : QString();
    if (cameraKey != m_cameraCaptureKey) {
        // The old capture goes before the new one is made, so two never feed the members at once.
        m_cameraCapture.reset();
        m_cameraCaptureKey = cameraKey;
        if (!cameraKey.isEmpty()) {
            m_cameraCapture.reset(AgoraRtcGst::Capture::video(
                QStringLiteral("videotestsrc is-live=true pattern=smpte"), size.width(), size.height(), kCameraFps,
                [this](const QImage &frame) {
                    // Sending happens right on the capture's thread, while the views are widgets
                    // and may be touched on the main thread alone, so the same frame is queued
                    // there for display.
                    sendCameraFrame(frame);
                    QMetaObject::invokeMethod(
                        this, [this, frame] { showTestPatternFrame(frame); }, Qt::QueuedConnection);
                }));
        }
    }

    const QString microphone = effectiveDevice(AgoraRtcDeviceTypeAudioRecording);
    // The prefix keeps a call on the default microphone, whose id is empty, apart from no call at
    // all: "mic " against an empty key.
    const QString microphoneKey = inCall ? QStringLiteral("mic ") + microphone : QString();
    if (microphoneKey != m_microphoneCaptureKey) {
        m_microphoneCapture.reset();
        m_microphoneCaptureKey = microphoneKey;
        // With neither the test microphone nor pulsesrc available the source stays empty and
        // nothing is captured. The key is stored all the same, so the next attempt comes when the
        // microphone or the call state changes.
        QString source;
        if (microphone == QLatin1String(AgoraRtcMediaConfig::kTestMicrophoneId))
            source = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.25");
        else if (AgoraRtcGst::hasElement("pulsesrc"))
            source = microphone.isEmpty() ? QStringLiteral("pulsesrc")
                                          : QStringLiteral("pulsesrc device=") + quoted(microphone);
        if (inCall && !source.isEmpty())
            m_microphoneCapture.reset(
                AgoraRtcGst::Capture::audio(source, [this](const QByteArray &pcm) { sendMicrophoneFrame(pcm); }));
    }
}

void AgoraRtcEngineKit::showTestPatternFrame(const QImage &frame)
{
    for (CameraPipeline *pipeline : {&m_preview, &m_captureTest}) {
        // Frames arrive queued, so the preview or test may have ended, or its widget been
        // destroyed, since this one was captured.
        if (!pipeline->testPattern || !pipeline->widget)
            continue;
        // The cast is unchecked: a pipeline with testPattern set must have an AgoraRtcFrameView as
        // its widget.
        static_cast<AgoraRtcFrameView *>(pipeline->widget.data())->setFrame(frame);
        if (pipeline == &m_preview && !pipeline->firstFrameReported) {
            pipeline->firstFrameReported = true;
            if (AgoraRtcEngineDelegate *d = delegate())
                d->rtcEngineFirstLocalVideoFrameWithSize(this, QSizeF(frame.size()), 0);
        }
    }
}

void AgoraRtcEngineKit::sendCameraFrame(const QImage &frame)
{
    if (!m_sendCamera)
        return;
    // QImage shares its pixels until written to, so a filter that paints on this copy leaves the
    // frame shown in the local preview as it was.
    QImage outgoing = frame;
    {
        std::lock_guard<std::mutex> hooks(m_sendHooksMutex);
        if (m_outgoingFilter)
            m_outgoingFilter(outgoing);
    }
    // Held over the whole loop: dropPeer takes a peer out under the same mutex before deleting it,
    // so no peer in this loop can vanish during a push.
    std::lock_guard<std::mutex> lock(m_peerMutex);
    for (AgoraRtcPeerConnection *peer : std::as_const(m_peers))
        peer->pushVideo(outgoing);
}

// Handles one block of 16-bit mono sound in a fixed order: observer, mixing, mute, level, sending.
// The observer therefore gets the microphone before mixing and even while muted, whereas the level
// describes what the members receive.
void AgoraRtcEngineKit::sendMicrophoneFrame(QByteArray pcm)
{
    // Recorded sound passes the audio-frame observer before it is measured and sent; the lock keeps
    // an observer being unregistered from going while it runs.
    std::unique_lock<std::mutex> hooks(m_sendHooksMutex);
    if (agora::media::IAudioFrameObserver *observer = m_audioFrameObserver) {
        agora::media::AudioFrame frame;
        // Two bytes make a sample, so a block of 960 bytes holds 480.
        frame.samples = int(pcm.size() / 2);
        frame.bytesPerSample = 2;
        frame.channels = 1;
        frame.samplesPerSec = AgoraRtcGst::kAudioRate;
        // data() detaches the array from any other holder, so the observer can change the samples
        // in place and its changes are what gets sent.
        frame.buffer = pcm.data();
        observer->onRecordAudioFrame(frame);
    }
    hooks.unlock();
    {
        // The courseware sound joins (or replaces) the microphone's.
        std::lock_guard<std::mutex> lock(m_mixMutex);
        if (!m_mixPending.isEmpty()) {
            // Takes no more than one block's worth and leaves the rest for the next blocks, so the
            // microphone sets the pace at which the courseware sound goes out. A shorter remainder
            // covers just the start of the block.
            const QByteArray mix = m_mixPending.left(pcm.size());
            m_mixPending.remove(0, mix.size());
            auto *out = reinterpret_cast<qint16 *>(pcm.data());
            const auto *in = reinterpret_cast<const qint16 *>(mix.constData());
            const bool replaces = m_mixReplaces;
            // The sum is made in int and then limited, since it can exceed 16 bits: 30000 + 10000
            // becomes 32767 instead of wrapping to a negative sample.
            for (qsizetype i = 0; i < mix.size() / 2; ++i)
                out[i] = qint16(std::clamp(int(replaces ? 0 : out[i]) + int(in[i]), -32768, 32767));
        }
    }
    // Muting overwrites the block with silence, mixed sound included, but still sends it, so the
    // members' stream goes on without a gap.
    if (m_sendAudioMuted)
        pcm.fill('\0');
    const double db = AgoraRtcGst::rmsDb(reinterpret_cast<const qint16 *>(pcm.constData()), pcm.size() / 2);
    // Smooths the level as power, not as decibels: 85% of the old value and 15% of the new. A jump
    // from -100 dB to a full-scale 0 dB block reads about -8.2 dB after one block and climbs from
    // there.
    const double power = 0.85 * std::pow(10.0, m_localLevelDb.load() / 10.0) + 0.15 * std::pow(10.0, db / 10.0);
    // The floor keeps log10 away from zero and matches the -100 dB that stands for silence
    // elsewhere.
    m_localLevelDb = power <= 1e-10 ? -100.0 : 10.0 * std::log10(power);
    std::lock_guard<std::mutex> lock(m_peerMutex);
    for (AgoraRtcPeerConnection *peer : std::as_const(m_peers))
        peer->pushAudio(pcm);
}

void AgoraRtcEngineKit::reportVolumes()
{
    if (m_peers.isEmpty())
        return;
    // The local member is listed first, under uid 0.
    QList<AgoraRtcAudioVolumeInfo> speakers{{0, volumeOf(m_localLevelDb)}};
    qint64 total = speakers.first().volume;
    for (auto it = m_peers.cbegin(); it != m_peers.cend(); ++it) {
        // A member muted here still sends sound, so its measured level is replaced by 0.
        const qint64 volume = m_remoteAudioMuted.value(it.key()) ? 0 : volumeOf(it.value()->remoteLevelDb());
        speakers.append({it.key(), volume});
        // The total is the loudest single volume, not a sum: 128 and 200 give 200.
        total = std::max(total, volume);
    }
    if (AgoraRtcEngineDelegate *d = delegate())
        d->rtcEngineReportAudioVolumeIndicationOfSpeakers(this, speakers, total);
}

void AgoraRtcEngineKit::startOutgoingMix(const QString &path, bool replace)
{
    // Ends the earlier mix first, so that none of its leftover sound is heard in the new one.
    stopOutgoingMix();
    m_mixPath = path;
    m_mixReplaces = replace;
    m_mixCapture.reset(AgoraRtcGst::Capture::audio(
        QStringLiteral("filesrc name=file ! decodebin"),
        [this](const QByteArray &pcm) {
            std::lock_guard<std::mutex> lock(m_mixMutex);
            m_mixPending.append(pcm);
            // At most a second ahead of the microphone; older sound is dropped.
            const qsizetype limit = AgoraRtcGst::kAudioRate * 2;
            if (m_mixPending.size() > limit)
                m_mixPending.remove(0, m_mixPending.size() - limit);
        },
        true, path));
}

void AgoraRtcEngineKit::stopOutgoingMix()
{
    // The capture goes first: were the buffer cleared before it, a last block could still be
    // appended. It also goes before the lock is taken, because its callback waits for the same
    // mutex.
    m_mixCapture.reset();
    std::lock_guard<std::mutex> lock(m_mixMutex);
    m_mixPending.clear();
}

// ---- peer connections ----------------------------------------------------------------------

void AgoraRtcEngineKit::connectPeer(quint64 uid)
{
    // The member with the lower uid offers, so that two members joining at once never both do.
    if (!m_joined || m_localUid > uid || m_peers.contains(uid))
        return;
    // The random session, at most 16 hex digits, tells this attempt's messages from those of
    // earlier ones with the same member.
    startPeer(uid, true, QString::number(QRandomGenerator::global()->generate64(), 16));
}

void AgoraRtcEngineKit::startPeer(quint64 uid, bool offerer, const QString &session)
{
    AgoraRtcPeerConnection::Options options;
    options.remoteUid = uid;
    options.offerer = offerer;
    options.session = session;
    options.iceServers = AgoraRtcMediaConfig::iceServers();
    options.loopbackOnly = AgoraRtcMediaConfig::iceLoopbackOnly();
    options.speakerDevice = effectiveDevice(AgoraRtcDeviceTypeAudioPlayout);
    auto *peer = new AgoraRtcPeerConnection(options, this);
    // The connections are made before start(), so that signals sent while starting are not lost.
    connect(peer, &AgoraRtcPeerConnection::outgoingSignal, this, [this, uid](const QByteArray &payload) {
        if (m_channel && !m_channel->sendSignal(uid, payload))
            logWarning(QStringLiteral("media signalling to %1 not sent").arg(uid));
    });
    // Passes the peer itself, not its uid, so that onRemoteFrame can tell a replaced connection's
    // late frame from one of the current connection.
    connect(peer, &AgoraRtcPeerConnection::remoteFrame, this,
            [this, peer](const QImage &frame) { onRemoteFrame(peer, frame); });
    connect(peer, &AgoraRtcPeerConnection::connectedChanged, this, [this, peer](bool connected) {
        if (!connected)
            return;
        logInfo(QStringLiteral("media connection to %1 up").arg(peer->remoteUid()));
        // A connection that came up ends the back-off, so a later failure is retried after one
        // second again.
        m_peerAttempts.remove(peer->remoteUid());
        // The other side assumes video is on until told otherwise, so it needs the real state as
        // soon as the connection is up.
        sendLocalState(peer);
    });
    connect(peer, &AgoraRtcPeerConnection::failed, this,
            [this, uid] { peerFailed(uid, QStringLiteral("its connection failed")); });
    // The local choice to mute a member outlives its connection and is applied again to each new
    // one.
    peer->setPlaybackMuted(m_remoteAudioMuted.value(uid));
    if (!peer->start()) {
        // This peer was not yet put into m_peers, so dropPeer would not find it and it has to be
        // deleted here.
        delete peer;
        peerFailed(uid, QStringLiteral("it cannot start"));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_peerMutex);
        m_peers.insert(uid, peer);
    }
    m_remoteVideoEnabled.insert(uid, true);
    // The peer is the timer's context, so the timer dies with it and cannot close a successor for
    // the same member.
    QTimer::singleShot(kPeerUpTimeoutMs, peer, [this, peer] {
        if (!peer->isConnected())
            peerFailed(peer->remoteUid(), QStringLiteral("it was not up within %1 s").arg(kPeerUpTimeoutMs / 1000));
    });
    // The first peer makes this a call, which starts the microphone.
    updateLocalSources();
}

void AgoraRtcEngineKit::peerFailed(quint64 uid, const QString &why)
{
    dropPeer(uid);
    // Retrying is left to the side that offers, the lower uid: between 5 and 9, member 5 tries
    // again and 9 waits for its offer. A member that has left is not retried at all.
    if (!m_remoteMembers.contains(uid) || m_localUid > uid) {
        // The member offers again itself.
        logWarning(QStringLiteral("media connection to %1 closed: %2").arg(uid).arg(why));
        return;
    }
    const int attempt = m_peerAttempts.value(uid) + 1;
    m_peerAttempts.insert(uid, attempt);
    // The pause doubles from 1000 ms: 1, 2, 4, 8, 16 seconds, then 30, as 32000 is cut to the
    // maximum. Limiting the shift to 5 keeps it from overflowing after many failures.
    const int delay = std::min(kPeerRetryMaxMs, 1000 << std::min(attempt - 1, 5));
    logWarning(QStringLiteral("media connection to %1 closed: %2; try %3 in %4 ms")
                   .arg(uid)
                   .arg(why)
                   .arg(attempt + 1)
                   .arg(delay));
    // Kept for comparison alone and not dereferenced: once the channel has been left or replaced,
    // the pending retry does nothing.
    AgoraRtcMediaChannel *channel = m_channel.get();
    QTimer::singleShot(delay, this, [this, uid, channel] {
        if (channel == m_channel.get() && m_remoteMembers.contains(uid))
            connectPeer(uid);
    });
}

// Forgets everything tied to one connection and works without one too, so peerFailed can call it
// for a peer that did not start. Mute choices, the canvas and the attempt count stay for the next
// connection.
void AgoraRtcEngineKit::dropPeer(quint64 uid)
{
    AgoraRtcPeerConnection *peer = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_peerMutex);
        // Taken out under the lock but deleted after it: from here on the capture threads cannot
        // reach the peer, and they are not held up by its teardown.
        peer = m_peers.take(uid);
    }
    if (peer) {
        // Keeps signals sent during the deletion from coming back into this engine, where a
        // failure would start another retry.
        peer->disconnect(this);
        delete peer;
    }
    m_firstFrameReported.remove(uid);
    m_remoteFrames.remove(uid);
    m_remoteVideoEnabled.remove(uid);
    clearRemoteView(uid);
    updateLocalSources();
}

void AgoraRtcEngineKit::dropAllPeers()
{
    // A copy of the keys, as dropPeer removes entries from m_peers during the loop.
    const QList<quint64> uids = m_peers.keys();
    for (quint64 uid : uids)
        dropPeer(uid);
    m_peerAttempts.clear();
}

void AgoraRtcEngineKit::clearRemoteView(quint64 uid)
{
    const AgoraRtcVideoCanvas canvas = m_remoteCanvases.value(uid);
    if (AgoraRtcFrameView *view = AgoraRtcFrameView::of(canvas.view))
        view->clear();
}

void AgoraRtcEngineKit::onRemoteFrame(AgoraRtcPeerConnection *peer, const QImage &frame)
{
    // Drops a frame from a connection that has since been closed or replaced.
    if (!peer || m_peers.value(peer->remoteUid()) != peer)
        return;
    const quint64 uid = peer->remoteUid();
    // A frame that arrives after the member turned its video off would otherwise fill the cleared
    // view again and count as a new first frame.
    if (!m_remoteVideoEnabled.value(uid, true))
        return;
    if (!m_firstFrameReported.contains(uid)) {
        m_firstFrameReported.insert(uid);
        if (AgoraRtcEngineDelegate *d = delegate())
            d->rtcEngineFirstRemoteVideoDecodedOfUid(this, uid, QSizeF(frame.size()),
                                                     m_joinClock.isValid() ? m_joinClock.elapsed() : 0);
    }
    // The last picture is kept, and the first one reported, even for a member muted here; muting
    // affects just the drawing below.
    m_remoteFrames.insert(uid, frame);
    if (m_remoteVideoMuted.value(uid))
        return;
    const AgoraRtcVideoCanvas canvas = m_remoteCanvases.value(uid);
    if (!canvas.view)
        return;
    // A view already on the canvas is used again; otherwise one is made there with the canvas's
    // render mode.
    AgoraRtcFrameView *view = AgoraRtcFrameView::of(canvas.view);
    (view ? view : new AgoraRtcFrameView(canvas.view, canvas.renderMode))->setFrame(frame);
    ++m_remoteFramesDrawn[uid];
    if (m_remoteFrameObserver)
        m_remoteFrameObserver(uid, frame);
}

// ---- signalling ------------------------------------------------------------------------------

void AgoraRtcEngineKit::sendLocalState(AgoraRtcPeerConnection *peer)
{
    if (!m_channel || !peer)
        return;
    // The session lets the receiver ignore a state that belongs to a connection it has already
    // replaced.
    const QJsonObject state{{QStringLiteral("type"), QStringLiteral("state")},
                            {QStringLiteral("session"), peer->session()},
                            {QStringLiteral("audioMuted"), m_localAudioMuted},
                            {QStringLiteral("videoEnabled"), m_localVideoEnabled}};
    m_channel->sendSignal(peer->remoteUid(), QJsonDocument(state).toJson(QJsonDocument::Compact));
}

void AgoraRtcEngineKit::sendLocalStateToAll()
{
    for (AgoraRtcPeerConnection *peer : std::as_const(m_peers))
        sendLocalState(peer);
}

void AgoraRtcEngineKit::onSignal(AgoraRtcMediaChannel *channel, quint64 from, const QByteArray &payload)
{
    // Ignores messages still arriving from a channel that was left or replaced.
    if (channel != m_channel.get() || !m_joined)
        return;
    if (!m_remoteMembers.contains(from)) {
        logWarning(QStringLiteral("media signalling from %1 dropped: not a member of the channel").arg(from));
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    const QJsonObject message = document.object();
    // A payload that fails to parse gives a null document, which is not an object, so it is
    // refused here along with arrays.
    const QString why = document.isObject() ? malformation(message) : QStringLiteral("not a JSON object");
    if (!why.isEmpty()) {
        logWarning(QStringLiteral("media signalling from %1 refused: %2").arg(from).arg(why));
        return;
    }
    const QString type = message.value(QStringLiteral("type")).toString();
    const QString session = message.value(QStringLiteral("session")).toString();
    AgoraRtcPeerConnection *peer = m_peers.value(from);
    if (type == QLatin1String("offer")) {
        // The same rule as in connectPeer, seen from the other side: member 5 drops an offer from
        // member 9, because 5 is the one to offer.
        if (m_localUid < from) {
            logWarning(QStringLiteral("media offer from %1 dropped: this member offers").arg(from));
            return;
        }
        // A new offer replaces the member's earlier connection (it came back, or tries again).
        if (peer && peer->session() != session)
            dropPeer(from);
        // A repeated offer of the same session keeps the existing peer and is passed on to it
        // below.
        if (!m_peers.contains(from))
            startPeer(from, false, session);
        // Looked up again because the earlier pointer may have been deleted by dropPeer. It is
        // null if startPeer failed, and the check below then ends the handling.
        peer = m_peers.value(from);
    }
    if (!peer || peer->session() != session)
        return; // of a connection already closed
    if (type == QLatin1String("state")) {
        const bool audioMuted = message.value(QStringLiteral("audioMuted")).toBool();
        const bool videoEnabled = message.value(QStringLiteral("videoEnabled")).toBool();
        // Read before it is overwritten, so that the delegate hears of the video just when it
        // changed; the audio state is reported with each message.
        const bool videoWasEnabled = m_remoteVideoEnabled.value(from, true);
        m_remoteVideoEnabled.insert(from, videoEnabled);
        if (!videoEnabled) {
            // The next picture is a new stream start.
            m_firstFrameReported.remove(from);
            clearRemoteView(from);
        }
        if (AgoraRtcEngineDelegate *d = delegate()) {
            d->rtcEngineDidAudioMuted(this, audioMuted, from);
            if (videoEnabled != videoWasEnabled)
                d->rtcEngineDidVideoEnabled(this, videoEnabled, from);
        }
        return;
    }
    // Offers, answers and candidates of the current session are left to the peer connection.
    peer->handleSignal(message);
}
