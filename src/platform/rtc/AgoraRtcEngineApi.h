#pragma once
// What the media engine offers its callers. AgoraRtcEngineKit is the real engine; tests stand a
// recording fake in its place.

#include "platform/rtc/AgoraRtcDeviceInfo.h"
#include "platform/rtc/AgoraRtcEngineDelegate.h"
#include "platform/rtc/AgoraRtcVideoCanvas.h"

#include <QString>

#include <functional>

class QWidget;

enum AgoraRtcChannelProfile : int {
    AgoraRtcChannelProfileCommunication = 0,
    AgoraRtcChannelProfileLiveBroadcasting = 1,
};

// The video profiles the classroom uses: 30 for the camera, 40 for screen sharing.
enum AgoraRtcVideoProfile : int {
    AgoraRtcVideoProfile360P = 30,
    AgoraRtcVideoProfile480P = 40,
};

// Name under which `rtcEngineDidApiCallExecute` confirms a renewed channel key.
inline constexpr char AgoraRtcApiRenewChannelKey[] = "rtc.api.renew_channel_key";

using AgoraRtcJoinSuccessBlock = std::function<void(const QString &channel, quint64 uid, qint64 elapsed)>;
using AgoraRtcLeaveChannelBlock = std::function<void(const AgoraRtcStats &stats)>;

class AgoraRtcEngineApi
{
public:
    virtual ~AgoraRtcEngineApi() = default;

    // The receiver of the engine's events, held weakly: a QObject implementing the interface.
    virtual void setDelegate(AgoraRtcEngineDelegate *delegate) = 0;

    // Audio.
    virtual int enableAudio() = 0;
    virtual int muteLocalAudioStream(bool mute) = 0;
    virtual int muteRemoteAudioStream(quint64 uid, bool mute) = 0;
    virtual int startAudioMixing(const QString &filePath, bool loopback, bool replace, int cycle) = 0;
    virtual int pauseAudioMixing() = 0;
    virtual int resumeAudioMixing() = 0;
    virtual int stopAudioMixing() = 0;
    virtual int startRecordingService(const QString &recordingKey) = 0;
    virtual int stopRecordingService(const QString &recordingKey) = 0;

    // Video.
    virtual int enableLocalVideo(bool enabled) = 0;
    virtual int setChannelProfile(int profile) = 0;
    virtual int enableVideo() = 0;
    virtual int setVideoProfile(int profile, bool swapWidthAndHeight) = 0;
    virtual int setupLocalVideo(const AgoraRtcVideoCanvas &canvas) = 0;
    virtual int setupRemoteVideo(const AgoraRtcVideoCanvas &canvas) = 0;
    virtual int startPreview() = 0;
    virtual int stopPreview() = 0;
    virtual int muteRemoteVideoStream(quint64 uid, bool mute) = 0;

    // Channel. Join and leave answer 0 when accepted and call their block when done.
    virtual int joinChannelByKey(const QString &channelKey, const QString &channelName, const QString &info,
                                 quint64 uid, AgoraRtcJoinSuccessBlock joinSuccess) = 0;
    virtual int leaveChannel(AgoraRtcLeaveChannelBlock leaveChannelBlock) = 0;
    virtual int renewChannelKey(const QString &channelKey) = 0;

    // Screen and window capture; window id 0 is the whole screen.
    virtual int startScreenCapture(quint64 windowId) = 0;
    virtual int stopScreenCapture() = 0;

    // Devices and device tests.
    virtual AgoraRtcDeviceInfoList enumerateDevices(int type) = 0;
    virtual int setDevice(int type, const QString &deviceId) = 0;
    virtual int monitorDeviceChange(bool enabled) = 0;
    virtual int startRecordingDeviceTest(int indicationIntervalMs) = 0;
    virtual int stopRecordingDeviceTest() = 0;
    virtual int startPlaybackDeviceTest(const QString &audioFileName) = 0;
    virtual int stopPlaybackDeviceTest() = 0;
    virtual int startCaptureDeviceTest(QWidget *view) = 0;
    virtual int stopCaptureDeviceTest() = 0;
};
