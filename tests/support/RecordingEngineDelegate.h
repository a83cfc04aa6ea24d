#pragma once
// A media engine delegate for the engine's tests: records each callback as one short text
// ("joined:41002", "offline:41002:1", "error:109", "api:renewChannelKey:0", "lost", ...) and keeps
// the sizes of first remote frames and every volume report, for the test to assert on.

#include "platform/rtc/AgoraRtcEngineDelegate.h"

#include <QList>
#include <QObject>
#include <QSizeF>
#include <QStringList>

namespace testsupport {

// A QObject, so the engine can hold it weakly as it holds the application's delegates.
class RecordingEngineDelegate : public QObject, public AgoraRtcEngineDelegate
{
public:
    QStringList events;
    QList<QSizeF> firstFrames;
    QList<QList<AgoraRtcAudioVolumeInfo>> speakerVolumes; // the speakers of each volume report
    QList<qint64> totalVolumes;                           // the total of each volume report

    // How often `event` was recorded.
    int count(const QString &event) const;

    void rtcEngineConnectionDidLost(AgoraRtcEngineApi *) override;
    void rtcEngineDidOccurError(AgoraRtcEngineApi *, qint64 code) override;
    void rtcEngineDidJoinedOfUid(AgoraRtcEngineApi *, quint64 uid, qint64) override;
    void rtcEngineDidOfflineOfUid(AgoraRtcEngineApi *, quint64 uid, quint64 reason) override;
    void rtcEngineFirstRemoteVideoDecodedOfUid(AgoraRtcEngineApi *, quint64 uid, QSizeF size, qint64) override;
    void rtcEngineDidAudioMuted(AgoraRtcEngineApi *, bool muted, quint64 uid) override;
    void rtcEngineDidVideoEnabled(AgoraRtcEngineApi *, bool enabled, quint64 uid) override;
    void rtcEngineMediaEngineDidAudioMixingFinish(AgoraRtcEngineApi *) override;
    void rtcEngineReportAudioVolumeIndicationOfSpeakers(AgoraRtcEngineApi *,
                                                        const QList<AgoraRtcAudioVolumeInfo> &speakers,
                                                        qint64 totalVolume) override;
    void rtcEngineDidApiCallExecute(AgoraRtcEngineApi *, const std::optional<QString> &api, qint64 error) override;
};

} // namespace testsupport
