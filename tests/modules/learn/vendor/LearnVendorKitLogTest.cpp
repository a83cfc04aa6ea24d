// Tokens, channel keys and recording keys never reach a log line, whatever the gateway and the real
// media engine do with them.
#include "modules/learn/vendor/LearnVendorKit.h"

#include "general/utils/logger/LogDispatcher.h"
#include "platform/rtc/AgoraRtcEngineKit.h"
#include "support/FakeSignallingKit.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>

#include <QCoreApplication>

#include <sstream>

namespace {

// Keeps the failure messages, whose arrival tells the test that the refused join has been handled.
// tokenExpired is empty because the interface requires it and nothing here depends on it.
class Room : public QObject, public LearnRoomRelevant
{
public:
    QStringList messages;
    void tokenExpired() override {}
    void enterRoomFailedWithMsg(const QString &msg) override { messages.append(msg); }
};

TEST(LearnVendorKitLog, SecretsNeverAppearInLogLines)
{
    const QString signallingToken = QStringLiteral("SIGNALLING-TOKEN-7f3a");
    const QString mediaKey = QStringLiteral("MEDIA-KEY-91bc");
    const QString renewedKey = QStringLiteral("RENEWED-KEY-44d0");
    const QString recordingKey = QStringLiteral("RECORDING-KEY-0e12");

    // Declared outside the block so that it outlives the gateway and the engine and also captures
    // what they log while being destroyed.
    LogCapture capture;
    {
        AgoraRtcEngineKit engine(QStringLiteral("0123456789abcdef0123456789abcdef"), nullptr);
        engine.setBrokerUrl(QStringLiteral("mqtt://127.0.0.1:1"));
        FakeSignallingKit kit;
        LearnVendorKit gateway(&engine, &kit);
        Room room;

        // The login runs without a receiver; what counts is the token passing through the gateway.
        gateway.agoraLogin("10001", signallingToken, nullptr);
        kit.raiseOnKitThread([](AgoraAPI &k) { k.onLoginFailed(202); });
        gateway.enterRoom("room-1", 10001, mediaKey, &room);
        // Nothing listens on the broker's port: the join is refused once the connect fails.
        EXPECT_TRUE(testsupport::waitUntil([&] { return !room.messages.isEmpty(); }, 10000))
            << "the join was refused and logged";
        // These calls follow a failed join and their results are ignored. They are made for the
        // log lines they may cause while holding a key.
        gateway.startRecording(recordingKey);
        gateway.renewChannelKey(renewedKey);
        // Code 109 is the one the gateway takes as an expired channel key.
        gateway.rtcEngineDidOccurError(&engine, 109);
        gateway.stopRecording(recordingKey);
        gateway.exitRoom();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // Shows that the token really reached the kit; otherwise its absence from the log would
        // prove nothing.
        EXPECT_EQ(kit.lastToken(), signallingToken);
    }
    const QString log = capture.text();
    // Shows that the capture does receive the gateway's lines, so the searches below do not pass
    // on an empty log.
    EXPECT_TRUE(log.contains(QStringLiteral("进入频道调用失败")));
    for (const QString &secret : {signallingToken, mediaKey, renewedKey, recordingKey})
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString() << " in:\n" << log.toStdString();
}

} // namespace
