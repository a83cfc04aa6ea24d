// The log lines of received messages stay bounded: long texts are cut, a flooding sender is
// counted instead of written, and a member's flood through a real broker leaves the teacher's
// earlier log files in place.

#include "LearnIMTestSupport.h"

#include "general/utils/logger/Log.h"
#include "general/utils/logger/Logger.h"
#include "modules/learn/im/LearnIMEncoding.h"
#include "modules/learn/im/LearnIMReceiveLog.h"
#include "modules/learn/im/LearnIMWireStroke.h"
#include "platform/signalling/MqttConnection.h"
#include "platform/signalling/SignallingTestClient.h"
#include "support/MosquittoBroker.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>


using imtest::LogCapture;
using testsupport::MosquittoBroker;
using testsupport::waitUntil;

namespace {

constexpr int kWait = 60000;

struct ClipCase
{
    const char *name;
    QString text;
    qsizetype keptChars; // -1: whole
};

TEST(LearnIMReceiveLog, CutsTextsBeyondFourKilobytesAndNotesTheirLength)
{
    const QString han(2000, QChar(0x4E2D)); // three UTF-8 bytes each
    QString pairs;
    for (int i = 0; i < 1500; ++i)
        pairs += QString::fromUcs4(U"\U0001F600", 1); // four bytes, two UTF-16 units each
    const ClipCase cases[] = {
        {"short", "a stroke", -1},
        {"exactly 4096 bytes", QString(4096, u'x'), -1},
        {"one byte more", QString(4097, u'x'), 4096},
        {"a megabyte", QString(1000000, u'x'), 4096},
        {"three-byte characters", han, 1365},
        {"pairs are never split", pairs, 2048},
    };
    for (const ClipCase &c : cases) {
        const QString clipped = LearnIMReceiveLog::clip(c.text);
        if (c.keptChars < 0) {
            EXPECT_EQ(clipped, c.text) << c.name;
            continue;
        }
        EXPECT_EQ(clipped, c.text.left(c.keptChars) + QStringLiteral("… (%1 characters)").arg(c.text.size())) << c.name;
        EXPECT_LE(c.text.left(c.keptChars).toUtf8().size(), LearnIMReceiveLog::kMaxTextBytes) << c.name;
    }
}

TEST(LearnIMReceiveLog, BeyondFiftyLinesASecondASenderIsCountedInOneSummaryLine)
{
    LogCapture log;
    LearnIMReceiveLog gate;
    int64_t now = 10000;
    gate.setClock([&] { return now; });

    int admitted = 0;
    for (int i = 0; i < 80; ++i)
        admitted += gate.admit("20001") ? 1 : 0;
    EXPECT_EQ(admitted, LearnIMReceiveLog::kLinesPerSecond);
    // Another member has its own budget.
    EXPECT_TRUE(gate.admit("20002"));

    now += 999;
    gate.writeSummaries();
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
    now += 1;
    gate.writeSummaries();
    EXPECT_EQ(log.take(), QStringList{"W 30 lines of received messages from 20001 not written in one second"});

    // A new second writes again; the summary of the one before comes first.
    for (int i = 0; i < 55; ++i)
        gate.admit("20001");
    now += 1000;
    EXPECT_TRUE(gate.admit("20001"));
    EXPECT_EQ(log.take(), QStringList{"W 5 lines of received messages from 20001 not written in one second"});
}

// The teacher's signalling layer receives, through a real broker, 10,000 strokes and twenty
// messages of a megabyte from one member: what the teacher had logged before is still there.
TEST(LearnIMReceiveLogBroker, AFloodFromOneMemberLeavesTheEarlierLogFilesInPlace)
{
    MosquittoBroker broker;
    // The flood is sent on purpose and must arrive whole: the broker's bound in bytes on what it
    // holds for a client would drop its tail when the teacher falls behind on a loaded machine.
    ASSERT_TRUE(broker.setOption("max_queued_bytes", "0"));
    PEMVO_START_BROKER(broker);
    QTemporaryDir dir;
    LoggerConfig config;
    config.folder = dir.filePath("Logs");
    config.console = false;
    config.installExceptionHandler = false;
    Logger logger(config);
    const QString marker = QStringLiteral("a line the teacher logged before the lesson's flood");
    logInfo(marker);
    logger.flush();

    imtest::BrokerParticipant teacher(broker.url(), "c1", "10001");
    teacher.login();
    ASSERT_TRUE(waitUntil([&] { return teacher.has("channelJoined"); }, kWait))
        << teacher.receivers.events.join('\n').toStdString();

    MqttConnection hostile;
    ASSERT_TRUE(signallingtest::connectRaw(hostile, broker, "hostile", "20001"));
    // A member of the class as the kit sees one: its session announced and present in the channel.
    ASSERT_GT(hostile.publish("live/20001", "hostile-session", 1, true), 0);
    ASSERT_GT(hostile.publish("pres/c1/20001", "hostile-session", 1, true), 0);
    ASSERT_TRUE(waitUntil([&] { return teacher.im->isChannelMember("20001"); }, kWait))
        << teacher.receivers.events.join('\n').toStdString();

    const QString topic = QStringLiteral("chan/c1/from/20001");
    LearnIMWire::StrokeMessage stroke;
    stroke.classId = "c1";
    stroke.element.color = 255;
    for (int i = 0; i < 60; ++i)
        stroke.element.ptArray.append(LearnIMEncoding::packPoint(i / 60.0, i / 60.0));
    int64_t sequence = 1;
    auto send = [&](const QByteArray &payload) { ASSERT_GT(hostile.publish(topic, payload, 1, false), 0); };
    for (int i = 0; i < 10000; ++i)
        send(stroke.toEnvelopeText("20001", sequence++).value_or(QString()).toUtf8());
    const QByteArray megabyte(1000000, 'w');
    for (int i = 0; i < 20; ++i) {
        // Half are chat texts, half stroke details that are no JSON.
        const QByteArray body = i % 2 == 0 ? QByteArray("{\"type\":1,\"sequence\":") + QByteArray::number(sequence++)
                                                 + ",\"data\":{\"content\":\"" + megabyte + "\"}}"
                                           : QByteArray("{\"type\":300,\"sequence\":") + QByteArray::number(sequence++)
                                                 + ",\"data\":{\"classid\":\"c1\",\"objecttype\":1,\"objectdetail\":\""
                                                 + megabyte + "\"}}";
        send(body);
    }
    send(QByteArray("{\"type\":1,\"sequence\":") + QByteArray::number(sequence++)
         + ",\"data\":{\"content\":\"the end\"}}");
    ASSERT_TRUE(waitUntil([&] { return teacher.has("plain:20001:the end"); }, 120000)) << broker.log().toStdString();
    hostile.close();
    logger.flush();

    bool found = false;
    qint64 total = 0;
    const QDir folder(config.folder);
    for (const QString &name : folder.entryList(QDir::Files)) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QByteArray contents = file.readAll();
        total += contents.size();
        found = found || contents.contains(marker.toUtf8());
    }
    EXPECT_TRUE(found) << "the earlier line was pushed out; the log folder holds " << total << " bytes";
    EXPECT_LT(total, 4000000);
}

} // namespace
