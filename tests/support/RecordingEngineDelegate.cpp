/*
 * Turns the engine's callbacks into strings appended to one list, so a test can check what
 * happened and in which order. Values follow the event's name after colons, and the engine
 * argument is ignored throughout. Volume reports go only into lists of their own.
 */
#include "support/RecordingEngineDelegate.h"

namespace testsupport {

int RecordingEngineDelegate::count(const QString &event) const
{
    // Compares whole strings: "joined:4" does not count "joined:41002".
    return int(events.count(event));
}

void RecordingEngineDelegate::rtcEngineConnectionDidLost(AgoraRtcEngineApi *)
{
    events.append(QStringLiteral("lost"));
}

void RecordingEngineDelegate::rtcEngineDidOccurError(AgoraRtcEngineApi *, qint64 code)
{
    events.append(QStringLiteral("error:%1").arg(code));
}

void RecordingEngineDelegate::rtcEngineDidJoinedOfUid(AgoraRtcEngineApi *, quint64 uid, qint64)
{
    events.append(QStringLiteral("joined:%1").arg(uid));
}

void RecordingEngineDelegate::rtcEngineDidOfflineOfUid(AgoraRtcEngineApi *, quint64 uid, quint64 reason)
{
    events.append(QStringLiteral("offline:%1:%2").arg(uid).arg(reason));
}

void RecordingEngineDelegate::rtcEngineFirstRemoteVideoDecodedOfUid(AgoraRtcEngineApi *, quint64 uid, QSizeF size,
                                                                    qint64)
{
    // The line leaves the size out; the nth firstFrame line belongs to the nth entry of
    // firstFrames.
    events.append(QStringLiteral("firstFrame:%1").arg(uid));
    firstFrames.append(size);
}

void RecordingEngineDelegate::rtcEngineDidAudioMuted(AgoraRtcEngineApi *, bool muted, quint64 uid)
{
    // The flag is written as a number: uid 7 muted gives "audioMuted:7:1", unmuted
    // "audioMuted:7:0".
    events.append(QStringLiteral("audioMuted:%1:%2").arg(uid).arg(muted));
}

void RecordingEngineDelegate::rtcEngineDidVideoEnabled(AgoraRtcEngineApi *, bool enabled, quint64 uid)
{
    events.append(QStringLiteral("videoEnabled:%1:%2").arg(uid).arg(enabled));
}

void RecordingEngineDelegate::rtcEngineMediaEngineDidAudioMixingFinish(AgoraRtcEngineApi *)
{
    events.append(QStringLiteral("mixingFinished"));
}

void RecordingEngineDelegate::rtcEngineReportAudioVolumeIndicationOfSpeakers(
    AgoraRtcEngineApi *, const QList<AgoraRtcAudioVolumeInfo> &speakers, qint64 totalVolume)
{
    // Both lists grow together, so one index names one report in each.
    speakerVolumes.append(speakers);
    totalVolumes.append(totalVolume);
}

void RecordingEngineDelegate::rtcEngineDidApiCallExecute(AgoraRtcEngineApi *, const std::optional<QString> &api,
                                                         qint64 error)
{
    // A call without a name keeps its place as an empty field: "api::0".
    events.append(QStringLiteral("api:%1:%2").arg(api.value_or(QString())).arg(error));
}

} // namespace testsupport
