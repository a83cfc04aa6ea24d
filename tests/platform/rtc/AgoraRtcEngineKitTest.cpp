// The real media engine: device lists and device tests on whatever this machine has (CI has no
// sound server and no camera), mixing, capture, and channel membership through a real broker.
#include "platform/rtc/AgoraRtcEngineKit.h"
#include "platform/media/SoundServerWatch.h"
#include "platform/rtc/AgoraRtcGst.h"

#include "support/TestSupport.h"

#include "support/LibraryMessages.h"
#include "support/LogCapture.h"
#include "support/MainThreadGaps.h"
#include "support/MosquittoBroker.h"
#include "support/RawMqttClient.h"
#include "support/RecordingEngineDelegate.h"
#include "support/SwallowingAddress.h"
#include "support/TcpProxy.h"

#include "platform/rtc/AgoraRtcMediaChannel.h"
#include "platform/signalling/MqttConnection.h"

#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QCameraDevice>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaDevices>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>
#include <QtEndian>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using testsupport::RecordingEngineDelegate;

const QString kAppId = QStringLiteral("0123456789abcdef0123456789abcdef");

// A short 16-bit mono WAV tone.
QString writeTone(const QTemporaryDir &dir, int milliseconds)
{
    const int rate = 8000;
    const int samples = rate * milliseconds / 1000;
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(qint16(8000 * std::sin(i * 0.3)), pcm.data() + i * 2);
    QByteArray wav;
    auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    wav.append("RIFF");
    u32(36 + pcm.size());
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(pcm.size());
    wav.append(pcm);
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size())
        return {};
    return path;
}

class AgoraRtcEngineKitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The engine lists the machine's speakers and microphones once the server has answered
        // the sound server watch.
        if (AgoraRtcGst::soundServerAnswers()) {
            ASSERT_TRUE(testsupport::waitUntil([] { return SoundServerWatch::instance()->answers(); }, 15000));
        }
    }

    RecordingEngineDelegate delegate;
    std::unique_ptr<AgoraRtcEngineKit> engine = std::make_unique<AgoraRtcEngineKit>(kAppId, &delegate);
};

TEST_F(AgoraRtcEngineKitTest, ListsTheDevicesThisMachineHas)
{
    const QList<QPair<int, qsizetype>> expected = {
        {AgoraRtcDeviceTypeAudioRecording, QMediaDevices::audioInputs().size()},
        {AgoraRtcDeviceTypeAudioPlayout, QMediaDevices::audioOutputs().size()},
        {AgoraRtcDeviceTypeVideoCapture, QMediaDevices::videoInputs().size()},
        {AgoraRtcDeviceTypeVideoRender, 0},
        {99, 0},
    };
    for (const auto &[type, count] : expected) {
        SCOPED_TRACE(type);
        const AgoraRtcDeviceInfoList list = engine->enumerateDevices(type);
        EXPECT_EQ(list.size(), count);
        for (const AgoraRtcDeviceInfo &d : list) {
            EXPECT_EQ(d.type, type);
            EXPECT_FALSE(d.deviceId.isEmpty());
        }
        // A device the machine does not have cannot be chosen; a listed one can.
        EXPECT_LT(engine->setDevice(type, QStringLiteral("no-such-device")), 0);
        if (!list.isEmpty()) {
            EXPECT_EQ(engine->setDevice(type, list.first().deviceId), 0);
            EXPECT_EQ(engine->selectedDeviceId(type), list.first().deviceId);
        }
    }
    EXPECT_EQ(engine->monitorDeviceChange(true), 0);
    EXPECT_EQ(engine->monitorDeviceChange(false), 0);
}

TEST(AgoraRtcEngineKitDevices, AChangedListIsReportedDeviceByDevice)
{
    using Change = AgoraRtcEngineKit::DeviceStateChange;
    const AgoraRtcDeviceInfo a{0, 0, "a", "A"};
    const AgoraRtcDeviceInfo b{1, 0, "b", "B"};
    const AgoraRtcDeviceInfo c{2, 0, "c", "C"};
    struct Case
    {
        const char *name;
        AgoraRtcDeviceInfoList before, now;
        QList<Change> changes;
    };
    const QList<Case> cases = {
        {"nothing", {}, {}, {}},
        {"plugged in", {a}, {a, b}, {{"b", AgoraRtcDeviceStateActive}}},
        {"unplugged", {a, b}, {b}, {{"a", AgoraRtcDeviceStateUnplugged}}},
        {"swapped", {a, b}, {c, b}, {{"a", AgoraRtcDeviceStateUnplugged}, {"c", AgoraRtcDeviceStateActive}}},
        {"reordered only", {a, b}, {b, a}, {}},
        {"all gone", {a, b}, {}, {{"a", AgoraRtcDeviceStateUnplugged}, {"b", AgoraRtcDeviceStateUnplugged}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AgoraRtcEngineKit::deviceStateChanges(c.before, c.now), c.changes);
    }
}

TEST_F(AgoraRtcEngineKitTest, RecordingDeviceTestReportsLevelsOrRefusesWithoutAMicrophone)
{
    EXPECT_LT(engine->startRecordingDeviceTest(0), 0);
    const int code = engine->startRecordingDeviceTest(50);
    if (QMediaDevices::audioInputs().isEmpty()) {
        EXPECT_EQ(code, -AgoraRtcErrorCodeAdmNoRecordingDevice);
        EXPECT_FALSE(engine->isRecordingDeviceTestRunning());
    } else {
        ASSERT_EQ(code, 0);
        ASSERT_TRUE(testsupport::waitUntil([&] { return delegate.totalVolumes.size() >= 2; }, 10000));
        for (qint64 v : delegate.totalVolumes) {
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 255);
        }
    }
    EXPECT_EQ(engine->stopRecordingDeviceTest(), 0);
    EXPECT_FALSE(engine->isRecordingDeviceTestRunning());
}

TEST_F(AgoraRtcEngineKitTest, PlaybackAndCaptureTestsNeedTheirDevices)
{
    QTemporaryDir dir;
    const QString tone = writeTone(dir, 200);
    ASSERT_FALSE(tone.isEmpty());
    EXPECT_LT(engine->startPlaybackDeviceTest(dir.filePath("missing.mp3")), 0);
    const int playback = engine->startPlaybackDeviceTest(tone);
    EXPECT_EQ(playback == 0, !QMediaDevices::audioOutputs().isEmpty());
    EXPECT_EQ(engine->isPlaybackDeviceTestRunning(), playback == 0);
    EXPECT_EQ(engine->stopPlaybackDeviceTest(), 0);
    EXPECT_FALSE(engine->isPlaybackDeviceTestRunning());

    QWidget view;
    view.resize(260, 194);
    EXPECT_LT(engine->startCaptureDeviceTest(nullptr), 0);
    const int capture = engine->startCaptureDeviceTest(&view);
    EXPECT_EQ(capture == 0, !QMediaDevices::videoInputs().isEmpty());
    EXPECT_EQ(engine->stopCaptureDeviceTest(), 0);
    EXPECT_FALSE(engine->isCaptureDeviceTestRunning());
}

TEST_F(AgoraRtcEngineKitTest, PreviewGoesIntoTheLocalCanvasWhenThereIsACamera)
{
    auto view = std::make_unique<QWidget>();
    AgoraRtcVideoCanvas canvas;
    canvas.view = view.get();
    canvas.renderMode = AgoraRtcRenderModeHidden;
    EXPECT_EQ(engine->enableLocalVideo(true), 0);
    EXPECT_EQ(engine->setChannelProfile(AgoraRtcChannelProfileCommunication), 0);
    EXPECT_EQ(engine->enableVideo(), 0);
    EXPECT_EQ(engine->setVideoProfile(AgoraRtcVideoProfile360P, false), 0);
    EXPECT_EQ(engine->setupLocalVideo(canvas), 0);
    const int code = engine->startPreview();
    const bool haveCamera = !QMediaDevices::videoInputs().isEmpty();
    EXPECT_EQ(code == 0, haveCamera);
    EXPECT_EQ(engine->isPreviewing(), haveCamera);
    EXPECT_EQ(engine->stopPreview(), 0);
    EXPECT_EQ(engine->enableLocalVideo(false), 0);
    EXPECT_FALSE(engine->isPreviewing());
    // The view may go before the engine.
    view.reset();
    EXPECT_EQ(engine->enableLocalVideo(true), 0);
}

TEST_F(AgoraRtcEngineKitTest, MixesAFileAndSaysWhenItEnds)
{
    QTemporaryDir dir;
    const QString tone = writeTone(dir, 150);
    EXPECT_LT(engine->startAudioMixing(dir.filePath("missing.wav"), false, false, -1), 0);
    EXPECT_LT(engine->startAudioMixing(tone, false, false, 0), 0);
    EXPECT_LT(engine->pauseAudioMixing(), 0) << "nothing to pause yet";

    ASSERT_EQ(engine->startAudioMixing(QUrl::fromLocalFile(tone).toString(), false, false, 1), 0);
    EXPECT_EQ(engine->pauseAudioMixing(), 0);
    EXPECT_EQ(engine->resumeAudioMixing(), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate.events.contains("mixingFinished"); }, 20000))
        << delegate.events.join(' ').toStdString();
    EXPECT_EQ(engine->stopAudioMixing(), 0);
    EXPECT_FALSE(engine->isAudioMixing());

    // A file that is no sound, or a sound without a sample, stops the mixing, said in the log, with
    // no end to tell (mixed for ever, an empty one would end and start again at once). A sound
    // shorter than the 10 ms the members get at a time is mixed whole and ends as any other.
    QFile junk(dir.filePath("junk.mp3"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    QTemporaryDir emptyDir;
    QTemporaryDir shortDir;
    const struct
    {
        const char *name;
        QString path;
        QString decoderSays; // what its decoder says of it, if anything
        bool ends;           // told as an end; else an error
    } files[] = {
        {"not a sound", junk.fileName(), QStringLiteral("mixing error from (decodebin\\d*|typefind): .*"), false},
        {"no samples", writeTone(emptyDir, 0), QString(), false},
        {"5 ms", writeTone(shortDir, 5), QString(), true},
    };
    for (const auto &file : files) {
        SCOPED_TRACE(file.name);
        LogCapture log;
        std::optional<testsupport::ExpectedPipelineMessage> undecodable;
        if (!file.decoderSays.isEmpty())
            undecodable.emplace(file.decoderSays, QStringLiteral("the mixed file is no sound: its decoder says so"), 2);
        const int finished = delegate.events.count("mixingFinished");
        ASSERT_EQ(engine->startAudioMixing(file.path, false, false, file.ends ? 1 : -1), 0);
        EXPECT_TRUE(testsupport::waitUntil([&] { return !engine->isAudioMixing(); }, 20000));
        EXPECT_EQ(log.text().contains("audio mixing error: the file cannot be played"), !file.ends)
            << log.text().toStdString();
        EXPECT_EQ(delegate.events.count("mixingFinished"), finished + (file.ends ? 1 : 0));
        EXPECT_EQ(engine->stopAudioMixing(), 0);
    }
}

TEST_F(AgoraRtcEngineKitTest, CapturesTheScreenUntilStopped)
{
    EXPECT_EQ(engine->startScreenCapture(0), 0);
    EXPECT_TRUE(engine->isScreenCapturing());
    EXPECT_EQ(engine->screenCaptureWindowId(), 0u);
    EXPECT_EQ(engine->stopScreenCapture(), 0);
    EXPECT_FALSE(engine->isScreenCapturing());

    QWidget window;
    window.resize(120, 80);
    window.show();
    EXPECT_EQ(engine->startScreenCapture(window.winId()), 0);
    EXPECT_EQ(engine->screenCaptureWindowId(), quint64(window.winId()));
    EXPECT_EQ(engine->stopScreenCapture(), 0);
}

TEST_F(AgoraRtcEngineKitTest, RecordingServiceIsAcceptedAndNoted)
{
    EXPECT_LT(engine->startRecordingService(QString()), 0);
    EXPECT_EQ(engine->startRecordingService(QStringLiteral("recording-key")), 0);
    EXPECT_TRUE(engine->isRecordingServiceRunning());
    EXPECT_EQ(engine->stopRecordingService(QStringLiteral("recording-key")), 0);
    EXPECT_FALSE(engine->isRecordingServiceRunning());
}

TEST_F(AgoraRtcEngineKitTest, ChannelCallsAnswerAtOnceWithoutABroker)
{
    engine->setBrokerUrl(QStringLiteral("mqtt://127.0.0.1:1")); // nothing listens there
    int joined = 0;
    EXPECT_EQ(engine->joinChannelByKey("k", "a/b", {}, 1, nullptr), -AgoraRtcErrorCodeInvalidArgument);
    EXPECT_EQ(engine->joinChannelByKey("k", "", {}, 1, nullptr), -AgoraRtcErrorCodeInvalidArgument);
    EXPECT_EQ(engine->joinChannelByKey("k", "lesson#1", {}, 1, nullptr), -AgoraRtcErrorCodeInvalidArgument);
    // The join is taken at once; the broker's absence follows as an error, and the engine is free
    // again for the next join.
    EXPECT_EQ(engine->joinChannelByKey("k", "lesson", {}, 1, [&](const QString &, quint64, qint64) { ++joined; }), 0);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return delegate.events.contains(QString("error:%1").arg(AgoraRtcErrorCodeNotReady)); }, 10000))
        << delegate.events.join(' ').toStdString();
    EXPECT_EQ(engine->leaveChannel(nullptr), -AgoraRtcErrorCodeLeaveChannelRejected);
    EXPECT_EQ(engine->renewChannelKey("new"), -AgoraRtcErrorCodeNotReady);
    EXPECT_FALSE(engine->isInChannel());
    EXPECT_EQ(engine->channelName(), QString());
    EXPECT_EQ(joined, 0);
    EXPECT_FALSE(delegate.events.contains("lost"));
}

TEST_F(AgoraRtcEngineKitTest, SharedEngineIsOneForTheProcess)
{
    RecordingEngineDelegate other;
    AgoraRtcEngineKit *shared = AgoraRtcEngineKit::sharedEngineWithAppId(kAppId, &delegate);
    EXPECT_EQ(AgoraRtcEngineKit::sharedEngineWithAppId(kAppId, &other), shared);
    EXPECT_EQ(shared->delegate(), &other);
    shared->setDelegate(nullptr);
}

TEST_F(AgoraRtcEngineKitTest, TheDelegateIsHeldWeakly)
{
    // A plain receiver cannot be watched for its end, so it is refused rather than left to dangle.
    struct PlainDelegate : AgoraRtcEngineDelegate
    {};
    PlainDelegate plain;
    engine->setDelegate(&plain);
    EXPECT_EQ(engine->delegate(), nullptr);

    auto shortLived = std::make_unique<RecordingEngineDelegate>();
    engine->setDelegate(shortLived.get());
    EXPECT_EQ(engine->delegate(), shortLived.get());
    shortLived.reset();
    // Every event reaches the delegate through delegate(): after its end, nowhere.
    EXPECT_EQ(engine->delegate(), nullptr);
}

// Members of a media channel log in to the broker as their uid with the channel key.
QList<testsupport::MosquittoBroker::Account> mediaAccounts()
{
    return {{"30001", "media-key-a"}, {"30002", "media-key-b"}};
}

// A third party on the broker, as the student's account: what the broker publishes, and what it
// keeps, under a member's media presence.
class PresenceWatcher
{
public:
    PresenceWatcher(const testsupport::MosquittoBroker &broker, quint64 member)
        : m_topic(AgoraRtcMediaChannel::presenceTopic(QStringLiteral("lesson-1"), member))
    {
        // The callbacks come on the connection's thread.
        m_connection.onConnected = [this](int reason) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_connack = reason;
        };
        m_connection.onMessage = [this](const QString &topic, const QByteArray &payload, bool) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (topic == m_topic)
                m_payloads.append(QString::fromUtf8(payload));
            else if (topic == kSyncTopic)
                m_syncs.append(QString::fromUtf8(payload));
        };
        MqttConnection::Options options;
        options.host = broker.host();
        options.port = broker.port();
        options.username = QStringLiteral("30002");
        options.password = QStringLiteral("media-key-b");
        // Of its own: a watcher never takes another's connection over.
        static std::atomic<int> watchers{0};
        options.clientId = m_clientId = QStringLiteral("watcher-%1").arg(++watchers);
        m_started = m_connection.open(options) && waitFor([this] { return m_connack == 0; })
                    && m_connection.subscribe({m_topic, kSyncTopic}, 1, 0,
                                              [this](int, const QList<int> &granted) {
                                                  std::lock_guard<std::mutex> lock(m_mutex);
                                                  m_granted = granted;
                                              })
                           > 0
                    && waitFor([this] { return !m_granted.isEmpty(); }) && m_granted == QList<int>{1, 1};
    }
    // Logged in, and both subscriptions granted.
    bool started() const { return m_started; }
    // Everything received under the member's presence, in order: its retained state first.
    QStringList payloads() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return QStringList(m_payloads.cbegin(), m_payloads.cend()); // never sharing the network thread's storage
    }
    // Waits until whatever the broker sent this watcher before now has arrived: the broker keeps
    // the order of what it sends one client.
    bool sync()
    {
        const QString marker = QStringLiteral("%1 %2").arg(m_clientId).arg(++m_lastSync);
        return m_connection.publish(kSyncTopic, marker.toUtf8(), 1, false) > 0
               && waitFor([&] { return m_syncs.contains(marker); });
    }
    // What the broker keeps under the member's presence, "(nothing)" when it keeps nothing;
    // "(no answer)" when the watcher was not let in, was refused a subscription, or heard nothing.
    static QString retained(const testsupport::MosquittoBroker &broker, quint64 member)
    {
        PresenceWatcher watcher(broker, member);
        if (!watcher.started() || !watcher.sync())
            return QStringLiteral("(no answer)");
        const QStringList kept = watcher.payloads();
        return kept.isEmpty() ? QStringLiteral("(nothing)") : kept.last();
    }

private:
    static inline const QString kSyncTopic = QStringLiteral("media/watch/30002");

    bool waitFor(const std::function<bool()> &holds)
    {
        return testsupport::waitUntil(
            [&] {
                std::lock_guard<std::mutex> lock(m_mutex);
                return holds();
            },
            10000);
    }

    const QString m_topic;
    QString m_clientId;
    mutable std::mutex m_mutex;
    int m_connack = -1;
    QList<int> m_granted;
    QStringList m_payloads;
    QStringList m_syncs;
    int m_lastSync = 0;
    bool m_started = false;
    MqttConnection m_connection; // last: it goes first, before what its callbacks use
};

class AgoraRtcEngineChannelTest : public ::testing::Test
{
protected:
    testsupport::MosquittoBroker broker{mediaAccounts()};
    RecordingEngineDelegate teacherEvents;
    RecordingEngineDelegate studentEvents;
    std::unique_ptr<AgoraRtcEngineKit> teacher = std::make_unique<AgoraRtcEngineKit>(kAppId, &teacherEvents);
    std::unique_ptr<AgoraRtcEngineKit> student = std::make_unique<AgoraRtcEngineKit>(kAppId, &studentEvents);

    bool join(AgoraRtcEngineKit &engine, quint64 uid, const QString &key)
    {
        bool done = false;
        const int code = engine.joinChannelByKey(key, QStringLiteral("lesson-1"), {}, uid,
                                                 [&done, uid](const QString &channel, quint64 joinedUid, qint64) {
                                                     done = channel == QLatin1String("lesson-1") && joinedUid == uid;
                                                 });
        if (code != 0)
            return false;
        return testsupport::waitUntil([&] { return done; }, 10000);
    }
};

TEST_F(AgoraRtcEngineChannelTest, MembersSeeEachOtherJoinLeaveAndDrop)
{
    PEMVO_START_BROKER(broker);
    teacher->setBrokerUrl(broker.url());
    student->setBrokerUrl(broker.url());

    ASSERT_TRUE(join(*teacher, 30001, "media-key-a")) << broker.log().toStdString();
    EXPECT_TRUE(teacher->isInChannel());
    EXPECT_EQ(teacher->joinChannelByKey("media-key-a", "lesson-1", {}, 30001, nullptr),
              -AgoraRtcErrorCodeJoinChannelRejected);

    ASSERT_TRUE(join(*student, 30002, "media-key-b")) << broker.log().toStdString();
    // The student learns of the teacher already there; the teacher sees the student arrive.
    ASSERT_TRUE(testsupport::waitUntil([&] { return studentEvents.events.contains("joined:30001"); }, 10000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return teacherEvents.events.contains("joined:30002"); }, 10000));
    EXPECT_EQ(teacher->remoteUids(), QList<quint64>{30002});

    // A renewed key is confirmed through the executed-call event.
    EXPECT_EQ(teacher->renewChannelKey("media-key-a2"), 0);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return teacherEvents.events.contains(QString("api:%1:0").arg(AgoraRtcApiRenewChannelKey)); }));

    // A plain leave: the block runs once the leave is done, the teacher sees the student quit.
    bool left = false;
    ASSERT_EQ(student->leaveChannel([&](const AgoraRtcStats &) { left = true; }), 0);
    EXPECT_FALSE(student->isInChannel());
    ASSERT_TRUE(testsupport::waitUntil([&] { return left; }, 10000));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return teacherEvents.events.contains(QString("offline:30002:%1").arg(AgoraRtcUserOfflineReasonQuit)); },
        10000));

    // Back again, then the student's connection breaks: the broker tells the teacher.
    teacherEvents.events.clear();
    ASSERT_TRUE(join(*student, 30002, "media-key-b"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return teacherEvents.events.contains("joined:30002"); }, 10000));
    student->dropChannelConnectionForTesting();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return teacherEvents.events.contains(QString("offline:30002:%1").arg(AgoraRtcUserOfflineReasonDropped));
        },
        10000))
        << teacherEvents.events.join(' ').toStdString();
    EXPECT_TRUE(testsupport::waitUntil([&] { return studentEvents.events.contains("lost"); }, 10000));
    EXPECT_TRUE(teacher->remoteUids().isEmpty());
}

TEST_F(AgoraRtcEngineChannelTest, AMemberWhoLeftWhileTheConnectionWasAwayIsGoneWhenItComesBack)
{
    PEMVO_START_BROKER(broker);
    teacher->setBrokerUrl(broker.url());
    student->setBrokerUrl(broker.url());
    ASSERT_TRUE(join(*teacher, 30001, "media-key-a"));
    LogCapture log;
    const QString failedTry = QStringLiteral("media channel cannot reach the broker");
    qsizetype failedTries = 0;
    struct Case
    {
        const char *name;
        std::function<void()> goAway;
        std::function<bool()> comeBack;
        bool studentLeaves;
    };
    const QList<Case> cases = {
        {"connection broken, the student stays", [&] { teacher->dropChannelConnectionForTesting(); },
         [] { return true; }, false},
        {"connection broken, the student leaves", [&] { teacher->dropChannelConnectionForTesting(); },
         [] { return true; }, true},
        {"broker away, the student leaves", [&] { broker.stop(); }, [&] { return broker.restart(); }, true},
        // Back only after a try found no broker: the tries go on.
        {"broker away past a failed try, the student leaves",
         [&] {
             failedTries = log.text().count(failedTry);
             broker.stop();
         },
         [&] {
             return testsupport::waitUntil([&] { return log.text().count(failedTry) > failedTries; }, 10000)
                    && broker.restart();
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!student->isInChannel()) {
            ASSERT_TRUE(join(*student, 30002, "media-key-b"));
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return teacher->remoteUids() == QList<quint64>{30002}; }, 10000));
        teacherEvents.events.clear();
        c.goAway();
        ASSERT_TRUE(testsupport::waitUntil([&] { return teacherEvents.events.contains("lost"); }, 10000));
        if (c.studentLeaves) {
            // With the broker away the leave ends only later, after this case: the flag outlives it.
            const auto left = std::make_shared<bool>(false);
            ASSERT_EQ(student->leaveChannel([left](const AgoraRtcStats &) { *left = true; }), 0);
            if (broker.isRunning()) {
                ASSERT_TRUE(testsupport::waitUntil([&] { return *left; }, 10000));
            }
        }
        ASSERT_TRUE(c.comeBack());
        ASSERT_TRUE(testsupport::waitUntil([&] { return teacher->isInChannel(); }, 20000));
        const QString offline = QString("offline:30002:%1").arg(AgoraRtcUserOfflineReasonQuit);
        if (c.studentLeaves) {
            EXPECT_TRUE(testsupport::waitUntil([&] { return teacherEvents.events.contains(offline); }, 10000))
                << teacherEvents.events.join(' ').toStdString();
            EXPECT_TRUE(teacher->remoteUids().isEmpty());
        } else {
            EXPECT_EQ(teacher->remoteUids(), QList<quint64>{30002});
            EXPECT_FALSE(teacherEvents.events.join(' ').contains("offline:30002"));
        }
    }
}

TEST_F(AgoraRtcEngineChannelTest, AMemberTryingToComeBackWhoLeavesTriesNoMore)
{
    PEMVO_START_BROKER(broker);
    teacher->setBrokerUrl(broker.url());
    ASSERT_TRUE(join(*teacher, 30001, "media-key-a"));
    LogCapture log;
    const QString failedTry = QStringLiteral("media channel cannot reach the broker");
    broker.stop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return teacherEvents.events.contains("lost"); }, 10000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return log.text().count(failedTry) >= 1; }, 10000));

    bool left = false;
    ASSERT_EQ(teacher->leaveChannel([&](const AgoraRtcStats &) { left = true; }), 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return left; }, 1000)) << "the leave waits for no broker";
    EXPECT_FALSE(teacher->isChannelRetryDue());
    const qsizetype tries = log.text().count(failedTry);

    // Back, and past the pause the next try would have waited: no login of that member comes.
    const qsizetype loginsBefore = broker.log().count("u'30001'");
    ASSERT_TRUE(broker.restart());
    testsupport::waitUntil([] { return false; }, 2 * AgoraRtcEngineKit::kReconnectFirstMs + 1000);
    EXPECT_EQ(broker.log().count("u'30001'"), loginsBefore) << broker.log().toStdString();
    EXPECT_EQ(log.text().count(failedTry), tries);
    EXPECT_FALSE(teacher->isInChannel());
    EXPECT_FALSE(teacher->isChannelRetryDue());
}

// A broker address whose packets are swallowed (a router that lost its uplink): the join, the loss
// of a call, the tries that follow, a leave during one and the engine's end all leave the main
// thread free, and the join fails as a refused one does, only later.
TEST_F(AgoraRtcEngineChannelTest, ABrokerThatSwallowsPacketsNeverHoldsTheMainThread)
{
    testsupport::SwallowingAddress nowhere;
    QString why;
    ASSERT_TRUE(nowhere.start(&why)) << why.toStdString();
    PEMVO_START_BROKER(broker);
    const int connectLimitMs = 1500;
    teacher->setBrokerConnectTimeoutForTesting(connectLimitMs);
    LogCapture log;
    const QString failedTry = QStringLiteral("media channel cannot reach the broker");
    testsupport::MainThreadGaps gaps;

    // The join: taken at once, refused once the connect's limit is past.
    teacher->setBrokerUrl(nowhere.url());
    int joined = 0;
    ASSERT_EQ(teacher->joinChannelByKey("media-key-a", "lesson-1", {}, 30001,
                                        [&](const QString &, quint64, qint64) { ++joined; }),
              0);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return teacherEvents.events.contains(QString("error:%1").arg(AgoraRtcErrorCodeNotReady)); }, 10000));
    EXPECT_EQ(log.text().count(failedTry), 1);
    EXPECT_FALSE(teacher->isInChannel());
    EXPECT_EQ(joined, 0);

    // A leave while the next join's connect is under way ends at once; so does a join after it.
    ASSERT_EQ(teacher->joinChannelByKey("media-key-a", "lesson-1", {}, 30001, nullptr), 0);
    bool left = false;
    ASSERT_EQ(teacher->leaveChannel([&](const AgoraRtcStats &) { left = true; }), 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return left; }, 1000));
    teacher->setBrokerUrl(broker.url());
    ASSERT_TRUE(join(*teacher, 30001, "media-key-a"));

    // A call whose broker goes out of reach: each try ends at its limit and the next is set.
    teacher->setBrokerUrl(nowhere.url());
    teacherEvents.events.clear();
    const qsizetype triesBefore = log.text().count(failedTry);
    teacher->dropChannelConnectionForTesting();
    ASSERT_TRUE(testsupport::waitUntil([&] { return teacherEvents.events.contains("lost"); }, 10000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return log.text().count(failedTry) > triesBefore; }, 20000));
    EXPECT_TRUE(teacher->isChannelRetryDue());
    EXPECT_EQ(teacherEvents.events.count("lost"), 1) << "a failed try is no new loss";
    // The next try is under way when the teacher leaves: the leave ends at once and no try follows.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !teacher->isChannelRetryDue(); }, 20000));
    left = false;
    ASSERT_EQ(teacher->leaveChannel([&](const AgoraRtcStats &) { left = true; }), 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return left; }, 1000));
    const qsizetype tries = log.text().count(failedTry);
    testsupport::waitUntil([] { return false; }, connectLimitMs + 500);
    EXPECT_EQ(log.text().count(failedTry), tries);
    EXPECT_FALSE(teacher->isChannelRetryDue());

    // The engine's end during a connect, and during the leave of one. A limit far off keeps both
    // connects under way however slowly this thread runs meanwhile.
    const int farLimitMs = 120000;
    teacher->setBrokerConnectTimeoutForTesting(farLimitMs);
    ASSERT_EQ(teacher->joinChannelByKey("media-key-a", "lesson-1", {}, 30001, nullptr), 0);
    student->setBrokerConnectTimeoutForTesting(farLimitMs);
    student->setBrokerUrl(nowhere.url());
    ASSERT_EQ(student->joinChannelByKey("media-key-b", "lesson-1", {}, 30002, nullptr), 0);
    testsupport::waitUntil([] { return false; }, 200);
    ASSERT_EQ(student->leaveChannel(nullptr), 0);
    teacher.reset();
    student.reset();

    EXPECT_LT(gaps.longestMs(), testsupport::scaledMs(1000)) << gaps.longestWhere().toStdString();
}

// A leave while the connect is under way, with the main thread busy for a moment after it (a
// window's teardown), so that the broker's answers come before the leave's turn: however the two
// meet, the broker keeps no "joined" of the member, and a student who comes later finds nobody.
// A round without a leave shows that the watcher reads a "joined" where there is one.
TEST_F(AgoraRtcEngineChannelTest, ALeaveAtAnyMomentOfTheConnectLeavesNoPresenceBehind)
{
    PEMVO_START_BROKER(broker);
    testsupport::TcpProxy relay(broker.port());
    QString why;
    ASSERT_TRUE(relay.start(&why)) << why.toStdString();
    struct Round
    {
        int loopMs;      // the event loop runs this long between the join and the leave
        int busyMs;      // then the main thread does not run it for this long
        bool subscribed; // the leave comes after the subscription went, before its answer came
        bool leaves;
    };
    // The last round leaves the broker as a student who comes next finds it.
    const QList<Round> rounds = {
        {0, 0, false, false}, // the control: joined, and read so
        {2, 0, false, true},   {5, 0, false, true},    {10, 0, false, true},  {20, 0, false, true},
        {5, 100, false, true}, {20, 100, false, true}, {0, 0, false, true},   {0, 10, false, true},
        {0, 25, false, true},  {0, 50, false, true},   {0, 100, false, true}, {0, 150, false, true},
        {0, 200, false, true}, {0, 300, false, true},  {0, 0, true, true},    {0, 300, true, true},
    };
    for (const Round &round : rounds) {
        SCOPED_TRACE(QString("event loop %1 ms, busy %2 ms%3%4")
                         .arg(round.loopMs)
                         .arg(round.busyMs)
                         .arg(round.subscribed ? ", between the subscription and its answer" : "")
                         .arg(round.leaves ? "" : ", no leave")
                         .toStdString());
        if (!round.leaves) {
            teacher->setBrokerUrl(broker.url());
            ASSERT_TRUE(join(*teacher, 30001, "media-key-a")) << broker.log().toStdString();
            EXPECT_EQ(PresenceWatcher::retained(broker, 30001).toStdString(), "joined");
            bool left = false;
            ASSERT_EQ(teacher->leaveChannel([&](const AgoraRtcStats &) { left = true; }), 0);
            ASSERT_TRUE(testsupport::waitUntil([&] { return left; }, 10000));
            EXPECT_EQ(PresenceWatcher::retained(broker, 30001).toStdString(), "(nothing)");
            continue;
        }
        teacher->setBrokerUrl(round.subscribed ? relay.url() : broker.url());
        if (round.subscribed)
            relay.holdRepliesAfterSubscribe();
        ASSERT_EQ(teacher->joinChannelByKey("media-key-a", "lesson-1", {}, 30001, nullptr), 0);
        if (round.subscribed) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return relay.isHolding(); }, 10000));
        }
        if (round.loopMs > 0)
            testsupport::waitUntil([] { return false; }, round.loopMs);
        bool left = false;
        ASSERT_EQ(teacher->leaveChannel([&](const AgoraRtcStats &) { left = true; }), 0);
        // The subscription's answer comes now, while the leave waits for its turn.
        if (round.subscribed)
            relay.releaseReplies();
        std::this_thread::sleep_for(std::chrono::milliseconds(round.busyMs));
        ASSERT_TRUE(testsupport::waitUntil([&] { return left; }, 10000));
        // Cleared, never announced, or (a leave before the client read the broker's acceptance)
        // dropped; never joined, and read by a watcher the broker let in.
        const QString kept = PresenceWatcher::retained(broker, 30001);
        EXPECT_TRUE(kept == "(nothing)" || kept == "dropped") << kept.toStdString();
    }

    student->setBrokerUrl(broker.url());
    ASSERT_TRUE(join(*student, 30002, "media-key-b"));
    // The retained presences came before the student's own was confirmed, and in order.
    QCoreApplication::processEvents();
    EXPECT_FALSE(studentEvents.events.contains("joined:30001")) << studentEvents.events.join(' ').toStdString();
}

// The teacher's network switches: the teacher's side of the connection is reset while the broker's
// stays open and silent, and the broker sends that old connection's will ("dropped") only once it
// has given up on it, when the teacher may be back in the call already: by the call's reconnect, or
// by leaving and entering again, or by a restart, both before that reconnect. However the old
// connection ends, the teacher ends as present, for the broker and for the student: a short drop
// and return is the most the student may see. The keep-alive is lowered so that the broker gives
// up on the old connection within the test; the test waits for the broker to say that it did.
TEST_F(AgoraRtcEngineChannelTest, AnOlderConnectionsEndNeverLeavesAMemberInTheCallGone)
{
    PEMVO_START_BROKER(broker);
    constexpr int kKeepAliveSeconds = MqttConnection::kMinKeepAliveSeconds;
    struct Row
    {
        const char *name;
        std::function<bool()> comeBack; // after the teacher saw its connection go
    };
    const QList<Row> rows = {
        {"the call's reconnect", [&] { return testsupport::waitUntil([&] { return teacher->isInChannel(); }, 20000); }},
        {"leaving and entering again",
         [&] { return teacher->leaveChannel(nullptr) == 0 && join(*teacher, 30001, "media-key-a"); }},
        {"a restart",
         [&] {
             const QString url = teacher->brokerUrl();
             teacher = std::make_unique<AgoraRtcEngineKit>(kAppId, &teacherEvents);
             teacher->setBrokerKeepAliveForTesting(kKeepAliveSeconds);
             teacher->setBrokerUrl(url);
             return join(*teacher, 30001, "media-key-a");
         }},
    };
    student->setBrokerUrl(broker.url());
    PresenceWatcher watcher(broker, 30001);
    ASSERT_TRUE(watcher.started()) << broker.log().toStdString();
    ASSERT_TRUE(join(*student, 30002, "media-key-b")) << broker.log().toStdString();
    const QRegularExpression connected(QStringLiteral(" as (media-30001-[0-9a-f]+) "));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::TcpProxy relay(broker.port());
        QString why;
        ASSERT_TRUE(relay.start(&why)) << why.toStdString();
        teacher = std::make_unique<AgoraRtcEngineKit>(kAppId, &teacherEvents);
        teacher->setBrokerKeepAliveForTesting(kKeepAliveSeconds);
        teacher->setBrokerUrl(relay.url());
        teacherEvents.events.clear();
        studentEvents.events.clear();
        ASSERT_TRUE(join(*teacher, 30001, "media-key-a")) << broker.log().toStdString();
        ASSERT_TRUE(testsupport::waitUntil([&] { return studentEvents.events.contains("joined:30001"); }, 10000));
        QString oldClient;
        for (auto it = connected.globalMatch(broker.log()); it.hasNext();)
            oldClient = it.next().captured(1);
        ASSERT_FALSE(oldClient.isEmpty()) << broker.log().toStdString();
        const qsizetype seen = watcher.payloads().size();

        relay.cutClientSide();
        ASSERT_TRUE(testsupport::waitUntil([&] { return teacherEvents.events.contains("lost"); }, 10000));
        ASSERT_TRUE(row.comeBack()) << teacherEvents.events.join(' ').toStdString() << broker.log().toStdString();
        // The broker ends the old connection: taken over by the reconnect, or given up on one and a
        // half keep-alive periods after it went silent, once its check comes round. Its will goes
        // then.
        const QString takenOver = QStringLiteral("Client %1 already connected").arg(oldClient);
        const QString givenUp = QStringLiteral("Client %1 has exceeded timeout").arg(oldClient);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                const QString log = broker.log();
                return log.contains(takenOver) || log.contains(givenUp);
            },
            testsupport::scaledMs(kKeepAliveSeconds * 6000)))
            << broker.log().toStdString();

        // Everything the broker sent since, and what the teacher sends in answer, has arrived.
        ASSERT_TRUE(watcher.sync()) << broker.log().toStdString();
        const auto teacherIsBack = [&] {
            const qsizetype lastOffline = studentEvents.events.lastIndexOf(QRegularExpression("^offline:30001:"));
            return watcher.payloads().last() == QLatin1String("joined") && student->remoteUids().contains(30001)
                   && studentEvents.events.lastIndexOf("joined:30001") > lastOffline;
        };
        EXPECT_TRUE(testsupport::waitUntil(teacherIsBack, 10000))
            << "broker: " << watcher.payloads().mid(seen).join(' ').toStdString()
            << "\nstudent: " << studentEvents.events.join(' ').toStdString()
            << "\nteacher: " << teacherEvents.events.join(' ').toStdString() << "\n"
            << broker.log().toStdString();
        EXPECT_EQ(PresenceWatcher::retained(broker, 30001).toStdString(), "joined");

        // A plain leave ends the row: the student sees the teacher go.
        ASSERT_EQ(teacher->leaveChannel(nullptr), 0);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return studentEvents.events.contains(QString("offline:30001:%1").arg(AgoraRtcUserOfflineReasonQuit));
            },
            10000));
    }
}

// A leave, and the engine's end, close the channel before the call's peers go: a clearing of the
// member's own presence that arrives meanwhile (an older connection's will, a second copy of the
// account leaving) is not answered with "joined", so the others never see the member come back on
// its way out. While the peers go, an older connection of the teacher's account clears the
// presence, then sends the teacher a message the channel can only drop as sent by itself: once it
// is dropped, the clearing sent before it was read.
TEST_F(AgoraRtcEngineChannelTest, WhatArrivesWhileAMemberGoesNeverAnnouncesItAgain)
{
    PEMVO_START_BROKER(broker);
    struct Row
    {
        const char *name;
        std::function<void()> goAway;
    };
    const Row rows[] = {
        {"a leave", [&] { ASSERT_EQ(teacher->leaveChannel(nullptr), 0); }},
        {"the engine's end", [&] { teacher.reset(); }},
    };
    MqttConnection older;
    ASSERT_TRUE(testsupport::connectRaw(older, broker, "older-30001", "30001", "media-key-a"))
        << broker.log().toStdString();
    const QString presence = AgoraRtcMediaChannel::presenceTopic("lesson-1", 30001);
    const QString toItself = AgoraRtcMediaChannel::signalTopic("lesson-1", 30001, 30001);
    // What mosquitto logs on the channel's DISCONNECT: after it nothing more reaches the channel.
    const QRegularExpression goodbye(QStringLiteral("Client media-30001-\\w+ disconnected"));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        teacher = std::make_unique<AgoraRtcEngineKit>(kAppId, &teacherEvents);
        teacher->setBrokerUrl(broker.url());
        ASSERT_TRUE(join(*teacher, 30001, "media-key-a")) << broker.log().toStdString();
        LogCapture log;
        const qsizetype goodbyes = broker.log().count(goodbye);
        bool cleared = false;
        teacher->setPeersTeardownHookForTesting([&] {
            if (std::exchange(cleared, true))
                return;
            older.publish(presence, "dropped", 1, true);
            older.publish(toItself, "{}", 1, false);
            // No event loop here: it would finish the leave.
            testsupport::waitWithoutEvents(
                [&] { return log.text().contains("malformed sender") || broker.log().count(goodbye) > goodbyes; },
                10000);
        });
        row.goAway();
        if (teacher)
            teacher->setPeersTeardownHookForTesting({});
        EXPECT_TRUE(cleared);
        EXPECT_FALSE(log.text().contains("announcing it again")) << log.text().toStdString();
    }
}

// The broker can refuse the announcement that follows an older connection's clearing (its rules
// changed meanwhile): the member's log says so, with the broker's reason.
TEST_F(AgoraRtcEngineChannelTest, ARefusedReturnAfterAnOlderConnectionsClearingIsLogged)
{
    PEMVO_START_BROKER(broker);
    teacher->setBrokerUrl(broker.url());
    ASSERT_TRUE(join(*teacher, 30001, "media-key-a")) << broker.log().toStdString();
    // From now on the teacher may no longer write its presence, and the student's account may.
    QByteArray rules = broker.accessRules();
    const QByteArray ownPresence = "pattern write media/+/%u\n";
    ASSERT_TRUE(rules.contains(ownPresence)) << rules.toStdString();
    rules.replace(ownPresence, "");
    rules += "\nuser 30002\ntopic write media/lesson-1/30001\n";
    const qsizetype reloads = broker.log().count("Reloading config");
    QString why;
    ASSERT_TRUE(broker.changeAccessRules(rules, &why)) << why.toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return broker.log().count("Reloading config") > reloads; }, 10000))
        << broker.log().toStdString();

    LogCapture log;
    MqttConnection other;
    ASSERT_TRUE(testsupport::connectRaw(other, broker, "other-30002", "30002", "media-key-b"))
        << broker.log().toStdString();
    ASSERT_GT(other.publish(AgoraRtcMediaChannel::presenceTopic("lesson-1", 30001), QByteArray(), 1, true), 0);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return log.text().contains("the broker refused to take 30001 back (reason 135)"); }, 10000))
        << log.text().toStdString() << broker.log().toStdString();
}

// The application's quit closes the class, then ends the engine with no turn of the event loop in
// between: a channel still leaving, and one never left, say goodbye all the same, so that the
// others see the member leave rather than its connection drop.
TEST_F(AgoraRtcEngineChannelTest, TheEnginesEndWithoutAnEventLoopClosesEveryChannelAsALeave)
{
    PEMVO_START_BROKER(broker);
    PresenceWatcher watcher(broker, 30001);
    ASSERT_TRUE(watcher.started()) << broker.log().toStdString();
    // What mosquitto logs on a DISCONNECT; a broken connection reads "closed its connection".
    const QRegularExpression goodbye(QStringLiteral("Client media-30001-\\w+ disconnected"));
    for (const bool leaves : {true, false}) {
        SCOPED_TRACE(leaves ? "left just before the end" : "never left");
        teacher = std::make_unique<AgoraRtcEngineKit>(kAppId, &teacherEvents);
        teacher->setBrokerUrl(broker.url());
        ASSERT_TRUE(join(*teacher, 30001, "media-key-a"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return watcher.payloads().endsWith("joined"); }, 10000));
        const qsizetype seen = watcher.payloads().size();
        const qsizetype goodbyes = broker.log().count(goodbye);

        if (leaves) {
            ASSERT_EQ(teacher->leaveChannel(nullptr), 0);
        }
        QElapsedTimer clock;
        clock.start();
        teacher.reset();
        EXPECT_LT(clock.elapsed(), testsupport::scaledMs(2 * AgoraRtcMediaChannel::kCloseAckLimitMs));

        // Still no event loop: the process would be gone by the time it turned.
        testsupport::waitWithoutEvents([&] { return broker.log().count(goodbye) > goodbyes; }, 1500);
        EXPECT_GT(broker.log().count(goodbye), goodbyes) << broker.log().toStdString();
        ASSERT_TRUE(watcher.sync());
        EXPECT_EQ(watcher.payloads().mid(seen), QStringList{QString()}) << "cleared once, never dropped";
    }
}

TEST_F(AgoraRtcEngineChannelTest, AWrongKeyOrAnotherMembersUidIsRefused)
{
    PEMVO_START_BROKER(broker);
    teacher->setBrokerUrl(broker.url());
    student->setBrokerUrl(broker.url());
    ASSERT_TRUE(join(*teacher, 30001, "media-key-a"));

    // A wrong key: the broker refuses the login.
    EXPECT_EQ(student->joinChannelByKey("not-the-key", "lesson-1", {}, 30002, nullptr), 0);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return studentEvents.events.contains(QString("error:%1").arg(AgoraRtcErrorCodeInvalidChannelKey)); },
        10000));
    EXPECT_FALSE(student->isInChannel());
    EXPECT_EQ(student->leaveChannel(nullptr), 0);

    // Logged in as 30002 but claiming uid 30009: the broker refuses the presence.
    RecordingEngineDelegate impostorEvents;
    AgoraRtcEngineKit impostor(kAppId, &impostorEvents);
    impostor.setBrokerUrl(broker.url());
    impostor.setBrokerCredentials("30002", "media-key-b");
    EXPECT_EQ(impostor.joinChannelByKey("media-key-b", "lesson-1", {}, 30009, nullptr), 0);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return impostorEvents.events.contains(QString("error:%1").arg(AgoraRtcErrorCodeInvalidChannelKey)); },
        10000))
        << broker.log().toStdString();
    EXPECT_FALSE(impostor.isInChannel());
    EXPECT_FALSE(teacherEvents.events.contains("joined:30009"));
}

} // namespace
