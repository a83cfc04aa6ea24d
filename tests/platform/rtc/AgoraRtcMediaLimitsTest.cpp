// The media engine's guards on what comes from outside: incoming key frames beyond the size limit,
// and ICE server settings, whose credentials never reach a log line.
#include "platform/rtc/AgoraRtcMediaConfig.h"
#include "platform/rtc/AgoraRtcPeerConnection.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace {

// A VP8 key frame header of the given size (RFC 6386, 9.1).
QByteArray keyFrame(int width, int height)
{
    QByteArray frame(16, '\0');
    frame[0] = char(0x10); // key frame, version 0, shown
    frame[3] = char(0x9d);
    frame[4] = char(0x01);
    frame[5] = char(0x2a);
    frame[6] = char(width & 0xff);
    frame[7] = char((width >> 8) & 0x3f);
    frame[8] = char(height & 0xff);
    frame[9] = char((height >> 8) & 0x3f);
    return frame;
}

TEST(AgoraRtcMediaLimits, KeyFramesBeyondTheSizeLimitAreRefused)
{
    struct Case
    {
        const char *name;
        QByteArray data;
        bool accepted;
    };
    QByteArray noStartCode = keyFrame(640, 360);
    noStartCode[4] = 0x02;
    QByteArray interFrame(8, '\0');
    interFrame[0] = 0x01;
    const QList<Case> cases = {
        {"camera", keyFrame(640, 360), true},
        {"full HD", keyFrame(1920, 1080), true},
        {"too wide", keyFrame(1921, 360), false},
        {"too tall", keyFrame(640, 1089), false},
        {"largest the format allows", keyFrame(16383, 16383), false},
        {"empty size", keyFrame(0, 0), false},
        {"no start code", noStartCode, false},
        {"truncated", keyFrame(640, 360).left(7), false},
        {"not a key frame", interFrame, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AgoraRtcPeerConnection::acceptableKeyFrame(reinterpret_cast<const quint8 *>(c.data.constData()),
                                                             size_t(c.data.size())),
                  c.accepted);
    }
}

TEST(AgoraRtcMediaLimits, IceServersComeFromTheSettingsWithoutShowingTheirPasswords)
{
    LogCapture log;
    qputenv("PEMVO_ICE_SERVERS", "stun://stun.example.org:3478, turn://alice:pa55word@turn.example.org:3478 "
                                 "turns://bob@turn.example.org:5349 ftp://carol:hunter2@example.org "
                                 "stun://second.example.org");
    const AgoraRtcMediaConfig::IceServers servers = AgoraRtcMediaConfig::iceServers();
    qunsetenv("PEMVO_ICE_SERVERS");
    EXPECT_EQ(servers.stun, "stun://stun.example.org:3478");
    EXPECT_EQ(servers.turns, QStringList{"turn://alice:pa55word@turn.example.org:3478"});
    // The refused entries are named in the log, their credentials not.
    const QString text = log.text();
    EXPECT_TRUE(text.contains("TURN server ignored, no user name or password: turns://***@turn.example.org:5349"));
    EXPECT_TRUE(text.contains("ICE server ignored, unknown scheme: ftp://***@example.org"));
    EXPECT_FALSE(text.contains("hunter2"));
    EXPECT_EQ(AgoraRtcMediaConfig::redactedServer("turn://alice:pa55word@turn.example.org:3478"),
              "turn://***@turn.example.org:3478");
    EXPECT_EQ(AgoraRtcMediaConfig::redactedServer("stun://stun.example.org"), "stun://stun.example.org");
}

} // namespace
