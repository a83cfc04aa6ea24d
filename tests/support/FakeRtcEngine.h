#pragma once
// A media engine for the gateway's tests: records every call as one line ("setVideoProfile(40,false)"),
// answers with configurable codes, keeps the join and leave blocks for the test to complete, and
// raises events straight into its delegate (the main thread, as the real engine does).

#include "platform/rtc/AgoraRtcEngineApi.h"

#include <QHash>
#include <QStringList>

class FakeRtcEngine : public AgoraRtcEngineApi
{
public:
    QStringList calls;
    AgoraRtcEngineDelegate *delegate = nullptr;

    int joinResult = 0;
    int leaveResult = 0;
    // What the other calls answer, by name ("startAudioMixing"); 0 for a name not listed.
    QHash<QString, int> codes;
    QHash<int, AgoraRtcDeviceInfoList> devices;

    AgoraRtcJoinSuccessBlock joinSuccess;
    AgoraRtcLeaveChannelBlock leaveBlock;
    QString lastChannelKey;
    QString lastRecordingKey;
    AgoraRtcVideoCanvas lastLocalCanvas;
    AgoraRtcVideoCanvas lastRemoteCanvas;

    // Completes the pending join or leave as the engine would.
    void completeJoin();
    void completeLeave();
    // The calls made since the last clear, then forgets them.
    QStringList takeCalls();

    void setDelegate(AgoraRtcEngineDelegate *d) override { delegate = d; }

    int enableAudio() override;
    int muteLocalAudioStream(bool mute) override;
    int muteRemoteAudioStream(quint64 uid, bool mute) override;
    int startAudioMixing(const QString &filePath, bool loopback, bool replace, int cycle) override;
    int pauseAudioMixing() override;
    int resumeAudioMixing() override;
    int stopAudioMixing() override;
    int startRecordingService(const QString &recordingKey) override;
    int stopRecordingService(const QString &recordingKey) override;
    int enableLocalVideo(bool enabled) override;
    int setChannelProfile(int profile) override;
    int enableVideo() override;
    int setVideoProfile(int profile, bool swapWidthAndHeight) override;
    int setupLocalVideo(const AgoraRtcVideoCanvas &canvas) override;
    int setupRemoteVideo(const AgoraRtcVideoCanvas &canvas) override;
    int startPreview() override;
    int stopPreview() override;
    int muteRemoteVideoStream(quint64 uid, bool mute) override;
    int joinChannelByKey(const QString &channelKey, const QString &channelName, const QString &info, quint64 uid,
                         AgoraRtcJoinSuccessBlock joinSuccess) override;
    int leaveChannel(AgoraRtcLeaveChannelBlock leaveChannelBlock) override;
    int renewChannelKey(const QString &channelKey) override;
    int startScreenCapture(quint64 windowId) override;
    int stopScreenCapture() override;
    AgoraRtcDeviceInfoList enumerateDevices(int type) override;
    int setDevice(int type, const QString &deviceId) override;
    int monitorDeviceChange(bool enabled) override;
    int startRecordingDeviceTest(int indicationIntervalMs) override;
    int stopRecordingDeviceTest() override;
    int startPlaybackDeviceTest(const QString &audioFileName) override;
    int stopPlaybackDeviceTest() override;
    int startCaptureDeviceTest(QWidget *view) override;
    int stopCaptureDeviceTest() override;

private:
    int record(const QString &call, int result = 0);
};
