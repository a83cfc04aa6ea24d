#pragma once
// One media device as the engine lists it.

#include <QList>
#include <QString>

// Engine device types.
enum AgoraRtcDeviceType : int {
    AgoraRtcDeviceTypeAudioRecording = 0,
    AgoraRtcDeviceTypeAudioPlayout = 1,
    AgoraRtcDeviceTypeVideoRender = 2,
    AgoraRtcDeviceTypeVideoCapture = 3,
};

// Device states reported by `rtcEngine:device:type:stateChanged:`.
enum AgoraRtcDeviceState : int {
    AgoraRtcDeviceStateActive = 1,
    AgoraRtcDeviceStateUnplugged = 8,
};

struct AgoraRtcDeviceInfo
{
    int index = 0;
    int type = AgoraRtcDeviceTypeAudioRecording;
    QString deviceId;
    QString deviceName;

    bool operator==(const AgoraRtcDeviceInfo &) const = default;
};

using AgoraRtcDeviceInfoList = QList<AgoraRtcDeviceInfo>;
