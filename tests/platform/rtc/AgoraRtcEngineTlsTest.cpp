// The media engine's broker connection follows the signalling kit's rules: over TLS with the
// configured CA members see each other; an untrusted certificate ends the join with its reason in
// the log; a plain address off this machine is refused before any connection.
//
// The CA goes through the settings file, not the environment: the engines' GStreamer threads read
// the environment while they run.
#include "general/utils/AppSettings.h"
#include "platform/rtc/AgoraRtcEngineKit.h"

#include "support/LogCapture.h"
#include "support/MosquittoBroker.h"
#include "support/RecordingEngineDelegate.h"
#include "support/TestCertificates.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <memory>

namespace {

using testsupport::MosquittoBroker;
using testsupport::RecordingEngineDelegate;
using testsupport::TestCertificates;
using testsupport::waitUntil;

const QString kAppId = QStringLiteral("0123456789abcdef0123456789abcdef");
constexpr int kWait = 15000;

class AgoraRtcEngineTlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PEMVO_SKIP_WITHOUT_TLS_TOOLS();
        QString why;
        ASSERT_TRUE(certs.make("IP:127.0.0.1", 2, &why)) << why.toStdString();
        broker.useTls(certs.certFile(), certs.keyFile());
        ASSERT_TRUE(broker.start(&why)) << why.toStdString();
    }
    // The engines end before the CA setting goes: a reconnection still reads it.
    void TearDown() override
    {
        student.reset();
        teacher.reset();
        QSettings settings(AppSettings::filePath(), QSettings::IniFormat);
        settings.remove(kCaSetting);
    }

    static inline const QString kCaSetting = QStringLiteral("Broker/caFile");

    TestCertificates certs;
    MosquittoBroker broker{{{"30001", "media-key-a"}, {"30002", "media-key-b"}}};
    RecordingEngineDelegate teacherEvents, studentEvents;
    std::unique_ptr<AgoraRtcEngineKit> teacher = std::make_unique<AgoraRtcEngineKit>(kAppId, &teacherEvents);
    std::unique_ptr<AgoraRtcEngineKit> student = std::make_unique<AgoraRtcEngineKit>(kAppId, &studentEvents);
};

} // namespace

TEST_F(AgoraRtcEngineTlsTest, MembersSeeEachOtherWithTheConfiguredCa)
{
    {
        QSettings settings(AppSettings::filePath(), QSettings::IniFormat);
        settings.setValue(kCaSetting, certs.caFile());
        settings.sync();
        ASSERT_EQ(settings.status(), QSettings::NoError) << AppSettings::filePath().toStdString();
    }
    ASSERT_EQ(AppSettings::value("PEMVO_BROKER_CA_FILE", kCaSetting).value, certs.caFile());
    teacher->setBrokerUrl(broker.url());
    student->setBrokerUrl(broker.url());
    bool teacherIn = false;
    ASSERT_EQ(teacher->joinChannelByKey("media-key-a", "lesson-1", {}, 30001,
                                        [&](const QString &, quint64, qint64) { teacherIn = true; }),
              0);
    ASSERT_TRUE(waitUntil([&] { return teacherIn; }, kWait)) << broker.log().toStdString();
    ASSERT_EQ(student->joinChannelByKey("media-key-b", "lesson-1", {}, 30002, nullptr), 0);
    EXPECT_TRUE(waitUntil([&] { return teacherEvents.events.contains("joined:30002"); }, kWait));
    EXPECT_TRUE(waitUntil([&] { return studentEvents.events.contains("joined:30001"); }, kWait));
}

TEST_F(AgoraRtcEngineTlsTest, AnUntrustedCertificateEndsTheJoinWithItsReason)
{
    LogCapture log;
    teacher->setBrokerUrl(broker.url()); // no CA configured: the test CA is unknown here
    bool joined = false;
    ASSERT_EQ(teacher->joinChannelByKey("media-key-a", "lesson-1", {}, 30001,
                                        [&](const QString &, quint64, qint64) { joined = true; }),
              0);
    // Refused on the connection's thread: the join fails as one refused at once would.
    EXPECT_TRUE(waitUntil(
        [&] { return teacherEvents.events.contains(QString("error:%1").arg(AgoraRtcErrorCodeNotReady)); }, kWait))
        << teacherEvents.events.join(' ').toStdString();
    EXPECT_FALSE(teacherEvents.events.contains("lost"));
    EXPECT_FALSE(teacher->isInChannel());
    EXPECT_FALSE(joined);
    const QString text = log.text();
    EXPECT_TRUE(text.contains("TLS handshake")) << text.toStdString();
    EXPECT_TRUE(text.contains("unable to get local issuer certificate")) << text.toStdString();
    EXPECT_FALSE(text.contains("media-key-a"));
    EXPECT_FALSE(broker.log().contains("u'30001'")) << broker.log().toStdString();
}

TEST(AgoraRtcEngineTls, APlainAddressOffThisMachineIsRefusedAtOnce)
{
    RecordingEngineDelegate events;
    auto teacher = std::make_unique<AgoraRtcEngineKit>(kAppId, &events);
    LogCapture log;
    for (const char *url : {"mqtt://192.0.2.1:1883", "tcp://broker.example.com", "192.0.2.1:1883",
                            "mqtts://30001:media-key-a@broker.example.com"}) {
        SCOPED_TRACE(url);
        teacher->setBrokerUrl(QString::fromLatin1(url));
        EXPECT_EQ(teacher->joinChannelByKey("media-key-a", "lesson-1", {}, 30001, nullptr), -AgoraRtcErrorCodeNotReady);
        EXPECT_FALSE(teacher->isInChannel());
    }
    const QString text = log.text();
    EXPECT_EQ(text.count("unusable broker address"), 4) << text.toStdString();
    EXPECT_FALSE(text.contains("media-key-a")) << text.toStdString();
}
