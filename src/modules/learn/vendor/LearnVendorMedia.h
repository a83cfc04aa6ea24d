#pragma once
// The gateway's media part: the calls on the media engine (local and remote audio and video, the
// courseware sound mixed into the call, the service's recording, screen sharing, the channel key,
// the remote video views, the device lists and the device tests), what the engine's events do, and
// the fields they keep. The gateway owns it, shows its fields under their own names and hands it
// the engine's events; the room itself (entering, leaving, its receiver) stays with the gateway.
// Main thread only: the engine reports there.

#include "modules/learn/vendor/LearnRoomRelevant.h"
#include "modules/learn/vendor/LearnTestDelegate.h"
#include "modules/learn/vendor/LearnWeakDelegate.h"
#include "platform/rtc/AgoraRtcEngineApi.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>

class LearnVendorKit;
class QWidget;

class LearnVendorMedia
{
public:
    // `gateway`: whose room receiver hears the room's events; `engine` must outlive this part.
    LearnVendorMedia(LearnVendorKit &gateway, AgoraRtcEngineApi *engine);

    // ---- fields (the gateway's, by name) ----
    // Channel-key expiries passed on since the room was entered or the engine last took a renewed key.
    int64_t videoKeyExpiredRetryTimes = 0;
    LearnWeakDelegate<LearnTestDelegate> testDelegate;
    QRectF defaultLocalVideoFrame{0, 0, 260, 194};
    QRectF defaultRemoteVideoFrame{0, 0, 260, 194};
    AgoraRtcDeviceInfoList recordingDevices;
    AgoraRtcDeviceInfoList playoutDevices;
    AgoraRtcDeviceInfoList captureDevices;

    // ---- calls; each answers the engine's code as the gateway's of the same name ----
    int enableLocalAudio();
    int openLocalAudio();
    int closeLocalAudio();
    int openRemoteAudio(const QString &userId);
    int closeRemoteAudio(const QString &userId);
    int playMixAudio(const QString &fileURL);
    int pauseMixAudio();
    int resumeMixAudio();
    int stopMixAudio();
    int startRecording(const QString &key);
    int stopRecording(const QString &key);
    QWidget *enableLocalVideo();
    int openLocalVideo();
    int closeLocalVideo();
    int openRemoteVideo(const QString &userId);
    int closeRemoteVideo(const QString &userId);
    int shareScreen(uint64_t wid);
    int stopScreenShare();
    int renewChannelKey(const QString &key);
    void createCanvasView(uint64_t uid);
    AgoraRtcDeviceInfoList loadDeviceOf(int64_t type);

    // ---- device test ----
    int setDevice(int type, const QString &deviceId);
    int monitorDeviceChange(bool enabled);
    int setLocalVideoEnabled(bool enabled);
    int startRecordingDeviceTest(int indicationIntervalMs);
    int stopRecordingDeviceTest();
    int startPlaybackDeviceTest(const QString &audioFileName);
    int stopPlaybackDeviceTest();
    int startCaptureDeviceTest(QWidget *view);
    int stopCaptureDeviceTest();

    // ---- the engine's events, as the gateway receives them ----
    void connectionDidInterrupted();
    void connectionDidLost();
    void didOccurError(qint64 errorCode);
    void firstRemoteVideoDecodedOfUid(quint64 uid, QSizeF size);
    void firstLocalVideoFrameWithSize(QSizeF size);
    void didJoinedOfUid(quint64 uid);
    void didOfflineOfUid(quint64 uid);
    void didAudioMuted(quint64 uid);
    void didVideoEnabled(bool enabled, quint64 uid);
    void didVideoMuted(quint64 uid);
    void remoteVideoStats(const AgoraRtcRemoteVideoStats &stats);
    void deviceStateChanged(qint64 deviceType);
    void reportAudioVolumeIndication(qint64 totalVolume);
    void didApiCallExecute(const std::optional<QString> &api, qint64 error);

private:
    LearnVendorKit &m_gateway;
    AgoraRtcEngineApi *agoraKit;
};
