/*
 * Each engine call is turned into a line of text and passed to record(), which stores it and picks
 * the code to return. Keys, canvases and completion blocks do not fit in a line, so they are kept
 * in members that the next call of the same kind overwrites. Joining and leaving finish only when
 * the test calls completeJoin() or completeLeave(). Nothing locks, so calls and checks belong on
 * one thread.
 */
#include "support/FakeRtcEngine.h"

namespace {
// Spells a bool as a word, giving lines such as "setVideoProfile(40,false)".
QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

int FakeRtcEngine::record(const QString &call, int result)
{
    calls.append(call);
    // A non-zero result from the caller wins; otherwise the code is looked up by the text before
    // the first bracket. With codes["setVideoProfile"] = -2, the call "setVideoProfile(40,false)"
    // answers -2, and a name not listed answers 0.
    if (result == 0)
        result = codes.value(call.section(QLatin1Char('('), 0, 0), 0);
    return result;
}

QStringList FakeRtcEngine::takeCalls()
{
    // Swapping with an empty list returns the lines and leaves the record empty for the next step
    // of the test.
    QStringList taken;
    taken.swap(calls);
    return taken;
}

void FakeRtcEngine::completeJoin()
{
    // The block is taken out and the member cleared before it runs, so a block that joins again
    // stores its new block without losing it here. With no join pending nothing happens, and a
    // second call does not run the same block twice.
    if (auto block = std::move(joinSuccess)) {
        joinSuccess = nullptr;
        // These values are fixed, whatever channel name and uid the join was given.
        block(QStringLiteral("room"), 0, 10);
    }
}

void FakeRtcEngine::completeLeave()
{
    // Same order as in completeJoin(), so a block may start another leave; it receives
    // default-constructed statistics.
    if (auto block = std::move(leaveBlock)) {
        leaveBlock = nullptr;
        block(AgoraRtcStats{});
    }
}

int FakeRtcEngine::enableAudio()
{
    return record(QStringLiteral("enableAudio"));
}
int FakeRtcEngine::muteLocalAudioStream(bool mute)
{
    return record(QStringLiteral("muteLocalAudioStream(%1)").arg(flag(mute)));
}
int FakeRtcEngine::muteRemoteAudioStream(quint64 uid, bool mute)
{
    return record(QStringLiteral("muteRemoteAudioStream(%1,%2)").arg(uid).arg(flag(mute)));
}
int FakeRtcEngine::startAudioMixing(const QString &filePath, bool loopback, bool replace, int cycle)
{
    // The first arg() fills the path and both flags at once, and the second fills the remaining
    // %4, as in "startAudioMixing(a.mp3,true,false,1)".
    return record(
        QStringLiteral("startAudioMixing(%1,%2,%3,%4)").arg(filePath, flag(loopback), flag(replace)).arg(cycle));
}
int FakeRtcEngine::pauseAudioMixing()
{
    return record(QStringLiteral("pauseAudioMixing"));
}
int FakeRtcEngine::resumeAudioMixing()
{
    return record(QStringLiteral("resumeAudioMixing"));
}
int FakeRtcEngine::stopAudioMixing()
{
    return record(QStringLiteral("stopAudioMixing"));
}
int FakeRtcEngine::startRecordingService(const QString &recordingKey)
{
    // The key is left out of the recorded line; stopRecordingService() writes the same member, so
    // it holds the key of whichever call came last.
    lastRecordingKey = recordingKey;
    return record(QStringLiteral("startRecordingService"));
}
int FakeRtcEngine::stopRecordingService(const QString &recordingKey)
{
    lastRecordingKey = recordingKey;
    return record(QStringLiteral("stopRecordingService"));
}
int FakeRtcEngine::enableLocalVideo(bool enabled)
{
    return record(QStringLiteral("enableLocalVideo(%1)").arg(flag(enabled)));
}
int FakeRtcEngine::setChannelProfile(int profile)
{
    return record(QStringLiteral("setChannelProfile(%1)").arg(profile));
}
int FakeRtcEngine::enableVideo()
{
    return record(QStringLiteral("enableVideo"));
}
int FakeRtcEngine::setVideoProfile(int profile, bool swap)
{
    return record(QStringLiteral("setVideoProfile(%1,%2)").arg(profile).arg(flag(swap)));
}
int FakeRtcEngine::setupLocalVideo(const AgoraRtcVideoCanvas &canvas)
{
    // The line shows just uid and render mode; the whole canvas is kept for tests that check its
    // other fields.
    lastLocalCanvas = canvas;
    return record(QStringLiteral("setupLocalVideo(%1,%2)").arg(canvas.uid).arg(canvas.renderMode));
}
int FakeRtcEngine::setupRemoteVideo(const AgoraRtcVideoCanvas &canvas)
{
    lastRemoteCanvas = canvas;
    return record(QStringLiteral("setupRemoteVideo(%1,%2)").arg(canvas.uid).arg(canvas.renderMode));
}
int FakeRtcEngine::startPreview()
{
    return record(QStringLiteral("startPreview"));
}
int FakeRtcEngine::stopPreview()
{
    return record(QStringLiteral("stopPreview"));
}
int FakeRtcEngine::muteRemoteVideoStream(quint64 uid, bool mute)
{
    return record(QStringLiteral("muteRemoteVideoStream(%1,%2)").arg(uid).arg(flag(mute)));
}
int FakeRtcEngine::joinChannelByKey(const QString &channelKey, const QString &channelName, const QString &info,
                                    quint64 uid, AgoraRtcJoinSuccessBlock block)
{
    // Shared with renewChannelKey(), so after a renewal the join's key is gone.
    lastChannelKey = channelKey;
    // Stored even when joinResult reports a failure, so completeJoin() would still run it; a
    // second join replaces a block not yet completed.
    joinSuccess = std::move(block);
    return record(QStringLiteral("joinChannelByKey(%1,%2,%3)").arg(channelName, info).arg(uid), joinResult);
}
int FakeRtcEngine::leaveChannel(AgoraRtcLeaveChannelBlock block)
{
    leaveBlock = std::move(block);
    // leaveResult takes precedence if it is not 0; at 0, an entry for "leaveChannel" in codes
    // decides.
    return record(QStringLiteral("leaveChannel"), leaveResult);
}
int FakeRtcEngine::renewChannelKey(const QString &channelKey)
{
    lastChannelKey = channelKey;
    return record(QStringLiteral("renewChannelKey"));
}
int FakeRtcEngine::startScreenCapture(quint64 windowId)
{
    return record(QStringLiteral("startScreenCapture(%1)").arg(windowId));
}
int FakeRtcEngine::stopScreenCapture()
{
    return record(QStringLiteral("stopScreenCapture"));
}
AgoraRtcDeviceInfoList FakeRtcEngine::enumerateDevices(int type)
{
    // The code from record() is dropped because this call answers with a list: the one the test
    // set for this type, or an empty one.
    record(QStringLiteral("enumerateDevices(%1)").arg(type));
    return devices.value(type);
}
int FakeRtcEngine::setDevice(int type, const QString &deviceId)
{
    return record(QStringLiteral("setDevice(%1,%2)").arg(type).arg(deviceId));
}
int FakeRtcEngine::monitorDeviceChange(bool enabled)
{
    return record(QStringLiteral("monitorDeviceChange(%1)").arg(flag(enabled)));
}
int FakeRtcEngine::startRecordingDeviceTest(int interval)
{
    return record(QStringLiteral("startRecordingDeviceTest(%1)").arg(interval));
}
int FakeRtcEngine::stopRecordingDeviceTest()
{
    return record(QStringLiteral("stopRecordingDeviceTest"));
}
int FakeRtcEngine::startPlaybackDeviceTest(const QString &file)
{
    return record(QStringLiteral("startPlaybackDeviceTest(%1)").arg(file));
}
int FakeRtcEngine::stopPlaybackDeviceTest()
{
    return record(QStringLiteral("stopPlaybackDeviceTest"));
}
int FakeRtcEngine::startCaptureDeviceTest(QWidget *view)
{
    // Records whether a view was given, not its address, which would differ from run to run.
    return record(
        QStringLiteral("startCaptureDeviceTest(%1)").arg(view ? QStringLiteral("view") : QStringLiteral("null")));
}
int FakeRtcEngine::stopCaptureDeviceTest()
{
    return record(QStringLiteral("stopCaptureDeviceTest"));
}
