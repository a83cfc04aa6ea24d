#pragma once
// Receiver of the media engine's events. Every operation has an empty default body, so a receiver
// overrides only what it cares about. The engine calls them on the main thread.

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

class AgoraRtcEngineApi;

struct AgoraRtcRemoteVideoStats
{
    quint64 uid = 0;
    qint64 delay = 0;
    qint64 width = 0;
    qint64 height = 0;
    qint64 receivedBitrate = 0;
    qint64 receivedFrameRate = 0;
    qint64 rxStreamType = 0;
};

struct AgoraRtcAudioVolumeInfo
{
    quint64 uid = 0;
    qint64 volume = 0;
};

struct AgoraRtcStats
{
    qint64 duration = 0;
    qint64 txBytes = 0;
    qint64 rxBytes = 0;
    qint64 users = 0;
};

// Reasons of `rtcEngineDidOfflineOfUid`.
enum AgoraRtcUserOfflineReason : quint64 {
    AgoraRtcUserOfflineReasonQuit = 0,
    AgoraRtcUserOfflineReasonDropped = 1,
};

// Error codes the engine reports through `rtcEngineDidOccurError` or returns at once.
enum AgoraRtcErrorCode : int {
    AgoraRtcErrorCodeNoError = 0,
    AgoraRtcErrorCodeFailed = 1,
    AgoraRtcErrorCodeInvalidArgument = 2,
    AgoraRtcErrorCodeNotReady = 3,
    AgoraRtcErrorCodeRefused = 5,
    AgoraRtcErrorCodeNotInitialized = 7,
    AgoraRtcErrorCodeJoinChannelRejected = 17,
    AgoraRtcErrorCodeLeaveChannelRejected = 18,
    AgoraRtcErrorCodeChannelKeyExpired = 109,
    AgoraRtcErrorCodeInvalidChannelKey = 110,
    AgoraRtcErrorCodeAdmNoRecordingDevice = 1359,
    AgoraRtcErrorCodeAdmNoPlayoutDevice = 1360,
    AgoraRtcErrorCodeVdmCameraNotAuthorized = 1501,
};

class AgoraRtcEngineDelegate
{
public:
    virtual ~AgoraRtcEngineDelegate() = default;

    virtual void rtcEngineConnectionDidInterrupted(AgoraRtcEngineApi *) {}
    virtual void rtcEngineConnectionDidLost(AgoraRtcEngineApi *) {}
    virtual void rtcEngineDidOccurError(AgoraRtcEngineApi *, qint64 /*errorCode*/) {}
    virtual void rtcEngineFirstRemoteVideoDecodedOfUid(AgoraRtcEngineApi *, quint64 /*uid*/, QSizeF /*size*/,
                                                       qint64 /*elapsed*/)
    {
    }
    virtual void rtcEngineFirstLocalVideoFrameWithSize(AgoraRtcEngineApi *, QSizeF /*size*/, qint64 /*elapsed*/) {}
    virtual void rtcEngineDidJoinedOfUid(AgoraRtcEngineApi *, quint64 /*uid*/, qint64 /*elapsed*/) {}
    virtual void rtcEngineDidOfflineOfUid(AgoraRtcEngineApi *, quint64 /*uid*/, quint64 /*reason*/) {}
    virtual void rtcEngineDidAudioMuted(AgoraRtcEngineApi *, bool /*muted*/, quint64 /*uid*/) {}
    virtual void rtcEngineDidVideoEnabled(AgoraRtcEngineApi *, bool /*enabled*/, quint64 /*uid*/) {}
    virtual void rtcEngineDidVideoMuted(AgoraRtcEngineApi *, bool /*muted*/, quint64 /*uid*/) {}
    virtual void rtcEngineRemoteVideoStats(AgoraRtcEngineApi *, const AgoraRtcRemoteVideoStats &) {}
    virtual void rtcEngineDeviceStateChanged(AgoraRtcEngineApi *, const std::optional<QString> & /*deviceId*/,
                                             qint64 /*deviceType*/, qint64 /*state*/)
    {
    }
    virtual void rtcEngineReceiveStreamMessage(AgoraRtcEngineApi *, quint64 /*uid*/, qint64 /*streamId*/,
                                               const std::optional<QByteArray> & /*data*/)
    {
    }
    virtual void rtcEngineDidOccurStreamMessageError(AgoraRtcEngineApi *, quint64 /*uid*/, qint64 /*streamId*/,
                                                     qint64 /*error*/, qint64 /*missed*/, qint64 /*cached*/)
    {
    }
    virtual void rtcEngineMediaEngineDidLoaded(AgoraRtcEngineApi *) {}
    virtual void rtcEngineMediaEngineDidAudioMixingFinish(AgoraRtcEngineApi *) {}
    virtual void rtcEngineMediaEngineDidStartCall(AgoraRtcEngineApi *) {}
    virtual void rtcEngineReportAudioVolumeIndicationOfSpeakers(AgoraRtcEngineApi *,
                                                                const QList<AgoraRtcAudioVolumeInfo> & /*speakers*/,
                                                                qint64 /*totalVolume*/)
    {
    }
    virtual void rtcEngineDidApiCallExecute(AgoraRtcEngineApi *, const std::optional<QString> & /*api*/,
                                            qint64 /*error*/)
    {
    }
    virtual void rtcEngineCameraDidReady(AgoraRtcEngineApi *) {}
};
