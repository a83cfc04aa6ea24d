/*
 * Passes the gateway's media calls to the engine and turns the engine's events into log lines and
 * calls on two receivers: the room receiver held by the gateway, and testDelegate held here. User
 * ids arrive as text and are parsed to a uid before the engine sees them; uids go back to the room
 * receiver as decimal text. A remote picture starts with its first decoded frame, which makes
 * createCanvasView build a widget, bind it to the uid and hand it over. Key renewal crosses both
 * halves: an expiry is passed to the receiver, renewChannelKey gives the engine a key, and the
 * engine's success report clears the retry count.
 */
#include "modules/learn/vendor/LearnVendorMedia.h"

#include "general/utils/logger/Log.h"
#include "modules/learn/vendor/LearnVendorKit.h"
#include "platform/rtc/AgoraRtcEngineKit.h"

#include <QWidget>

#include <limits>

namespace {

QString sizeText(QSizeF size)
{
    return QStringLiteral("(%1, %2)").arg(size.width()).arg(size.height());
}

// What a media operation answers for a user id that is not a uid.
constexpr int kInvalidUid = -int(AgoraRtcErrorCodeInvalidArgument);

} // namespace

LearnVendorMedia::LearnVendorMedia(LearnVendorKit &gateway, AgoraRtcEngineApi *engine)
    : m_gateway(gateway)
    , agoraKit(engine)
{
}

// ---- media operations ------------------------------------------------------------------------

int LearnVendorMedia::enableLocalAudio()
{
    // Switches the engine's audio on as a whole, while openLocalAudio and closeLocalAudio only
    // unmute and mute the outgoing stream.
    return agoraKit->enableAudio();
}

int LearnVendorMedia::openLocalAudio()
{
    // The engine's flag means "muted", so opening passes false and closing passes true, here and
    // in the remote calls below.
    return agoraKit->muteLocalAudioStream(false);
}

int LearnVendorMedia::closeLocalAudio()
{
    return agoraKit->muteLocalAudioStream(true);
}

int LearnVendorMedia::openRemoteAudio(const QString &id)
{
    const auto uid = LearnVendorKit::parseUid(id);
    // An id that does not parse never reaches the engine; the caller gets a negated error code, so
    // a test for nonzero catches it too.
    return uid ? agoraKit->muteRemoteAudioStream(*uid, false) : kInvalidUid;
}

int LearnVendorMedia::closeRemoteAudio(const QString &id)
{
    const auto uid = LearnVendorKit::parseUid(id);
    return uid ? agoraKit->muteRemoteAudioStream(*uid, true) : kInvalidUid;
}

int LearnVendorMedia::playMixAudio(const QString &fileURL)
{
    // In Agora's argument order: no loopback, so the others in the call hear the file as well; no
    // replacing, so the microphone stays audible over it; and -1 cycles, so it repeats until
    // stopMixAudio.
    return agoraKit->startAudioMixing(fileURL, false, false, -1);
}

int LearnVendorMedia::pauseMixAudio()
{
    return agoraKit->pauseAudioMixing();
}

int LearnVendorMedia::resumeMixAudio()
{
    return agoraKit->resumeAudioMixing();
}

int LearnVendorMedia::stopMixAudio()
{
    return agoraKit->stopAudioMixing();
}

int LearnVendorMedia::startRecording(const QString &key)
{
    return agoraKit->startRecordingService(key);
}

int LearnVendorMedia::stopRecording(const QString &key)
{
    return agoraKit->stopRecordingService(key);
}

// Returns a new widget without a parent and keeps no pointer to it, so the caller has to take
// ownership.
QWidget *LearnVendorMedia::enableLocalVideo()
{
    agoraKit->enableLocalVideo(true);
    agoraKit->setChannelProfile(AgoraRtcChannelProfileCommunication);
    agoraKit->enableVideo();
    agoraKit->setVideoProfile(AgoraRtcVideoProfile360P, false);
    AgoraRtcVideoCanvas canvas;
    // Uid 0 stands for the local user in Agora's calls.
    canvas.uid = 0;
    auto *view = new QWidget;
    view->setGeometry(defaultLocalVideoFrame.toRect());
    canvas.view = view;
    // Hidden mode fills the view and crops the rest: a 640 by 360 picture in a 260 by 194 view is
    // scaled by about 0.54 to 345 by 194, and the extra width is cut off.
    canvas.renderMode = AgoraRtcRenderModeHidden;
    agoraKit->setupLocalVideo(canvas);
    return canvas.view;
}

int LearnVendorMedia::openLocalVideo()
{
    const int code = agoraKit->enableLocalVideo(true);
    const int preview = agoraKit->startPreview();
    // Both calls run whatever the first one answers, and the first nonzero code is reported: -2
    // and 0 give -2, 0 and -3 give -3.
    return code != 0 ? code : preview;
}

int LearnVendorMedia::closeLocalVideo()
{
    // The reverse order of openLocalVideo. A failing stopPreview does not keep the next call from
    // switching the video off.
    const int code = agoraKit->stopPreview();
    const int disabled = agoraKit->enableLocalVideo(false);
    return code != 0 ? code : disabled;
}

int LearnVendorMedia::openRemoteVideo(const QString &id)
{
    const auto uid = LearnVendorKit::parseUid(id);
    return uid ? agoraKit->muteRemoteVideoStream(*uid, false) : kInvalidUid;
}

int LearnVendorMedia::closeRemoteVideo(const QString &id)
{
    const auto uid = LearnVendorKit::parseUid(id);
    return uid ? agoraKit->muteRemoteVideoStream(*uid, true) : kInvalidUid;
}

void LearnVendorMedia::createCanvasView(uint64_t uid)
{
    // Without a receiver nobody would take the widget, so none is made.
    if (!m_gateway.roomDelegate)
        return;
    AgoraRtcVideoCanvas canvas;
    canvas.uid = uid;
    auto *view = new QWidget;
    view->setGeometry(defaultRemoteVideoFrame.toRect());
    canvas.view = view;
    canvas.renderMode = AgoraRtcRenderModeHidden;
    agoraKit->setupRemoteVideo(canvas);
    // The receiver is held weakly, so it is asked for again after the engine call; the widget has
    // no parent and passes to it here.
    if (auto *d = m_gateway.roomDelegate.get())
        d->remoteVideoReadyWithView(view, QString::number(uid));
    else
        delete view;
}

int LearnVendorMedia::shareScreen(uint64_t wid)
{
    // The shared screen gets a higher profile than the 360P set in enableLocalVideo, and
    // stopScreenShare puts 360P back. Only the capture's code is returned.
    agoraKit->setVideoProfile(AgoraRtcVideoProfile480P, false);
    return agoraKit->startScreenCapture(wid);
}

int LearnVendorMedia::stopScreenShare()
{
    agoraKit->setVideoProfile(AgoraRtcVideoProfile360P, false);
    return agoraKit->stopScreenCapture();
}

int LearnVendorMedia::renewChannelKey(const QString &key)
{
    return agoraKit->renewChannelKey(key);
}

// Asks the engine afresh on each call and keeps the answer in the field for that kind of device,
// so the fields hold the lists of the last call, not the current state.
AgoraRtcDeviceInfoList LearnVendorMedia::loadDeviceOf(int64_t type)
{
    switch (type) {
    case AgoraRtcDeviceTypeAudioRecording:
        recordingDevices = agoraKit->enumerateDevices(int(type));
        return recordingDevices;
    case AgoraRtcDeviceTypeAudioPlayout:
        playoutDevices = agoraKit->enumerateDevices(int(type));
        return playoutDevices;
    case AgoraRtcDeviceTypeVideoCapture:
        captureDevices = agoraKit->enumerateDevices(int(type));
        return captureDevices;
    default:
        // The range check comes before the narrowing to int: 4294967297 would otherwise typically
        // turn into 1 and ask for another kind of device. The answer for an unknown type is
        // dropped and the caller gets an empty list.
        if (type >= std::numeric_limits<int>::min() && type <= std::numeric_limits<int>::max())
            agoraKit->enumerateDevices(int(type));
        return {};
    }
}

// ---- device test -----------------------------------------------------------------------------

int LearnVendorMedia::setDevice(int type, const QString &deviceId)
{
    return agoraKit->setDevice(type, deviceId);
}

int LearnVendorMedia::monitorDeviceChange(bool enabled)
{
    return agoraKit->monitorDeviceChange(enabled);
}

int LearnVendorMedia::setLocalVideoEnabled(bool enabled)
{
    // Unlike openLocalVideo and closeLocalVideo, this leaves the preview as it is.
    return agoraKit->enableLocalVideo(enabled);
}

int LearnVendorMedia::startRecordingDeviceTest(int indicationIntervalMs)
{
    // The measured levels come back through reportAudioVolumeIndication, which passes them to
    // testDelegate.
    return agoraKit->startRecordingDeviceTest(indicationIntervalMs);
}

int LearnVendorMedia::stopRecordingDeviceTest()
{
    return agoraKit->stopRecordingDeviceTest();
}

int LearnVendorMedia::startPlaybackDeviceTest(const QString &audioFileName)
{
    return agoraKit->startPlaybackDeviceTest(audioFileName);
}

int LearnVendorMedia::stopPlaybackDeviceTest()
{
    return agoraKit->stopPlaybackDeviceTest();
}

int LearnVendorMedia::startCaptureDeviceTest(QWidget *view)
{
    // The engine is given the widget itself, so it should stay alive until stopCaptureDeviceTest.
    return agoraKit->startCaptureDeviceTest(view);
}

int LearnVendorMedia::stopCaptureDeviceTest()
{
    return agoraKit->stopCaptureDeviceTest();
}

// ---- media engine events ---------------------------------------------------------------------

void LearnVendorMedia::connectionDidInterrupted()
{
    logError(QStringLiteral("Connection Interrupted"));
}

void LearnVendorMedia::connectionDidLost()
{
    logError(QStringLiteral("Connection Lost"));
}

void LearnVendorMedia::didOccurError(qint64 errorCode)
{
    logError(QStringLiteral("didOccurError ") + QString::number(errorCode));
    // Only a not-ready error is offered to the gateway, with its code negated. If the gateway does
    // not take it, the next check ends the handling, as it is no key expiry.
    if (errorCode == AgoraRtcErrorCodeNotReady && m_gateway.enterRoomFailedLater(-int(errorCode)))
        return;
    if (errorCode != AgoraRtcErrorCodeChannelKeyExpired)
        return;
    // With a limit of 3, say, the first three expiries are passed on and a fourth is only logged,
    // until the count goes back to 0.
    if (videoKeyExpiredRetryTimes >= LearnVendorKit::kMaxVideoKeyExpiredRetryTimes)
        return;
    // Counted before the receiver is called, so a reset that happens during tokenExpired is not
    // overwritten, and an expiry counts even when there is no receiver.
    ++videoKeyExpiredRetryTimes;
    if (auto *d = m_gateway.roomDelegate.get())
        d->tokenExpired();
}

void LearnVendorMedia::firstRemoteVideoDecodedOfUid(quint64 uid, QSizeF size)
{
    logInfo(QStringLiteral("firstRemoteVideo: ") + QString::number(uid) + QStringLiteral(":") + sizeText(size));
    // No record of earlier views is kept: if the event comes again for a uid, the receiver gets
    // another new widget for it.
    createCanvasView(uid);
}

void LearnVendorMedia::firstLocalVideoFrameWithSize(QSizeF size)
{
    logInfo(QStringLiteral("firstLocalVideoFrameWithSize: ") + sizeText(size));
    if (auto *d = m_gateway.roomDelegate.get())
        d->localVideoReady();
}

void LearnVendorMedia::didJoinedOfUid(quint64 uid)
{
    logInfo(QStringLiteral("----didJoinedOfUid: ") + QString::number(uid));
}

void LearnVendorMedia::didOfflineOfUid(quint64 uid)
{
    logInfo(QStringLiteral("----didOfflineOfUid: ") + QString::number(uid));
    // The same decimal text that createCanvasView passed along with the view, so the receiver can
    // match the two.
    if (auto *d = m_gateway.roomDelegate.get())
        d->remoteVideoLeaveWithUserId(QString::number(uid));
}

void LearnVendorMedia::didAudioMuted(quint64 uid)
{
    // Muting is only logged, as are joining and video switching; the room receiver is not told.
    logInfo(QStringLiteral("----didAudioMuted: ") + QString::number(uid));
}

void LearnVendorMedia::didVideoEnabled(bool enabled, quint64 uid)
{
    logInfo(QStringLiteral("----didVideoEnabled: ") + QString::number(uid) + QStringLiteral(" --- ")
            + (enabled ? QStringLiteral("true") : QStringLiteral("false")));
}

void LearnVendorMedia::didVideoMuted(quint64 uid)
{
    logInfo(QStringLiteral("----didVideoMuted: ") + QString::number(uid));
}

void LearnVendorMedia::remoteVideoStats(const AgoraRtcRemoteVideoStats &s)
{
    logInfo(QStringLiteral("----remoteVideoStats: %1|%2|%3|%4|%5|%6|%7")
                .arg(s.uid)
                .arg(s.delay)
                .arg(s.width)
                .arg(s.height)
                .arg(s.receivedBitrate)
                .arg(s.receivedFrameRate)
                .arg(s.rxStreamType));
}

void LearnVendorMedia::deviceStateChanged(qint64 deviceType)
{
    // The receiver learns only which kind of device changed. The lists kept here stay as they were
    // until loadDeviceOf is called again.
    auto *d = testDelegate.get();
    if (!d)
        return;
    switch (deviceType) {
    case AgoraRtcDeviceTypeAudioRecording:
        d->microphoneDevicesChanged();
        break;
    case AgoraRtcDeviceTypeAudioPlayout:
        d->speakerDevicesChanged();
        break;
    case AgoraRtcDeviceTypeVideoCapture:
        d->cameraDevicesChanged();
        break;
    default:
        break;
    }
}

void LearnVendorMedia::reportAudioVolumeIndication(qint64 totalVolume)
{
    if (auto *d = testDelegate.get())
        d->onMicrophoneVolume(totalVolume);
}

// A failed call, or a report without a name, leaves the retry count alone.
void LearnVendorMedia::didApiCallExecute(const std::optional<QString> &api, qint64 error)
{
    // A renewed key that the engine took: the next expiry of this lesson may be renewed again.
    if (error == 0 && api && *api == QLatin1String(AgoraRtcApiRenewChannelKey))
        videoKeyExpiredRetryTimes = 0;
}
