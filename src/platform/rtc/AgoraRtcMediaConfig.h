#pragma once
// The media engine's settings and its test devices.
//
//   PEMVO_MEDIA_TEST_DEVICES=1      a test-pattern camera, a test-tone microphone and a null speaker
//                                   stand in for what the machine lacks: listed and used while it
//                                   has no device of the kind ([Media] testDevices)
//   PEMVO_ICE_SERVERS=…             STUN/TURN servers, separated by spaces or commas:
//                                   stun://host:port, turn://user:password@host:port ([Media] iceServers)
//   PEMVO_ICE_LOOPBACK_ONLY=1       gathers ICE candidates on 127.0.0.1 only ([Media] iceLoopbackOnly)

#include <QString>
#include <QStringList>

namespace AgoraRtcMediaConfig {

inline constexpr char kTestCameraId[] = "pemvo-test-pattern";
inline constexpr char kTestMicrophoneId[] = "pemvo-test-tone";
inline constexpr char kNullSpeakerId[] = "pemvo-null-speaker";

bool testDevicesEnabled();

struct IceServers
{
    QString stun;      // "stun://host:port", at most one
    QStringList turns; // "turn(s)://user:password@host:port"
};
IceServers iceServers();
bool iceLoopbackOnly();

// An ICE server URL with its credentials replaced, for log lines.
QString redactedServer(const QString &url);

} // namespace AgoraRtcMediaConfig
