// The gateway's media half: the local and remote audio and video, the room, the device tests and
// the media engine's events.
#include "modules/learn/vendor/LearnVendorKit.h"

#include "general/utils/logger/Log.h"
#include "platform/rtc/AgoraRtcEngineKit.h"

#include <QPointer>
#include <QWidget>

#include <limits>

namespace {

// Formats a size for the log: 640 by 360 becomes "(640, 360)".
QString sizeText(QSizeF size)
{
    return QStringLiteral("(%1, %2)").arg(size.width()).arg(size.height());
}

// What a media operation answers for a user id that is not a uid.
constexpr int kInvalidUid = -int(AgoraRtcErrorCodeInvalidArgument);

} // namespace

// ---- media operations ------------------------------------------------------------------------

int LearnVendorKit::enableLocalAudio()
{
    return agoraKit->enableAudio();
}

int LearnVendorKit::openLocalAudio()
{
    // The engine speaks of muting and the gateway of opening, so the flag is inverted: false opens
    // the microphone stream, true closes it.
    return agoraKit->muteLocalAudioStream(false);
}

int LearnVendorKit::closeLocalAudio()
{
    return agoraKit->muteLocalAudioStream(true);
}

int LearnVendorKit::openRemoteAudio(const QString &id)
{
    const auto uid = parseUid(id);
    // The id must be a decimal uid: "42" reaches the engine as 42, while "abc" or an empty id
    // answers kInvalidUid without a call. closeRemoteAudio and the two remote video methods follow
    // the same pattern.
    return uid ? agoraKit->muteRemoteAudioStream(*uid, false) : kInvalidUid;
}

int LearnVendorKit::closeRemoteAudio(const QString &id)
{
    const auto uid = parseUid(id);
    return uid ? agoraKit->muteRemoteAudioStream(*uid, true) : kInvalidUid;
}

int LearnVendorKit::playMixAudio(const QString &fileURL)
{
    return agoraKit->startAudioMixing(fileURL, false, false, -1);
}

int LearnVendorKit::pauseMixAudio()
{
    return agoraKit->pauseAudioMixing();
}

int LearnVendorKit::resumeMixAudio()
{
    return agoraKit->resumeAudioMixing();
}

int LearnVendorKit::stopMixAudio()
{
    return agoraKit->stopAudioMixing();
}

int LearnVendorKit::startRecording(const QString &key)
{
    return agoraKit->startRecordingService(key);
}

int LearnVendorKit::stopRecording(const QString &key)
{
    return agoraKit->stopRecordingService(key);
}

QWidget *LearnVendorKit::enableLocalVideo()
{
    // The engine is prepared before a view is attached: camera on, channel profile, video on,
    // picture size. The caller gets the view whatever these calls answer, so a returned view does
    // not prove that the camera is running.
    agoraKit->enableLocalVideo(true);
    agoraKit->setChannelProfile(AgoraRtcChannelProfileCommunication);
    agoraKit->enableVideo();
    agoraKit->setVideoProfile(AgoraRtcVideoProfile360P, false);
    AgoraRtcVideoCanvas canvas;
    canvas.uid = 0;
    // Created without a parent, so nothing in Qt deletes it until the caller takes it over. The
    // default frame is kept in floating point and rounded to whole pixels for the widget.
    auto *view = new QWidget;
    view->setGeometry(defaultLocalVideoFrame.toRect());
    canvas.view = view;
    canvas.renderMode = AgoraRtcRenderModeHidden;
    agoraKit->setupLocalVideo(canvas);
    return canvas.view;
}

int LearnVendorKit::openLocalVideo()
{
    const int code = agoraKit->enableLocalVideo(true);
    const int preview = agoraKit->startPreview();
    // Both steps are tried even if the first fails, and the first non-zero code is returned: 0 and
    // -3 give -3, while -2 and -3 give -2.
    return code != 0 ? code : preview;
}

int LearnVendorKit::closeLocalVideo()
{
    // The reverse of openLocalVideo: the preview stops before the camera is switched off. The
    // camera is switched off even if stopping the preview fails, and the first error is the one
    // returned.
    const int code = agoraKit->stopPreview();
    const int disabled = agoraKit->enableLocalVideo(false);
    return code != 0 ? code : disabled;
}

int LearnVendorKit::openRemoteVideo(const QString &id)
{
    const auto uid = parseUid(id);
    return uid ? agoraKit->muteRemoteVideoStream(*uid, false) : kInvalidUid;
}

int LearnVendorKit::closeRemoteVideo(const QString &id)
{
    const auto uid = parseUid(id);
    return uid ? agoraKit->muteRemoteVideoStream(*uid, true) : kInvalidUid;
}

void LearnVendorKit::createCanvasView(uint64_t uid)
{
    // Without a receiver nobody would take ownership of a view, so none is made and the engine is
    // not asked to draw.
    if (!roomDelegate)
        return;
    AgoraRtcVideoCanvas canvas;
    canvas.uid = uid;
    auto *view = new QWidget;
    view->setGeometry(defaultRemoteVideoFrame.toRect());
    canvas.view = view;
    canvas.renderMode = AgoraRtcRenderModeHidden;
    agoraKit->setupRemoteVideo(canvas);
    // The delegate is looked up again after the engine call, as it is held only weakly. If it has
    // gone, the view has no owner and is deleted here.
    if (auto *d = roomDelegate.get())
        d->remoteVideoReadyWithView(view, QString::number(uid));
    else
        delete view;
}

void LearnVendorKit::enterRoom(const QString &roomId, uint64_t uid, const QString &token, LearnRoomRelevant *delegate)
{
    roomDelegate = delegate;
    // Every lesson may renew its key again.
    videoKeyExpiredRetryTimes = 0;
    // Held by the callback in place of the gateway, so success reaches the delegate of this join,
    // and nobody if that delegate has gone by then.
    LearnWeakDelegate<LearnRoomRelevant> joined(delegate);
    const int code =
        agoraKit->joinChannelByKey(token, roomId, QString(), uid, [joined](const QString &, quint64, qint64) {
            if (auto *d = joined.get())
                d->enterRoomSuccess();
        });
    // A non-zero code means that the engine refused the join at once; the delegate then hears of
    // the failure before enterRoom returns.
    if (code != 0) {
        const QString msg = QStringLiteral("进入频道调用失败: ") + QString::number(code);
        logError(msg);
        if (auto *d = joined.get())
            d->enterRoomFailedWithMsg(msg);
    }
}

void LearnVendorKit::exitRoom()
{
    QPointer<LearnVendorKit> self(this);
    // Leaving finishes later, when the gateway may already be destroyed; the QPointer is then null
    // and the callback does nothing.
    const int code = agoraKit->leaveChannel([self](const AgoraRtcStats &) {
        if (!self)
            return;
        if (auto *d = self->roomDelegate.get())
            d->leaveRoomSuccess();
    });
    // Needs the channel name that is cleared a few lines below, so it cannot move after the reset.
    leaveChannel();
    agoraLogout();
    loginState = LoginStatus::UnLogin;
    // The class is closed: its channel is no longer a destination, and results of its login are stale.
    if (m_channel)
        m_channel->channelID.reset();
    // Login and channel handlers compare their number with this counter, so an answer still on its
    // way is ignored even though no new login has started.
    ++m_loginSession;
    // The code is kept until the signalling side is closed, so a delegate called here finds
    // loginState already at UnLogin.
    if (code != 0) {
        const QString msg = QStringLiteral("离开频道调用失败: ") + QString::number(code);
        logError(msg);
        if (auto *d = roomDelegate.get())
            d->leaveRoomFailedWithMsg(msg);
    }
}

int LearnVendorKit::shareScreen(uint64_t wid)
{
    // A shared screen is sent with the 480P profile, set before the capture starts. The code
    // returned is that of the capture alone.
    agoraKit->setVideoProfile(AgoraRtcVideoProfile480P, false);
    return agoraKit->startScreenCapture(wid);
}

int LearnVendorKit::stopScreenShare()
{
    // Back to the 360P profile that enableLocalVideo chose for the camera; a change of profile
    // there has to be repeated here.
    agoraKit->setVideoProfile(AgoraRtcVideoProfile360P, false);
    return agoraKit->stopScreenCapture();
}

int LearnVendorKit::renewChannelKey(const QString &key)
{
    return agoraKit->renewChannelKey(key);
}

AgoraRtcDeviceInfoList LearnVendorKit::loadDeviceOf(int64_t type)
{
    // Each known type refreshes its own stored list and returns it, so the field and the result
    // agree after the call. The other two lists stay as they were.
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
        // Other types are still passed to the engine, but their list is dropped and the answer is
        // empty. The range check comes before the narrowing, which could otherwise change the
        // value: 4294967296 would become 0 in a 32-bit int.
        if (type >= std::numeric_limits<int>::min() && type <= std::numeric_limits<int>::max())
            agoraKit->enumerateDevices(int(type));
        return {};
    }
}

// ---- device test -----------------------------------------------------------------------------

int LearnVendorKit::setDevice(int type, const QString &deviceId)
{
    return agoraKit->setDevice(type, deviceId);
}

int LearnVendorKit::monitorDeviceChange(bool enabled)
{
    return agoraKit->monitorDeviceChange(enabled);
}

int LearnVendorKit::setLocalVideoEnabled(bool enabled)
{
    // Switches the camera only; openLocalVideo and closeLocalVideo also start and stop the
    // preview.
    return agoraKit->enableLocalVideo(enabled);
}

int LearnVendorKit::startRecordingDeviceTest(int indicationIntervalMs)
{
    return agoraKit->startRecordingDeviceTest(indicationIntervalMs);
}

int LearnVendorKit::stopRecordingDeviceTest()
{
    return agoraKit->stopRecordingDeviceTest();
}

int LearnVendorKit::startPlaybackDeviceTest(const QString &audioFileName)
{
    return agoraKit->startPlaybackDeviceTest(audioFileName);
}

int LearnVendorKit::stopPlaybackDeviceTest()
{
    return agoraKit->stopPlaybackDeviceTest();
}

int LearnVendorKit::startCaptureDeviceTest(QWidget *view)
{
    return agoraKit->startCaptureDeviceTest(view);
}

int LearnVendorKit::stopCaptureDeviceTest()
{
    return agoraKit->stopCaptureDeviceTest();
}

// ---- media engine events ---------------------------------------------------------------------

void LearnVendorKit::rtcEngineConnectionDidInterrupted(AgoraRtcEngineApi *)
{
    // Only logged: the room delegate is not told, and no new join is started from here.
    logError(QStringLiteral("Connection Interrupted"));
}

void LearnVendorKit::rtcEngineConnectionDidLost(AgoraRtcEngineApi *)
{
    logError(QStringLiteral("Connection Lost"));
}

void LearnVendorKit::rtcEngineDidOccurError(AgoraRtcEngineApi *, qint64 errorCode)
{
    logError(QStringLiteral("didOccurError ") + QString::number(errorCode));
    // Every error is logged above, but only an expired channel key leads to action.
    if (errorCode != AgoraRtcErrorCodeChannelKeyExpired)
        return;
    // With a limit of 3, expiries met at counts 0, 1 and 2 are passed on and a fourth in a row is
    // only logged. This ends the loop when each renewed key is refused again.
    if (videoKeyExpiredRetryTimes >= kMaxVideoKeyExpiredRetryTimes)
        return;
    // Counted before the delegate is called: if the renewal succeeded within tokenExpired and
    // reset the count to 0, counting afterwards would wrongly leave it at 1.
    ++videoKeyExpiredRetryTimes;
    if (auto *d = roomDelegate.get())
        d->tokenExpired();
}

void LearnVendorKit::rtcEngineFirstRemoteVideoDecodedOfUid(AgoraRtcEngineApi *, quint64 uid, QSizeF size, qint64)
{
    logInfo(QStringLiteral("firstRemoteVideo: ") + QString::number(uid) + QStringLiteral(":") + sizeText(size));
    // A remote view is made when the first picture has been decoded, not when the user joins, so a
    // member who sends no video gets none.
    createCanvasView(uid);
}

void LearnVendorKit::rtcEngineFirstLocalVideoFrameWithSize(AgoraRtcEngineApi *, QSizeF size, qint64)
{
    logInfo(QStringLiteral("firstLocalVideoFrameWithSize: ") + sizeText(size));
    if (auto *d = roomDelegate.get())
        d->localVideoReady();
}

void LearnVendorKit::rtcEngineDidJoinedOfUid(AgoraRtcEngineApi *, quint64 uid, qint64)
{
    // Only logged, since a member's view waits for the first decoded picture.
    logInfo(QStringLiteral("----didJoinedOfUid: ") + QString::number(uid));
}

void LearnVendorKit::rtcEngineDidOfflineOfUid(AgoraRtcEngineApi *, quint64 uid, quint64)
{
    logInfo(QStringLiteral("----didOfflineOfUid: ") + QString::number(uid));
    // Sent whether or not this user ever had a view, so the receiver must cope with an unknown id.
    // The id has the same decimal form as the one handed over with the view, so the two can be
    // matched.
    if (auto *d = roomDelegate.get())
        d->remoteVideoLeaveWithUserId(QString::number(uid));
}

void LearnVendorKit::rtcEngineDidAudioMuted(AgoraRtcEngineApi *, bool, quint64 uid)
{
    logInfo(QStringLiteral("----didAudioMuted: ") + QString::number(uid));
}

void LearnVendorKit::rtcEngineDidVideoEnabled(AgoraRtcEngineApi *, bool enabled, quint64 uid)
{
    // Only logged; the room delegate's remoteVideoDisabled is not called from here.
    logInfo(QStringLiteral("----didVideoEnabled: ") + QString::number(uid) + QStringLiteral(" --- ")
            + (enabled ? QStringLiteral("true") : QStringLiteral("false")));
}

void LearnVendorKit::rtcEngineDidVideoMuted(AgoraRtcEngineApi *, bool, quint64 uid)
{
    logInfo(QStringLiteral("----didVideoMuted: ") + QString::number(uid));
}

void LearnVendorKit::rtcEngineRemoteVideoStats(AgoraRtcEngineApi *, const AgoraRtcRemoteVideoStats &s)
{
    // Each arg call fills the lowest-numbered marker left, so the order of the calls fixes the
    // order of the fields in the log.
    logInfo(QStringLiteral("----remoteVideoStats: %1|%2|%3|%4|%5|%6|%7")
                .arg(s.uid)
                .arg(s.delay)
                .arg(s.width)
                .arg(s.height)
                .arg(s.receivedBitrate)
                .arg(s.receivedFrameRate)
                .arg(s.rxStreamType));
}

void LearnVendorKit::rtcEngineDeviceStateChanged(AgoraRtcEngineApi *, const std::optional<QString> &, qint64 deviceType,
                                                 qint64)
{
    auto *d = testDelegate.get();
    if (!d)
        return;
    // The new state of the device is not looked at, so plugging in and removing give the same
    // notice. The stored lists are not refreshed here either; a receiver that needs the current
    // devices calls loadDeviceOf.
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

void LearnVendorKit::rtcEngineReceiveStreamMessage(AgoraRtcEngineApi *, quint64, qint64,
                                                   const std::optional<QByteArray> &)
{
    // Stream messages carry nothing the classroom acts on.
}

void LearnVendorKit::rtcEngineReportAudioVolumeIndicationOfSpeakers(AgoraRtcEngineApi *,
                                                                    const QList<AgoraRtcAudioVolumeInfo> &,
                                                                    qint64 totalVolume)
{
    // The total level is passed on as the microphone's, and the list of single speakers is
    // ignored. Without a test delegate the report is dropped.
    if (auto *d = testDelegate.get())
        d->onMicrophoneVolume(totalVolume);
}

// Gives the expiry count a fresh start: after three expiries passed on, one renewal that the
// engine took allows three more. A failed renewal, another call or a report without a name leaves
// the count alone, so repeated failures still reach the limit.
void LearnVendorKit::rtcEngineDidApiCallExecute(AgoraRtcEngineApi *, const std::optional<QString> &api, qint64 error)
{
    // A renewed key that the engine took: the next expiry of this lesson may be renewed again.
    if (error == 0 && api && *api == QLatin1String(AgoraRtcApiRenewChannelKey))
        videoKeyExpiredRetryTimes = 0;
}
