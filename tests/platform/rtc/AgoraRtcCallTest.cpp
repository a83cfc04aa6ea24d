// Calls between two media engines in two processes on a real broker: this process is the teacher
// (uid 41001), tools/media-peer the student (uid 41002), both on the test devices with ICE kept to
// the loopback address (the test main's PEMVO_ICE_LOOPBACK_ONLY).
//
// These tests leave this process's environment alone: NSS, started by SRTP on a GStreamer thread,
// reads all of it, and the sanitizer sees no order from a change made on the main thread, even one
// made before the call, to that thread (GLib's own locks). The teacher's settings come from the
// settings file, the student's from its own environment.
#include "general/utils/AppSettings.h"
#include "platform/media/SoundServerWatch.h"
#include "platform/rtc/AgoraRtcDeviceThread.h"
#include "platform/rtc/AgoraRtcEngineKit.h"
#include "platform/rtc/AgoraRtcFrameView.h"
#include "platform/rtc/AgoraRtcGst.h"
#include "platform/rtc/AgoraRtcMediaChannel.h"
#include "platform/rtc/AgoraRtcMediaConfig.h"
#include "platform/signalling/MqttConnection.h"

#include "support/GstTracing.h"
#include "support/LibraryMessages.h"
#include "support/LogCapture.h"
#include "support/MainThreadGaps.h"
#include "support/MosquittoBroker.h"
#include "support/ProcessResources.h"
#include "support/PulseClient.h"
#include "support/RawMqttClient.h"
#include "support/RecordingEngineDelegate.h"
#include "support/TcpProxy.h"
#include "support/TestSupport.h"
#include "support/TimedRecording.h"
#include "support/VirtualSoundServer.h"

#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMediaDevices>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtEndian>

#include <glib.h>
#include <gst/gst.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>
#include <sched.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

const QString kChannel = QStringLiteral("call-1");
constexpr quint64 kTeacher = 41001;
constexpr quint64 kStudent = 41002;
constexpr quint64 kStranger = 41003;
constexpr int kCallTimeoutMs = 20000;
// A connection not up within the engine's limit is dropped and tried again a second later. On a
// loaded machine a process's first connection (what it loads for it included) can take a try's
// whole limit: the pictures of a class are waited for through a second try in full.
constexpr int kRetriedCallTimeoutMs = AgoraRtcEngineKit::kPeerUpTimeoutMs + 1000 + kCallTimeoutMs;
// From a member's new entry, or from its return after a drop, to the pictures both ways: a new
// peer connection's set-up on a loaded machine, far below a broker's keep-alive.
constexpr int kShortDropMs = 8000;

// A recording of a sink (48 kHz mono) as a listener hears tone come and go: each 10 ms window, loud
// or not.
QList<bool> loudWindows(const QByteArray &heard)
{
    constexpr qsizetype kWindowBytes = 480 * 2;
    QList<bool> loud;
    for (qsizetype at = 0; at + kWindowBytes <= heard.size(); at += kWindowBytes)
        loud.append(testsupport::heardShare(heard.mid(at, kWindowBytes), -30) > 0.5);
    return loud;
}

QList<testsupport::MosquittoBroker::Account> callAccounts()
{
    return {{"41001", "key-teacher"}, {"41002", "key-student"}, {"41003", "key-stranger"}};
}

// The student: tools/media-peer in a process of its own.
class MediaPeerProcess
{
public:
    QProcess process;
    QStringList lines;
    QByteArray errors;
    // Added to the student's environment at each start.
    QProcessEnvironment extraEnvironment;
    // The folder of the student's log files (--log); none when empty.
    QString logFolder;
    // Added to the student's arguments at each start.
    QStringList extraArguments;

    bool start(const QString &brokerUrl, quint64 uid, const QString &key)
    {
        lines.clear();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The student keeps the run's sound server when this process goes without one.
        if (environment.contains("PEMVO_TEST_CHILD_PULSE_SERVER")) {
            const QString server = environment.value("PEMVO_TEST_CHILD_PULSE_SERVER");
            if (server.isEmpty())
                environment.remove("PULSE_SERVER");
            else
                environment.insert("PULSE_SERVER", server);
        }
        environment.insert(extraEnvironment);
        process.setProcessEnvironment(environment);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            while (process.canReadLine())
                lines.append(QString::fromUtf8(process.readLine()).trimmed());
        });
        QObject::connect(&process, &QProcess::readyReadStandardError,
                         [this] { errors.append(process.readAllStandardError()); });
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setProgram(QStringLiteral(PEMVO_BINARY_DIR "/tools/media-peer/pemvo-media-peer"));
        QStringList arguments{"--broker", brokerUrl, "--channel", kChannel};
        arguments << "--uid" << QString::number(uid) << "--key" << key;
        if (!logFolder.isEmpty())
            arguments << "--log" << logFolder;
        process.setArguments(arguments + extraArguments);
        process.start();
        return process.waitForStarted(10000);
    }
    void send(const QString &command) { process.write((command + QLatin1Char('\n')).toUtf8()); }
    // Every log file of the student's, after it has quit (its log is written out as it ends).
    QString quitAndReadLog()
    {
        send("quit");
        if (!process.waitForFinished(kCallTimeoutMs))
            return QString();
        QString text;
        const QDir folder(logFolder);
        for (const QString &name : folder.entryList({"*.log"}, QDir::Files, QDir::Name)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }
    bool saw(const QString &line) const { return lines.contains(line); }
    // The student's view of a member: connected, frames drawn, frame size, sound level, middle pixel.
    QString report(quint64 uid)
    {
        const qsizetype before = lines.size();
        send(QString("report %1").arg(uid));
        QString found;
        testsupport::waitUntil([&] {
            for (qsizetype i = before; i < lines.size(); ++i) {
                if (lines.at(i).startsWith(QString("report %1 ").arg(uid)))
                    found = lines.at(i);
            }
            return !found.isEmpty();
        });
        return found;
    }
    ~MediaPeerProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

QString field(const QString &report, const QString &name)
{
    const QRegularExpression pattern(QString("\\b%1=(\\S+)").arg(name));
    return pattern.match(report).captured(1);
}

// The largest difference of a colour channel between two frames of the test pattern, taken in the
// middle of each of the seven bars of its upper part.
int patternDifference(const QImage &received, const QImage &sent)
{
    if (received.size() != sent.size() || received.isNull())
        return 255;
    int worst = 0;
    for (int bar = 0; bar < 7; ++bar) {
        const QPoint at(received.width() * (2 * bar + 1) / 14, received.height() / 4);
        const QColor a = received.pixelColor(at);
        const QColor b = sent.pixelColor(at);
        worst = std::max(
            {worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
    }
    return worst;
}

class AgoraRtcCallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PEMVO_START_BROKER(broker);
        localView.resize(320, 180);
        remoteView.resize(320, 240);
        localView.show();
        remoteView.show();
        setUpTeacher(broker.url());
    }
    // The teacher's engine on the test devices, previewing and showing the student.
    void setUpTeacher(const QString &brokerUrl)
    {
        teacher->setTestDevices(true);
        teacher->setBrokerUrl(brokerUrl);
        teacher->setupLocalVideo(AgoraRtcVideoCanvas{0, &localView, AgoraRtcRenderModeHidden});
        teacher->startPreview();
        teacher->setupRemoteVideo(AgoraRtcVideoCanvas{kStudent, &remoteView, AgoraRtcRenderModeFit});
    }
    void TearDown() override
    {
        teacher.reset();
        if (!settingsSet.isEmpty()) {
            QSettings settings(AppSettings::filePath(), QSettings::IniFormat);
            for (const QString &key : std::as_const(settingsSet))
                settings.remove(key);
        }
    }

    // A setting of the teacher's settings file, until the test ends.
    void setTeacherSetting(const QString &key, const QString &value)
    {
        QSettings settings(AppSettings::filePath(), QSettings::IniFormat);
        settings.setValue(key, value);
        settings.sync();
        ASSERT_EQ(settings.status(), QSettings::NoError) << AppSettings::filePath().toStdString();
        settingsSet.append(key);
    }

    bool joinTeacher(const QString &key = QStringLiteral("key-teacher"), quint64 uid = kTeacher)
    {
        bool joined = false;
        return teacher->joinChannelByKey(key, kChannel, {}, uid, [&](const QString &, quint64, qint64) {
            joined = true;
        }) == 0 && testsupport::waitUntil([&] { return joined; }, 10000);
    }
    // Both engines joined, connected and showing each other's first frame.
    void startCall()
    {
        ASSERT_TRUE(joinTeacher()) << broker.log().toStdString();
        ASSERT_TRUE(student.start(broker.url(), kStudent, "key-student"));
        ASSERT_TRUE(waitForFrames()) << events.events.join(' ').toStdString() << "\n"
                                     << student.lines.join('\n').toStdString();
        ASSERT_TRUE(studentSeesTheTeacher(1)) << student.lines.join('\n').toStdString();
    }
    // The student has drawn the teacher's first frame over `connections` peer connections.
    bool studentSeesTheTeacher(int connections)
    {
        return testsupport::waitUntil(
            [&] { return student.lines.filter(QString("first-frame %1 ").arg(kTeacher)).size() >= connections; },
            kCallTimeoutMs);
    }
    bool waitForFrames(int framesAbove = 0)
    {
        return testsupport::waitUntil([&] { return teacher->remoteFramesDrawn(kStudent) > framesAbove; },
                                      kCallTimeoutMs);
    }
    QImage sentPattern() { return AgoraRtcFrameView::of(&localView)->frame(); }
    // The level of the teacher's sound at the student, in dBFS.
    double studentHears() { return field(student.report(kTeacher), "level").toDouble(); }
    bool waitForEvent(const QString &event, int count = 1, int timeoutMs = kCallTimeoutMs)
    {
        return testsupport::waitUntil([&] { return events.count(event) >= count; }, timeoutMs);
    }

    testsupport::MosquittoBroker broker{callAccounts()};
    testsupport::RecordingEngineDelegate events;
    std::unique_ptr<AgoraRtcEngineKit> teacher = std::make_unique<AgoraRtcEngineKit>("app", &events);
    QWidget localView;
    QWidget remoteView;
    MediaPeerProcess student;
    QStringList settingsSet;
};

TEST_F(AgoraRtcCallTest, PictureAndSoundReachTheOtherSideAndStopWhenMuted)
{
    startCall();
    // Each side's first remote frame comes once, at the sender's size.
    ASSERT_EQ(events.firstFrames.value(0), QSizeF(640, 360));
    ASSERT_TRUE(testsupport::waitUntil([&] { return student.saw(QString("first-frame %1 640x360").arg(kTeacher)); },
                                       kCallTimeoutMs));

    // The frames drawn are the sender's test pattern, bar by bar; the student sees the teacher's.
    testsupport::waitUntil([&] { return patternDifference(teacher->lastRemoteFrame(kStudent), sentPattern()) < 40; },
                           5000);
    EXPECT_LT(patternDifference(teacher->lastRemoteFrame(kStudent), sentPattern()), 40);
    EXPECT_EQ(AgoraRtcFrameView::of(&remoteView)->frame().size(), QSize(640, 360));
    const QString studentView = student.report(kTeacher);
    const QColor middle = sentPattern().pixelColor(320, 180);
    EXPECT_EQ(field(studentView, "connected"), "1") << studentView.toStdString();
    EXPECT_LT(std::abs(field(studentView, "rgb").section(',', 1, 1).toInt() - middle.green()), 40)
        << studentView.toStdString();

    // The tone arrives at the level it was sent at, within 2 dB, both ways.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return std::abs(teacher->remoteAudioLevelDb(kStudent) - teacher->localAudioLevelDb()) < 2.0; }, 5000))
        << teacher->remoteAudioLevelDb(kStudent) << " vs " << teacher->localAudioLevelDb();
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            return std::abs(field(student.report(kTeacher), "level").toDouble() - teacher->localAudioLevelDb()) < 2.0;
        },
        5000));
    // The volume reports name the speaking student with a real level.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (const AgoraRtcAudioVolumeInfo &info : events.speakerVolumes.value(events.speakerVolumes.size() - 1)) {
            if (info.uid == kStudent && info.volume > 150)
                return true;
        }
        return false;
    }));

    // The student mutes: the teacher is told and hears silence; unmuted, the tone is back.
    student.send("mute-audio 1");
    ASSERT_TRUE(waitForEvent(QString("audioMuted:%1:1").arg(kStudent)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return teacher->remoteAudioLevelDb(kStudent) < -60; }, 5000))
        << teacher->remoteAudioLevelDb(kStudent);
    student.send("mute-audio 0");
    ASSERT_TRUE(testsupport::waitUntil([&] { return teacher->remoteAudioLevelDb(kStudent) > -20; }, 5000));

    // The teacher mutes the student's picture: frames keep coming but none is drawn.
    ASSERT_EQ(teacher->muteRemoteVideoStream(kStudent, true), 0);
    const int drawn = teacher->remoteFramesDrawn(kStudent);
    QImage before = teacher->lastRemoteFrame(kStudent);
    // Two new frames arrive, so frames came on after the mute.
    for (int i = 0; i < 2; ++i) {
        const qint64 seen = teacher->lastRemoteFrame(kStudent).cacheKey();
        ASSERT_TRUE(testsupport::waitUntil([&] { return teacher->lastRemoteFrame(kStudent).cacheKey() != seen; },
                                           kCallTimeoutMs));
    }
    EXPECT_EQ(teacher->remoteFramesDrawn(kStudent), drawn);
    EXPECT_TRUE(AgoraRtcFrameView::of(&remoteView)->frame().isNull());
    EXPECT_NE(teacher->lastRemoteFrame(kStudent).cacheKey(), before.cacheKey());
    ASSERT_EQ(teacher->muteRemoteVideoStream(kStudent, false), 0);
    ASSERT_TRUE(waitForFrames(drawn + 2));

    // The student turns its camera off and on: the picture stops, and its return is a new start.
    student.send("video 0");
    ASSERT_TRUE(waitForEvent(QString("videoEnabled:%1:0").arg(kStudent)));
    EXPECT_TRUE(AgoraRtcFrameView::of(&remoteView)->frame().isNull());
    student.send("video 1");
    ASSERT_TRUE(waitForEvent(QString("firstFrame:%1").arg(kStudent), 2));
}

TEST_F(AgoraRtcCallTest, ScreenCaptureReplacesTheCameraAndTheCameraReturns)
{
    // With a TURN server set and GStreamer asked for its most detailed output, the password shows
    // in no line of either side's log, nor in the student's own output (GStreamer's debug output
    // itself, on the student's standard error, does print it).
    LogCapture log;
    QTemporaryDir studentLogs;
    ASSERT_TRUE(studentLogs.isValid());
    student.logFolder = studentLogs.path();
    const QString turn = QStringLiteral("turn://pemvo:s3cret-turn-pass@127.0.0.1:9");
    setTeacherSetting(QStringLiteral("Media/iceServers"), turn);
    ASSERT_EQ(AgoraRtcMediaConfig::iceServers().turns, QStringList{turn});
    student.extraEnvironment.insert(QStringLiteral("PEMVO_ICE_SERVERS"), turn);
    student.extraEnvironment.insert(QStringLiteral("GST_DEBUG"),
                                    QStringLiteral("webrtc*:7,nice*:7,GST_ELEMENT_FACTORY:5"));
    startCall();

    student.send("screen-start");
    // The shared window (a plain green one) at the screen-sharing profile's size.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const QImage frame = teacher->lastRemoteFrame(kStudent);
            const QColor middle = frame.pixelColor(frame.width() / 2, frame.height() / 2);
            return frame.size() == QSize(640, 480) && std::abs(middle.green() - 0xc0) < 40
                   && std::abs(middle.red() - 0x20) < 40 && std::abs(middle.blue() - 0x40) < 40;
        },
        kCallTimeoutMs))
        << teacher->lastRemoteFrame(kStudent).size().width();
    student.send("screen-stop");
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return teacher->lastRemoteFrame(kStudent).size() == QSize(640, 360)
                   && patternDifference(teacher->lastRemoteFrame(kStudent), sentPattern()) < 40;
        },
        kCallTimeoutMs));
    const QString password = QStringLiteral("s3cret-turn-pass");
    EXPECT_FALSE(log.text().contains(password));
    EXPECT_FALSE(student.lines.join('\n').contains(password));
    // The student's log holds its engine's lines and the TURN server it was given, masked.
    const QString studentLog = student.quitAndReadLog();
    EXPECT_TRUE(studentLog.contains(QString("media connection to %1 up").arg(kTeacher))) << studentLog.toStdString();
    EXPECT_TRUE(studentLog.contains("TURN servers: turn://***@127.0.0.1:9")) << studentLog.toStdString();
    EXPECT_FALSE(studentLog.contains(password));
}

// A plain X window of one colour, made and held through a connection of the test's own: the X
// server draws it, so that nothing of the teacher's process needs the server while it is held.
class HeldXServer
{
public:
    HeldXServer(const QSize &size, quint32 rgb) : m_c(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_c))
            return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        const uint32_t background = rgb;
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, uint16_t(size.width()),
                          uint16_t(size.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL, &background);
        xcb_map_window(m_c, m_window);
        xcb_flush(m_c);
    }
    ~HeldXServer() { xcb_disconnect(m_c); }
    HeldXServer(const HeldXServer &) = delete;
    HeldXServer &operator=(const HeldXServer &) = delete;

    quint64 window() const { return m_window; }
    // Holds the server for `ms` on a thread of its own: every other client waits meanwhile.
    std::thread hold(int ms)
    {
        return std::thread([this, ms] {
            xcb_grab_server(m_c);
            xcb_flush(m_c);
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            xcb_ungrab_server(m_c);
            xcb_flush(m_c);
        });
    }

private:
    xcb_connection_t *const m_c;
    xcb_window_t m_window = XCB_WINDOW_NONE;
};

// The teacher shares a window on X11 while the X server stops answering for a while (another
// client holds it, as a loaded desktop answers late): the student still gets the window's picture,
// and the window's thread never waits on the grab, where a grab on that thread waited as long as
// the server was held.
void shareAWindowWhileTheXServerIsHeld(AgoraRtcEngineKit *teacher, MediaPeerProcess &student)
{
    const QColor colour(0x30, 0xb0, 0xe0);
    HeldXServer server(QSize(800, 600), colour.rgb() & 0xffffff);
    ASSERT_NE(server.window(), 0u);
    ASSERT_EQ(teacher->startScreenCapture(server.window()), 0);
    const auto seesTheWindow = [&] {
        const QStringList rgb = field(student.report(kTeacher), "rgb").split(',');
        return rgb.size() == 3 && std::abs(rgb[0].toInt() - colour.red()) < 40
               && std::abs(rgb[1].toInt() - colour.green()) < 40 && std::abs(rgb[2].toInt() - colour.blue()) < 40;
    };
    ASSERT_TRUE(testsupport::waitUntil(seesTheWindow, kCallTimeoutMs)) << student.report(kTeacher).toStdString();

    constexpr int kHeldMs = 1500;
    testsupport::MainThreadGaps gaps;
    std::thread holder = server.hold(kHeldMs);
    QElapsedTimer held;
    held.start();
    // Seven of the share's ticks fall within the hold.
    testsupport::waitUntil([&] { return held.elapsed() >= kHeldMs + 300; }, 4 * kHeldMs);
    holder.join();
    const qint64 longest = gaps.longestMs();
    std::printf("X server held %d ms: the window's thread waited at most %lld ms\n", kHeldMs,
                static_cast<long long>(longest));
    EXPECT_LT(longest, kHeldMs / 2) << gaps.longestWhere().toStdString();
    // The picture goes on once the server answers again.
    const int before = field(student.report(kTeacher), "frames").toInt();
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return field(student.report(kTeacher), "frames").toInt() > before + 5 && seesTheWindow(); },
        kCallTimeoutMs));
    EXPECT_EQ(teacher->stopScreenCapture(), 0);
}

TEST_F(AgoraRtcCallTest, ASharedWindowIsGrabbedOffTheWindowsThread)
{
    if (!testsupport::underXvfb()) {
        testsupport::runUnderXvfb("AgoraRtcCallTest.ASharedWindowIsGrabbedOffTheWindowsThread");
        return;
    }
    startCall();
    // Nothing of the teacher's is drawn while the server is held: a drawing waits on it as well.
    localView.hide();
    remoteView.hide();
    shareAWindowWhileTheXServerIsHeld(teacher.get(), student);
}

// A loud 48 kHz mono WAV tone (RMS about -6 dBFS), then `silentSeconds` of silence.
QString writeLoudTone(const QTemporaryDir &dir, int seconds, int silentSeconds = 0)
{
    const int rate = 48000;
    QByteArray pcm(rate * (seconds + silentSeconds) * 2, '\0');
    for (int i = 0; i < rate * seconds; ++i)
        qToLittleEndian<qint16>(qint16(0.7 * 32767 * std::sin(2 * M_PI * 660 * i / rate)), pcm.data() + i * 2);
    QByteArray wav("RIFF");
    auto add = [&wav](quint32 value, int bytes) {
        char b[4];
        qToLittleEndian(value, b);
        wav.append(b, bytes);
    };
    add(36 + pcm.size(), 4);
    wav.append("WAVEfmt ");
    add(16, 4), add(1, 2), add(1, 2), add(rate, 4), add(rate * 2, 4), add(2, 2), add(16, 2);
    wav.append("data");
    add(pcm.size(), 4);
    wav.append(pcm);
    QFile file(dir.filePath("loud.wav"));
    return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size() ? file.fileName() : QString();
}

TEST_F(AgoraRtcCallTest, MixedCoursewareSoundIsHeardAtTheOtherSide)
{
    startCall();
    ASSERT_TRUE(testsupport::waitUntil([&] { return std::abs(studentHears() - teacher->localAudioLevelDb()) < 2; }));
    QTemporaryDir dir;
    const QString file = writeLoudTone(dir, 20);
    ASSERT_FALSE(file.isEmpty());
    // Without loopback: the file's sound joins the microphone's (-15 dB) in what the student hears.
    ASSERT_EQ(teacher->startAudioMixing(file, false, false, 1), 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return studentHears() > -8; }, 10000)) << studentHears();
    // Paused, and stopped: the microphone alone again.
    ASSERT_EQ(teacher->pauseAudioMixing(), 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return studentHears() < -13; }, 10000)) << studentHears();
    ASSERT_EQ(teacher->resumeAudioMixing(), 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return studentHears() > -8; }, 10000)) << studentHears();
    ASSERT_EQ(teacher->stopAudioMixing(), 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return studentHears() < -13; }, 10000)) << studentHears();
    // With loopback the file stays on this machine: the student hears the microphone alone while
    // a short file plays here, to its end.
    QTemporaryDir shortDir;
    const QString shortFile = writeLoudTone(shortDir, 2);
    ASSERT_FALSE(shortFile.isEmpty());
    const int finished = events.count("mixingFinished");
    ASSERT_EQ(teacher->startAudioMixing(shortFile, true, false, 1), 0);
    double loudest = -100;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            loudest = std::max(loudest, studentHears());
            return events.count("mixingFinished") > finished;
        },
        kCallTimeoutMs));
    EXPECT_LT(loudest, -13);
}

// A looping file: each round reaches the other side from its start, and the end is said once.
TEST_F(AgoraRtcCallTest, ALoopingCoursewareSoundStartsAgainForTheOtherSideWithEachRound)
{
    startCall();
    QTemporaryDir dir;
    // Each round: two seconds of the loud tone, then three of silence.
    const QString file = writeLoudTone(dir, 2, 3);
    ASSERT_FALSE(file.isEmpty());
    ASSERT_EQ(teacher->startAudioMixing(file, false, false, 3), 0);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        // The tone of this round reaches the student, then its silence (the microphone alone). A
        // round lasts five seconds; the limits leave room for a loaded machine.
        ASSERT_TRUE(testsupport::waitUntil([&] { return studentHears() > -8; }, kCallTimeoutMs)) << studentHears();
        ASSERT_TRUE(testsupport::waitUntil([&] { return studentHears() < -13; }, kCallTimeoutMs)) << studentHears();
    }
    // The local player ends its third round a few seconds later, and says so once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return events.count("mixingFinished") >= 1; }, kCallTimeoutMs));
    EXPECT_FALSE(teacher->isAudioMixing());
    EXPECT_EQ(events.count("mixingFinished"), 1);
}

TEST_F(AgoraRtcCallTest, LeaveDropAndRejoinRebuildTheConnection)
{
    startCall();
    struct Step
    {
        const char *name;
        std::function<void()> goAway;
        quint64 reason;
        std::function<void()> comeBack;
    };
    const QList<Step> steps = {
        {"leave", [&] { student.send("leave"); }, AgoraRtcUserOfflineReasonQuit, [&] { student.send("join"); }},
        {"drop",
         [&] {
             student.process.kill();
             student.process.waitForFinished(5000);
         },
         AgoraRtcUserOfflineReasonDropped, [&] { ASSERT_TRUE(student.start(broker.url(), kStudent, "key-student")); }},
    };
    int starts = 1;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.goAway();
        ASSERT_TRUE(waitForEvent(QString("offline:%1:%2").arg(kStudent).arg(step.reason)));
        // Its connection is closed and its view cleared.
        EXPECT_FALSE(teacher->isPeerConnected(kStudent));
        EXPECT_TRUE(teacher->lastRemoteFrame(kStudent).isNull());
        EXPECT_TRUE(AgoraRtcFrameView::of(&remoteView)->frame().isNull());
        step.comeBack();
        ++starts;
        ASSERT_TRUE(waitForEvent(QString("firstFrame:%1").arg(kStudent), starts))
            << student.lines.join('\n').toStdString();
        EXPECT_TRUE(teacher->isPeerConnected(kStudent));
        EXPECT_LT(patternDifference(teacher->lastRemoteFrame(kStudent), sentPattern()), 60);
    }
}

// A teaching day in one process: class after class with the student on the other side, each
// ended in one of the ways a class ends. What a class opened goes with it: each peer connection's
// pipeline with its ICE sockets and threads, each courseware sound's mixing pipeline. From the
// second class on, the process's descriptors, sockets and threads do not pile up.
enum class ClassEnd {
    Leave,         // the teacher leaves; the student stays
    EngineEnd,     // the engine goes (the application's quit); a new one gives the next class
    NetworkSwitch, // the teacher's connection breaks: the call comes back with a new peer connection
    SoundPlayed,   // one class, a courseware sound played and stopped again and again
};

// The teacher's devices: all of them the test devices, or the test camera beside the machine's
// speaker and microphone (none when this process runs without a sound server).
enum class TeacherSound {
    TestDevices,
    MachineSound,
};

struct ClassEndCase
{
    const char *name;
    ClassEnd end;
    TeacherSound sound = TeacherSound::TestDevices;
};

class AgoraRtcClassAfterClass : public AgoraRtcCallTest, public ::testing::WithParamInterface<ClassEndCase>
{
protected:
    static constexpr int kClasses = 5;
    bool soundOnTheMachine = false;
    bool soundServer = true;
    LogCapture log;

    // How many connections said that they play no sound.
    int unplayed() { return log.text().count(QString("media sound from %1 is not played").arg(kStudent)); }
    // Both sides showing the other's picture over the `connection`th peer connection of the test;
    // without a sound server, each connection's speaker has also failed, which a class ended sooner
    // would never have tried (its speaker opens on the device thread).
    bool framesBothWays(int connection)
    {
        return waitForEvent(QString("firstFrame:%1").arg(kStudent), connection, kRetriedCallTimeoutMs)
               && studentSeesTheTeacher(connection)
               && (!soundOnTheMachine || soundServer
                   || testsupport::waitUntil([&] { return unplayed() >= connection; }, kCallTimeoutMs));
    }
    bool studentSawTheTeacherGo(int times)
    {
        return testsupport::waitUntil(
            [&] { return student.lines.filter(QString("member %1 offline").arg(kTeacher)).size() >= times; },
            kCallTimeoutMs);
    }
    QString what() { return events.events.join(' ') + "\n" + student.lines.join('\n') + "\n" + log.text(); }

    // The `lesson`th class, from its start to its end.
    void oneClass(int lesson, testsupport::TcpProxy &relay, const QString &sound)
    {
        switch (GetParam().end) {
        case ClassEnd::Leave:
            ASSERT_TRUE(joinTeacher()) << broker.log().toStdString();
            ASSERT_TRUE(framesBothWays(lesson)) << what().toStdString();
            ASSERT_EQ(teacher->leaveChannel(nullptr), 0);
            ASSERT_TRUE(studentSawTheTeacherGo(lesson)) << what().toStdString();
            return;
        case ClassEnd::EngineEnd:
            if (!teacher) {
                teacher = std::make_unique<AgoraRtcEngineKit>("app", &events);
                setUpTeacher(broker.url());
                if (soundOnTheMachine)
                    teacher->setTestDevices(true, {AgoraRtcDeviceTypeVideoCapture});
            }
            ASSERT_TRUE(joinTeacher()) << broker.log().toStdString();
            ASSERT_TRUE(framesBothWays(lesson)) << what().toStdString();
            teacher.reset();
            ASSERT_TRUE(studentSawTheTeacherGo(lesson)) << what().toStdString();
            return;
        case ClassEnd::NetworkSwitch: {
            const int lost = events.count("lost");
            relay.cutClientSide();
            ASSERT_TRUE(testsupport::waitUntil([&] { return events.count("lost") > lost; }, kCallTimeoutMs));
            ASSERT_TRUE(framesBothWays(lesson + 1)) << what().toStdString();
            return;
        }
        case ClassEnd::SoundPlayed: {
            // As the classroom plays courseware sound: looping until it is stopped.
            ASSERT_EQ(teacher->startAudioMixing(sound, false, false, -1), 0);
            ASSERT_TRUE(testsupport::waitUntil([&] { return studentHears() > -8; }, kCallTimeoutMs)) << studentHears();
            ASSERT_EQ(teacher->stopAudioMixing(), 0);
            ASSERT_TRUE(testsupport::waitUntil([&] { return studentHears() < -13; }, kCallTimeoutMs)) << studentHears();
            return;
        }
        }
    }
};

TEST_P(AgoraRtcClassAfterClass, NothingAClassOpenedStaysAfterIt)
{
    const bool machineSound = GetParam().sound == TeacherSound::MachineSound;
    // Asked, not assumed: a process can be without a sound server for more than one reason.
    soundServer = AgoraRtcGst::soundServerAnswers();
    if (machineSound) {
        teacher->setTestDevices(true, {AgoraRtcDeviceTypeVideoCapture});
        soundOnTheMachine = true;
    }
    // Without a sound server the machine lists no speaker, and each class says once that it
    // plays no sound.
    if (testsupport::withoutSoundServer()) {
        ASSERT_TRUE(QMediaDevices::audioOutputs().isEmpty());
    }
    QTemporaryDir dir;
    const QString sound = writeLoudTone(dir, 1);
    ASSERT_FALSE(sound.isEmpty());
    testsupport::TcpProxy relay(broker.port());
    QString why;
    ASSERT_TRUE(relay.start(&why)) << why.toStdString();
    if (GetParam().end == ClassEnd::NetworkSwitch)
        teacher->setBrokerUrl(relay.url());
    ASSERT_TRUE(student.start(broker.url(), kStudent, "key-student"));
    if (GetParam().end == ClassEnd::NetworkSwitch || GetParam().end == ClassEnd::SoundPlayed) {
        ASSERT_TRUE(joinTeacher()) << broker.log().toStdString();
        ASSERT_TRUE(framesBothWays(1)) << what().toStdString();
    }
    testsupport::ResourceTally tally;
    for (int lesson = 1; lesson <= kClasses; ++lesson) {
        SCOPED_TRACE(lesson);
        ASSERT_NO_FATAL_FAILURE(oneClass(lesson, relay, sound));
        // The class's sound devices close on the device thread, and its captures stop on the
        // release thread: counted once they have.
        EXPECT_TRUE(AgoraRtcDeviceThread::drain(testsupport::scaledMs(10000)));
        EXPECT_TRUE(AgoraRtcGst::drainReleases(testsupport::scaledMs(10000)));
        ASSERT_TRUE(tally.classEnded()) << tally.table().toStdString() << "\nthe engine's log, last part:\n"
                                        << log.text().right(6000).toStdString();
    }
    const int connections = events.count(QString("firstFrame:%1").arg(kStudent));
    EXPECT_EQ(unplayed(), machineSound && !soundServer ? connections : 0) << log.text().toStdString();
    EXPECT_EQ(log.text().count("cannot stop whole"), 0) << log.text().toStdString();
}

void PrintTo(const ClassEndCase &k, std::ostream *out)
{
    *out << k.name;
}

const ClassEndCase kClassEnds[] = {
    {"Leave", ClassEnd::Leave},
    {"EngineEnd", ClassEnd::EngineEnd},
    {"NetworkSwitch", ClassEnd::NetworkSwitch},
    {"SoundPlayed", ClassEnd::SoundPlayed},
    {"LeaveOnTheMachinesSound", ClassEnd::Leave, TeacherSound::MachineSound},
    {"EngineEndOnTheMachinesSound", ClassEnd::EngineEnd, TeacherSound::MachineSound},
    {"NetworkSwitchOnTheMachinesSound", ClassEnd::NetworkSwitch, TeacherSound::MachineSound},
};
INSTANTIATE_TEST_SUITE_P(ClassEnds, AgoraRtcClassAfterClass, ::testing::ValuesIn(kClassEnds),
                         [](const ::testing::TestParamInfo<ClassEndCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(AgoraRtcCallTest, AnExpiredKeyIsSaidOnceAndARenewedOneBringsTheCallBack)
{
    startCall();
    // The teacher's key is withdrawn: the broker reloads its accounts and drops the session (without
    // its will: the student is not told); the engine's reconnection is refused.
    QString why;
    ASSERT_TRUE(broker.changeToken("41001", "key-teacher-2", &why)) << why.toStdString();
    ASSERT_TRUE(waitForEvent(QString("error:%1").arg(AgoraRtcErrorCodeChannelKeyExpired)))
        << events.events.join(' ').toStdString() << broker.log().toStdString();
    // Said once, and no more tries: the same key would only be refused again. With no try due,
    // nothing can bring another login or another error until the key is renewed.
    const qsizetype logins = broker.log().count("media-41001-");
    EXPECT_FALSE(teacher->isChannelRetryDue());
    EXPECT_EQ(events.count(QString("error:%1").arg(AgoraRtcErrorCodeChannelKeyExpired)), 1);

    // The new key: the teacher is back and so are the pictures, both ways.
    ASSERT_EQ(teacher->renewChannelKey("key-teacher-2"), 0);
    ASSERT_TRUE(waitForEvent(QString("firstFrame:%1").arg(kStudent), 2)) << student.lines.join('\n').toStdString();
    EXPECT_GT(broker.log().count("media-41001-"), logins);
    EXPECT_TRUE(teacher->isInChannel());
    ASSERT_TRUE(studentSeesTheTeacher(2));
}

// After a network switch the teacher enters again before the broker gave up on the old connection,
// whose will ("dropped") then makes the student drop the teacher in the middle of the new call. The
// teacher announces itself again and connects to the student anew: the pictures come back both
// ways.
TEST_F(AgoraRtcCallTest, AnOlderConnectionsLateWillCostsTheCallOnlyAShortDrop)
{
    testsupport::TcpProxy relay(broker.port());
    QString why;
    ASSERT_TRUE(relay.start(&why)) << why.toStdString();
    teacher->setBrokerKeepAliveForTesting(MqttConnection::kMinKeepAliveSeconds);
    teacher->setBrokerUrl(relay.url());
    LogCapture log; // the teacher's side, for a failure
    startCall();
    relay.cutClientSide();
    ASSERT_TRUE(waitForEvent("lost"));
    ASSERT_EQ(teacher->leaveChannel(nullptr), 0);
    ASSERT_TRUE(joinTeacher()) << broker.log().toStdString();
    ASSERT_TRUE(waitForEvent(QString("firstFrame:%1").arg(kStudent), 2)) << student.lines.join('\n').toStdString();

    // The broker gives up on the old connection and sends its will; the student drops the teacher.
    ASSERT_TRUE(testsupport::waitUntil([&] { return broker.log().contains("has exceeded timeout"); },
                                       testsupport::scaledMs(MqttConnection::kMinKeepAliveSeconds * 6000)))
        << broker.log().toStdString();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return student.saw(QString("member %1 offline %2").arg(kTeacher).arg(AgoraRtcUserOfflineReasonDropped));
        },
        kCallTimeoutMs))
        << student.lines.join('\n').toStdString();
    // Then the teacher is back for the student, and a new connection brings the pictures both ways:
    // a short drop, not a new call's worth of waiting.
    QElapsedTimer drop;
    drop.start();
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            return events.count(QString("firstFrame:%1").arg(kStudent)) >= 3
                   && student.lines.filter(QString("first-frame %1 ").arg(kTeacher)).size() >= 3;
        },
        kShortDropMs))
        << "after " << drop.elapsed() << " ms\n"
        << events.events.join(' ').toStdString() << "\n"
        << student.lines.join('\n').toStdString() << "\n"
        << log.text().toStdString();
    EXPECT_EQ(field(student.report(kTeacher), "connected"), "1");
    EXPECT_TRUE(teacher->isPeerConnected(kStudent));
}

// After a network switch the broker still holds the teacher's old media connection, and the
// student still holds its peer connection to the teacher, which carries nothing any more. The
// teacher enters again on the new network: the pictures come back both ways within a short drop,
// whichever member offers, long before the broker gives up on the old connection and sends its
// will. What the broker kept of the student when the new entry subscribed renews nothing.
TEST_F(AgoraRtcCallTest, ANewEntryAfterANetworkSwitchBringsThePicturesBackWhicheverMemberOffers)
{
    struct Case
    {
        const char *name;
        quint64 teacherUid; // the member with the lower uid offers
        const char *key;
    };
    const Case cases[] = {
        {"the teacher offers", kTeacher, "key-teacher"},
        {"the student offers", kStranger, "key-stranger"},
    };
    // The old connection's will comes one and a half keep-alives after its last packet.
    const int keepAliveSeconds = testsupport::scaledMs(30000) / 1000;
    ASSERT_GT(keepAliveSeconds * 1000, testsupport::scaledMs(kShortDropMs) * 2);
    teacher->setBrokerKeepAliveForTesting(keepAliveSeconds);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        testsupport::TcpProxy relay(broker.port());
        QString why;
        ASSERT_TRUE(relay.start(&why)) << why.toStdString();
        teacher->setBrokerUrl(relay.url());
        teacher->setupRemoteVideo(AgoraRtcVideoCanvas{kStudent, &remoteView, AgoraRtcRenderModeFit});
        LogCapture log;
        MediaPeerProcess peer; // of its own: each start of a process adds its readers
        const QString studentSeesTeacher = QString("first-frame %1 ").arg(k.teacherUid);
        const QString teacherSeesStudent = QString("firstFrame:%1").arg(kStudent);
        const int callsBefore = events.count(teacherSeesStudent);
        auto framesBothWays = [&](int calls) {
            return events.count(teacherSeesStudent) >= callsBefore + calls
                   && peer.lines.filter(studentSeesTeacher).size() >= calls;
        };
        ASSERT_TRUE(joinTeacher(k.key, k.teacherUid)) << broker.log().toStdString();
        ASSERT_TRUE(peer.start(broker.url(), kStudent, "key-student"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return framesBothWays(1); }, kCallTimeoutMs))
            << events.events.join(' ').toStdString() << "\n"
            << peer.lines.join('\n').toStdString();

        // The network switches: the broker hears nothing more of the old connection, and nothing
        // of the teacher gets through until the new network is up.
        const int lostBefore = events.count("lost");
        relay.cutClientSide();
        relay.setMode(testsupport::TcpProxy::Mode::Refuse);
        ASSERT_TRUE(testsupport::waitUntil([&] { return events.count("lost") > lostBefore; }, kCallTimeoutMs));
        ASSERT_EQ(teacher->leaveChannel(nullptr), 0);
        relay.setMode(testsupport::TcpProxy::Mode::Relay);
        QElapsedTimer entry;
        entry.start();
        ASSERT_TRUE(joinTeacher(k.key, k.teacherUid)) << broker.log().toStdString();
        EXPECT_TRUE(testsupport::waitUntil([&] { return framesBothWays(2); }, kShortDropMs))
            << "after " << entry.elapsed() << " ms\n"
            << events.events.join(' ').toStdString() << "\n"
            << peer.lines.join('\n').toStdString() << "\n"
            << log.text().toStdString();
        // Back without the old connection's will: the student never saw the teacher go.
        EXPECT_TRUE(peer.lines.filter(QString("member %1 offline").arg(k.teacherUid)).isEmpty())
            << peer.lines.join('\n').toStdString();
        EXPECT_FALSE(log.text().contains("entered again")) << log.text().toStdString();

        ASSERT_EQ(teacher->leaveChannel(nullptr), 0);
    }
}

int publishRaw(MqttConnection &c, const QString &topic, const QByteArray &payload)
{
    std::atomic<int> result{-1};
    c.publish(topic, payload, 1, false, [&result](int, int reason) { result = reason; });
    testsupport::waitUntil([&] { return result >= 0; });
    return result;
}

TEST_F(AgoraRtcCallTest, APeerThatNeverAnswersIsTriedAgainAfterAPause)
{
    LogCapture log;
    ASSERT_TRUE(joinTeacher());
    // A member that takes offers and never answers them.
    MqttConnection silent;
    std::mutex mutex;
    QStringList sessions;
    silent.onMessage = [&](const QString &, const QByteArray &payload, bool) {
        const QJsonObject message = QJsonDocument::fromJson(payload).object();
        std::lock_guard<std::mutex> lock(mutex);
        if (message.value("type").toString() == "offer")
            sessions.append(message.value("session").toString());
    };
    ASSERT_TRUE(testsupport::connectRaw(silent, broker, "41002", "41002", "key-student"));
    std::atomic<bool> subscribed{false};
    silent.subscribe({QString("media/%1/+/to/%2").arg(kChannel).arg(kStudent)}, 1, 0,
                     [&](int, const QList<int> &) { subscribed = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return subscribed.load(); }));
    ASSERT_LT(publishRaw(silent, AgoraRtcMediaChannel::presenceTopic(kChannel, kStudent), "joined"), 128);

    auto offers = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return sessions;
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return offers().size() == 1; }, 10000));
    // Not up within 10 s: closed, logged, and offered again with a new session after a pause.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return offers().size() == 2; }, AgoraRtcEngineKit::kPeerUpTimeoutMs + 5000));
    EXPECT_NE(offers().at(0), offers().at(1));
    EXPECT_TRUE(log.text().contains(
        QString("media connection to %1 closed: it was not up within 10 s; try 2 in 1000 ms").arg(kStudent)))
        << log.text().toStdString();
    EXPECT_TRUE(teacher->isInChannel());
    silent.close();
}

TEST_F(AgoraRtcCallTest, StrangersForgeriesAndBadMessagesGetNothing)
{
    LogCapture log;
    ASSERT_TRUE(joinTeacher());
    // A raw member of the channel (the student's account) and a stranger with an account of its own.
    const auto publish = publishRaw;
    MqttConnection member;
    MqttConnection stranger;
    ASSERT_TRUE(testsupport::connectRaw(member, broker, "41002", "41002", "key-student"));
    ASSERT_TRUE(testsupport::connectRaw(stranger, broker, "41003", "41003", "key-stranger"));
    ASSERT_LT(publish(member, AgoraRtcMediaChannel::presenceTopic(kChannel, kStudent), "joined"), 128);
    ASSERT_TRUE(waitForEvent(QString("joined:%1").arg(kStudent)));

    const QByteArray offer = R"({"type":"offer","session":"s1","sdp":"v=0\r\n"})";
    // The stranger speaks for itself: delivered, then dropped as not a member.
    EXPECT_LT(publish(stranger, AgoraRtcMediaChannel::signalTopic(kChannel, kStranger, kTeacher), offer), 128);
    // Under the student's name: the broker refuses it.
    EXPECT_GE(publish(stranger, AgoraRtcMediaChannel::signalTopic(kChannel, kStudent, kTeacher), offer), 128);

    struct Case
    {
        const char *name;
        QByteArray payload;
        const char *logged;
    };
    const QList<Case> cases = {
        {"too large", QByteArray(AgoraRtcMediaChannel::kMaxSignalBytes + 1, 'x'), "more than 65536"},
        {"not JSON", "offer please", "not a JSON object"},
        {"no session", R"({"type":"offer","sdp":"v=0"})", "no usable session"},
        {"unknown type", R"({"type":"bye","session":"s1"})", "unknown type"},
        {"bad candidate", R"({"type":"candidate","session":"s1","mline":99,"candidate":"x"})", "no usable candidate"},
        {"offer out of turn", R"({"type":"offer","session":"s1","sdp":"v=0\r\n"})", "this member offers"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(publish(member, AgoraRtcMediaChannel::signalTopic(kChannel, kStudent, kTeacher), c.payload), 128);
        EXPECT_TRUE(testsupport::waitUntil([&] { return log.text().contains(c.logged); }))
            << log.text().right(2000).toStdString();
    }
    EXPECT_TRUE(log.text().contains(QString("media signalling from %1 dropped: not a member").arg(kStranger)));
    // Nothing answered the stranger, and the teacher's own connection to the student stands alone.
    EXPECT_FALSE(teacher->isPeerConnected(kStranger));
    EXPECT_TRUE(events.events.filter("error").isEmpty()) << events.events.join(' ').toStdString();
    member.close();
    stranger.close();
}

// ---- sound devices that fail as a teacher meets them ----------------------------------------

testsupport::VirtualSoundServer *const soundServer = testsupport::VirtualSoundServer::forThisProgram();

// A sound played whole: a few windows may go as a stream starts or moves.
constexpr double kWhole = 0.97;

// What a listener hears on the sink `sink` of the program's server: the share of 10 ms windows
// that carry a sound over 3 s, recorded once the sound has settled there (a second heard whole:
// a stream the server moved has been moved again by the engine; waited for at most
// kCallTimeoutMs, 0 when it never settles). Then one recording of the whole span, not the best of
// many: a sound lost now and then shows.
double heardOn(const QString &sink)
{
    const bool settled = testsupport::waitUntil(
        [&] { return testsupport::heardShare(soundServer->record(sink, 1000)) >= kWhole; }, kCallTimeoutMs);
    return settled ? testsupport::heardShare(soundServer->record(sink, 3000)) : 0.0;
}

// What this process's connection sends of its microphone: each buffer that leaves the connection's
// source ("asrc"), by when it was given to it (its timestamp, on the pipeline's running time), and
// when the connection came to carry it (ICE up and its encryption agreed). The other side may be made
// to stall as ICE comes up here, which holds the encryption's agreement.
class MicrophoneSends
{
public:
    MicrophoneSends()
    {
        testsupport::traceGst("PemvoMicrophoneSendTracer",
                              {{"pad-push-pre", G_CALLBACK(+[](GObject *, GstClockTime, GstPad *pad,
                                                               GstBuffer *buffer) { seen(pad, buffer); })}});
    }
    ~MicrophoneSends()
    {
        if (state().staller.joinable())
            state().staller.join();
    }
    // The process `pid` stops for `ms` once ICE is up here.
    static void stallOnIce(qint64 pid, int ms)
    {
        state().stallMs = ms;
        state().stalledPid = pid;
    }
    // The buffers given to the source since the connection carries it, and those given before that
    // left it all the same (one 10 ms buffer's margin: the one given as it came).
    static int fresh() { return state().fresh.load(); }
    static int stale() { return state().stale.load(); }

private:
    struct State
    {
        std::atomic<int> fresh{0};
        std::atomic<int> stale{0};
        std::atomic<GstClockTime> carriedAt{GST_CLOCK_TIME_NONE};
        std::atomic<qint64> stalledPid{0};
        int stallMs = 0;
        std::thread staller;
    };
    static State &state()
    {
        static State s;
        return s;
    }
    static void stall()
    {
        const qint64 pid = state().stalledPid.exchange(0);
        if (pid <= 0)
            return;
        ::kill(pid_t(pid), SIGSTOP);
        state().staller = std::thread([pid, ms = state().stallMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            ::kill(pid_t(pid), SIGCONT);
        });
    }
    static bool up(GstWebRTCICEConnectionState ice)
    {
        return ice == GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED || ice == GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED;
    }
    // As the ICE transport itself comes up, which starts the encryption's agreement: webrtcbin tells
    // its own ICE state later, from a thread of its own.
    static void onTransportState(GObject *transport, GParamSpec *, gpointer)
    {
        GstWebRTCICEConnectionState ice = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
        g_object_get(transport, "state", &ice, nullptr);
        if (up(ice))
            stall();
    }
    static void onIceState(GObject *webrtc, GParamSpec *, gpointer)
    {
        GstWebRTCICEConnectionState ice = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
        g_object_get(webrtc, "ice-connection-state", &ice, nullptr);
        if (ice == GST_WEBRTC_ICE_CONNECTION_STATE_CHECKING) {
            GstWebRTCRTPTransceiver *transceiver = nullptr;
            g_signal_emit_by_name(webrtc, "get-transceiver", 0, &transceiver);
            GstWebRTCRTPSender *sender = nullptr;
            if (transceiver)
                g_object_get(transceiver, "sender", &sender, nullptr);
            GstWebRTCDTLSTransport *dtls = nullptr;
            if (sender)
                g_object_get(sender, "transport", &dtls, nullptr);
            GstWebRTCICETransport *transport = nullptr;
            if (dtls)
                g_object_get(dtls, "transport", &transport, nullptr);
            if (transport)
                g_signal_connect(transport, "notify::state", G_CALLBACK(&MicrophoneSends::onTransportState), nullptr);
            for (gpointer object : {gpointer(transport), gpointer(dtls), gpointer(sender), gpointer(transceiver)})
                if (object)
                    gst_object_unref(object);
        }
        if (up(ice))
            stall();
    }
    static void onConnectionState(GObject *webrtc, GParamSpec *, gpointer)
    {
        GstWebRTCPeerConnectionState connection = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
        g_object_get(webrtc, "connection-state", &connection, nullptr);
        GstClock *clock = gst_element_get_clock(GST_ELEMENT(webrtc));
        if (connection == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED && clock
            && state().carriedAt == GST_CLOCK_TIME_NONE)
            state().carriedAt = gst_clock_get_time(clock) - gst_element_get_base_time(GST_ELEMENT(webrtc));
        if (clock)
            gst_object_unref(clock);
    }
    static void seen(GstPad *pad, GstBuffer *buffer)
    {
        GstObject *source = GST_OBJECT_PARENT(pad);
        if (!source || GST_PAD_DIRECTION(pad) != GST_PAD_SRC || !g_str_equal(GST_OBJECT_NAME(source), "asrc"))
            return;
        GstObject *pipeline = source;
        while (GST_OBJECT_PARENT(pipeline))
            pipeline = GST_OBJECT_PARENT(pipeline);
        GstElement *webrtc = GST_IS_BIN(pipeline) ? gst_bin_get_by_name(GST_BIN(pipeline), "webrtc") : nullptr;
        if (!webrtc)
            return;
        // The first push (the silence that gives the offer its format) comes before ICE.
        if (!g_object_get_data(G_OBJECT(webrtc), "pemvo-watched")) {
            g_object_set_data(G_OBJECT(webrtc), "pemvo-watched", webrtc);
            g_signal_connect(webrtc, "notify::ice-connection-state", G_CALLBACK(&MicrophoneSends::onIceState), nullptr);
            g_signal_connect(webrtc, "notify::connection-state", G_CALLBACK(&MicrophoneSends::onConnectionState),
                             nullptr);
        }
        gst_object_unref(webrtc);
        const GstClockTime carriedAt = state().carriedAt;
        const GstClockTime given = GST_BUFFER_PTS(buffer);
        if (carriedAt != GST_CLOCK_TIME_NONE && GST_CLOCK_TIME_IS_VALID(given) && given + 10 * GST_MSECOND >= carriedAt)
            ++state().fresh;
        else
            ++state().stale;
    }
};

// What the teacher says while the connection is still being made is not sent later: webrtcbin holds
// what it is given until the encryption is agreed, after ICE is up, and the student would hear it
// that late (here the student's machine stalls for 300 ms as ICE comes up). Only the one buffer of
// silence that gives the offer its format goes before.
TEST_F(AgoraRtcCallTest, NothingTheMicrophoneHearsWaitsForTheConnection)
{
    const MicrophoneSends sends;
    ASSERT_TRUE(joinTeacher()) << broker.log().toStdString();
    ASSERT_TRUE(student.start(broker.url(), kStudent, "key-student"));
    MicrophoneSends::stallOnIce(student.process.processId(), 300);
    ASSERT_TRUE(waitForFrames()) << events.events.join(' ').toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return MicrophoneSends::fresh() > 100; }, kCallTimeoutMs));
    EXPECT_LE(MicrophoneSends::stale(), 1) << "10 ms buffers given before the connection carried them, sent after";
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return std::abs(studentHears() - teacher->localAudioLevelDb()) < 2.0; }, 5000));
}

// Which threads push the call's sound from element to element, watched through GStreamer's
// tracing hooks from the first push on (the hooks stay for the process's life: ctest runs each
// test alone): packets taken off the network (anything the receiving transport pushes) and every
// buffer of sound or of its RTP packets. Each push made on a thread that does not run real-time is
// kept by its pad's path.
class SoundPushes
{
public:
    SoundPushes()
    {
        testsupport::traceGst(
            "PemvoSoundPushTracer",
            {{"pad-push-pre", G_CALLBACK(+[](GObject *, GstClockTime, GstPad *pad, GstBuffer *) { seen(pad); })},
             {"pad-push-list-pre",
              G_CALLBACK(+[](GObject *, GstClockTime, GstPad *pad, GstBufferList *) { seen(pad); })}});
    }
    // How many pushes of the call's sound were made on real-time threads.
    static int realTime() { return state().realTime.load(); }
    // The pads whose pushes ran on threads that are not real-time.
    static QStringList late()
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        return state().late;
    }

private:
    struct State
    {
        std::atomic<int> realTime{0};
        std::mutex mutex;
        QStringList late;
    };
    static State &state()
    {
        static State s;
        return s;
    }
    static bool carriesSound(GstPad *pad)
    {
        for (GstObject *o = GST_OBJECT_PARENT(pad); o; o = GST_OBJECT_PARENT(o))
            if (g_str_equal(G_OBJECT_TYPE_NAME(o), "TransportReceiveBin"))
                return true;
        GstCaps *caps = gst_pad_get_current_caps(pad);
        if (!caps)
            return false;
        const GstStructure *structure = gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
        const gchar *name = structure ? gst_structure_get_name(structure) : "";
        const gchar *media = structure ? gst_structure_get_string(structure, "media") : nullptr;
        const bool sound = g_str_has_prefix(name, "audio/")
                           || (g_str_equal(name, "application/x-rtp") && media && g_str_equal(media, "audio"));
        gst_caps_unref(caps);
        return sound;
    }
    static void seen(GstPad *pad)
    {
        if (!carriesSound(pad))
            return;
        const int policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
        if (policy == SCHED_RR || policy == SCHED_FIFO) {
            ++state().realTime;
            return;
        }
        gchar *path = gst_object_get_path_string(GST_OBJECT(pad));
        const QString where = QString::fromUtf8(path);
        g_free(path);
        std::lock_guard<std::mutex> lock(state().mutex);
        if (!state().late.contains(where) && state().late.size() < 50)
            state().late.append(where);
    }
};

// Points this process's PulseAudio at the program's own server before the teacher's engine (a
// member of the fixture below) first connects; the student keeps the run's. QtMultimedia connects
// once per process: the switch holds only in a process where no other test ran before (ctest runs
// each test alone).
struct OnOwnSoundServer : testsupport::OwnSoundServer
{
    OnOwnSoundServer() : OwnSoundServer(soundServer) {}
};

// The teacher's speaker, microphone or whole sound server fails during the day: the class loses
// at most its sound, the pictures keep going both ways, and the window's thread never waits.
class AgoraRtcSoundDevicesTest : private OnOwnSoundServer, public AgoraRtcCallTest
{
protected:
    void SetUp() override
    {
        PEMVO_ON_OWN_SOUND_SERVER();
        if (!runServer.isEmpty())
            student.extraEnvironment.insert("PULSE_SERVER", runServer);
        AgoraRtcCallTest::SetUp();
    }
    void TearDown() override
    {
        soundServer->resume();
        AgoraRtcCallTest::TearDown();
        devices.unplugAll({});
    }

    bool listed(int type, const QString &id)
    {
        const AgoraRtcDeviceInfoList list = teacher->enumerateDevices(type);
        return std::any_of(list.begin(), list.end(), [&](const AgoraRtcDeviceInfo &d) { return d.deviceId == id; });
    }
    // Plugs in a speaker "Headset", the sink `sink`; whether the teacher's engine lists it.
    bool plugSpeaker(const QString &sink)
    {
        return devices.plug({"module-null-sink", "sink_name=" + sink, "sink_properties=device.description=Headset"})
               && testsupport::waitUntil([&] { return listed(AgoraRtcDeviceTypeAudioPlayout, sink); }, 20000);
    }
    // Whether a stream of `streams` ("sink-inputs", "source-outputs") runs on the device named
    // `name` among `devices` ("sinks", "sources").
    bool runsOn(const QString &devices, const QString &streams, const QString &name)
    {
        QString index;
        for (const QString &line : soundServer->pactl({"list", "short", devices}).split('\n'))
            if (line.section('\t', 1, 1) == name)
                index = line.section('\t', 0, 0);
        const QStringList running = soundServer->pactl({"list", "short", streams}).split('\n');
        return !index.isEmpty() && std::any_of(running.begin(), running.end(), [&](const QString &line) {
            return line.section('\t', 1, 1) == index;
        });
    }
    bool playsOn(const QString &sink) { return runsOn("sinks", "sink-inputs", sink); }
    // Whether the teacher's microphone records from the source named `source`.
    bool recordsFrom(const QString &source) { return runsOn("sources", "source-outputs", source); }
    // The teacher draws `frames` more of the student's pictures.
    bool teacherDrawsMore(int frames)
    {
        const int base = teacher->remoteFramesDrawn(kStudent);
        return testsupport::waitUntil([&] { return teacher->remoteFramesDrawn(kStudent) >= base + frames; },
                                      kCallTimeoutMs);
    }
    // The student draws `frames` more of the teacher's pictures.
    bool studentDrawsMore(int frames)
    {
        const int base = field(student.report(kTeacher), "frames").toInt();
        return testsupport::waitUntil(
            [&] { return field(student.report(kTeacher), "frames").toInt() >= base + frames; }, kCallTimeoutMs);
    }
    // The student's connection drops (its process ends) and comes back.
    void studentDropsAndReturns()
    {
        const int offline = events.events.filter(QString("offline:%1:").arg(kStudent)).size();
        student.process.kill();
        student.process.waitForFinished(5000);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return events.events.filter(QString("offline:%1:").arg(kStudent)).size() > offline; },
            kCallTimeoutMs));
        ASSERT_TRUE(student.start(broker.url(), kStudent, "key-student"));
    }
    QString what() { return events.events.join(' ') + "\n" + student.lines.join('\n') + "\n" + log.text(); }
    // The indexes of this process's tagged streams of `streams` ("sink-inputs", "source-outputs")
    // on the program's server (AgoraRtcGst::tagSoundStream).
    QStringList ourStreams(const QString &streams)
    {
        QStringList found;
        QString index;
        const QString ours =
            QStringLiteral("%1 = \"%2-").arg(SoundServerWatch::kStreamTag).arg(QCoreApplication::applicationPid());
        for (const QString &line : soundServer->pactl({"list", streams}).split('\n')) {
            const QString trimmed = line.trimmed();
            if (trimmed.startsWith("Sink Input #") || trimmed.startsWith("Source Output #"))
                index = trimmed.section('#', 1);
            else if (trimmed.startsWith(ours) && !index.isEmpty())
                found.append(index);
        }
        return found;
    }
    // The program's server ends one of this process's streams (ourStreams).
    bool endStream(bool output, const QString &index)
    {
        return testsupport::PulseClient(address).endStream(output, index.toUInt());
    }
    // Loads a module into the program's server; its index, or -1.
    qint64 loadModule(const QString &name, const QString &arguments)
    {
        return testsupport::PulseClient(address).load(name, arguments);
    }
    // Unloads the module `module` (a device) and loads it again with `arguments` `awayMs` later, in
    // one connection: a loose plug; the module's new index, or -1.
    qint64 flap(qint64 module, const QString &name, const QString &arguments, int awayMs)
    {
        return testsupport::PulseClient(address).flap(uint32_t(module), name, arguments, awayMs);
    }
    // What a listener hears on the sink `sink` of the program's server from now on, placed on the clock.
    std::unique_ptr<testsupport::TimedRecording> recordTimed(const QString &sink)
    {
        return std::make_unique<testsupport::TimedRecording>(address, sink);
    }
    // The machine's default speaker is listed, once the server has first answered.
    bool speakerListed()
    {
        return testsupport::waitUntil([&] { return listed(AgoraRtcDeviceTypeAudioPlayout, "pemvo_speaker"); },
                                      kCallTimeoutMs);
    }
    // The teacher's engine on its test camera and microphone, its speakers listed: the courseware
    // sound plays on the machine's default one.
    bool playsCoursewareSoundHere()
    {
        teacher->setTestDevices(true, {AgoraRtcDeviceTypeVideoCapture, AgoraRtcDeviceTypeAudioRecording});
        return speakerListed();
    }
    // How long `heard` was loud between the two moments, in 10 ms windows.
    static int loudMs(const testsupport::TimedRecording &heard, qint64 fromUs, qint64 toUs)
    {
        int ms = 0;
        for (qint64 us = fromUs; us < toUs; us += 10000)
            ms += heard.loudAt(us) ? 10 : 0;
        return ms;
    }
    // Stops the server (SIGSTOP) until the test ends: what opens on it meanwhile gives up after
    // libpulse's 30 s, which a slow run (a sanitizer's) reaches within the test. Each sound device
    // the test opens on it says so once (a microphone with an error and a warning): the teacher's
    // speaker and microphone for each of at most three connections, the courseware's speaker, the
    // device test's speaker and microphone.
    bool pauseServer()
    {
        if (!stopped) {
            stopped.emplace(
                QStringLiteral("(speaker \\d+|mixing|speaker test) error from out: Failed to connect: Timeout"),
                QStringLiteral("the sound server stops answering: a speaker gives up"), 5);
            stoppedMicrophone.emplace(QStringLiteral("microphone (error|warning) from pulsesrc\\d+: .*"),
                                      QStringLiteral("the sound server stops answering: a microphone gives up"), 2 * 4);
        }
        return soundServer->pause();
    }

    // The program's server ends this process's stream `output` on the default speaker (and the
    // microphone's `input`, when given): what plays there is heard again on a stream of its own
    // within about a second (two loud 10 ms windows 100 ms apart), and the ended one is gone.
    void expectHeardAgainAfterTheServerEnds(const char *what, const QString &output, const QString &input = {})
    {
        const auto heard = recordTimed("pemvo_speaker");
        ASSERT_TRUE(testsupport::waitUntil([&] { return heard->recordedMs() >= 300; }, 10000));
        const qint64 ended = g_get_monotonic_time();
        ASSERT_TRUE(endStream(true, output));
        if (!input.isEmpty()) {
            ASSERT_TRUE(endStream(false, input));
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return heard->recordedMs() >= 300 + 3000; }, 20000));
        qint64 backUs = -1;
        for (qint64 us = ended + 10000; us < ended + 3000000 && backUs < 0; us += 10000)
            backUs = heard->loudAt(us) && heard->loudAt(us + 100000) ? us - ended : -1;
        EXPECT_FALSE(ourStreams("sink-inputs").contains(output)) << "the ended stream went on";
        EXPECT_GE(backUs, 0) << "not heard again within 3 s";
        EXPECT_LE(backUs, 2000000) << "heard again " << backUs / 1000 << " ms after the end";
        if (backUs >= 0)
            std::printf("%s: heard again %lld ms after the server ended it\n", what,
                        static_cast<long long>(backUs / 1000));
    }

    testsupport::PluggedSoundDevices devices{soundServer};
    LogCapture log;
    std::optional<testsupport::ExpectedPipelineMessage> stopped;
    std::optional<testsupport::ExpectedPipelineMessage> stoppedMicrophone;
};

// The teacher hears the student whole, as it sends its tone: on the chosen speaker; on the default
// one once the chosen one is unplugged, whether or not the student's connection drops and returns
// meanwhile (the pictures go on); and on the chosen one again once it is plugged in and chosen again,
// in the same class.
TEST_F(AgoraRtcSoundDevicesTest, TheStudentIsHeardWholeOnTheChosenSpeakerTheDefaultOneAndBack)
{
    struct Case
    {
        const char *name;
        bool studentReturns;
    };
    const Case cases[] = {{"the student stays", false}, {"the student's connection drops and returns", true}};
    const QString headset = testsupport::ownDeviceName("pemvo_headset");
    teacher->setTestDevices(true, {AgoraRtcDeviceTypeVideoCapture, AgoraRtcDeviceTypeAudioRecording});
    int connections = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(plugSpeaker(headset));
        ASSERT_EQ(teacher->setDevice(AgoraRtcDeviceTypeAudioPlayout, headset), 0);
        ASSERT_TRUE(joinTeacher()) << broker.log().toStdString();
        ASSERT_TRUE(student.start(broker.url(), kStudent, "key-student"));
        ASSERT_TRUE(waitForEvent(QString("firstFrame:%1").arg(kStudent), ++connections)) << what().toStdString();
        EXPECT_GE(heardOn(headset), kWhole);

        // The headset is unplugged; the server moves the running sound to the other speaker.
        ASSERT_TRUE(devices.unplugAll([&] { return !listed(AgoraRtcDeviceTypeAudioPlayout, headset); }));
        if (k.studentReturns) {
            ASSERT_NO_FATAL_FAILURE(studentDropsAndReturns());
            ASSERT_TRUE(waitForEvent(QString("firstFrame:%1").arg(kStudent), ++connections)) << what().toStdString();
            // The returned student's picture moves both ways.
            EXPECT_TRUE(teacherDrawsMore(30)) << what().toStdString();
            EXPECT_TRUE(studentDrawsMore(30)) << what().toStdString();
        }
        EXPECT_GE(heardOn("pemvo_speaker"), kWhole)
            << soundServer->pactl({"list", "short", "sink-inputs"}).toStdString();
        EXPECT_FALSE(log.text().contains("is not played")) << log.text().toStdString();

        // The headset is plugged in again and chosen again (as the classroom does when the lists
        // change): the student's sound moves back to it, and only there.
        ASSERT_TRUE(plugSpeaker(headset));
        ASSERT_EQ(teacher->setDevice(AgoraRtcDeviceTypeAudioPlayout, headset), 0);
        EXPECT_GE(heardOn(headset), kWhole) << soundServer->pactl({"list", "short", "sink-inputs"}).toStdString();
        EXPECT_TRUE(testsupport::waitUntil([&] { return !playsOn("pemvo_speaker"); }, kCallTimeoutMs))
            << soundServer->pactl({"list", "short", "sink-inputs"}).toStdString();
        EXPECT_TRUE(teacherDrawsMore(15)) << what().toStdString();

        ASSERT_EQ(teacher->leaveChannel(nullptr), 0);
        student.send("quit");
        student.process.waitForFinished(kCallTimeoutMs);
        ASSERT_TRUE(devices.unplugAll([&] { return !listed(AgoraRtcDeviceTypeAudioPlayout, headset); }));
    }
}

// Every thread that carries the student's sound to the teacher's speaker, and the teacher's to the
// student, runs real-time where the system grants it: one left at normal priority (the transport's
// queue, that decrypts each packet taken off the network) held the sound for up to 370 ms on a
// loaded machine, heard as holes, while its packets came on time.
TEST_F(AgoraRtcSoundDevicesTest, EveryThreadThatCarriesTheCallsSoundRunsRealTime)
{
    const sched_param low{1};
    bool canRaise = false;
    std::thread probe([&] {
        if (pthread_setschedparam(pthread_self(), SCHED_RR, &low) != 0)
            return;
        canRaise = true;
    });
    probe.join();
    if (!canRaise)
        GTEST_SKIP() << "this machine grants no real-time scheduling to this process";
    const SoundPushes pushes;
    ASSERT_TRUE(playsCoursewareSoundHere());
    ASSERT_TRUE(joinTeacher()) << broker.log().toStdString();
    ASSERT_TRUE(student.start(broker.url(), kStudent, "key-student"));
    ASSERT_TRUE(waitForEvent(QString("firstFrame:%1").arg(kStudent))) << what().toStdString();
    EXPECT_GE(heardOn("pemvo_speaker"), kWhole);
    EXPECT_GT(SoundPushes::realTime(), 1000);
    EXPECT_TRUE(SoundPushes::late().isEmpty()) << SoundPushes::late().join('\n').toStdString();
}

// The courseware sound plays here whole on the chosen speaker, through the engine's own pipeline;
// on the default one while the chosen one is unplugged, and back once it is chosen again. Its stream
// goes with its last round.
TEST_F(AgoraRtcSoundDevicesTest, CoursewareSoundPlaysWholeOnTheChosenSpeakerAndGoesWithItsLastRound)
{
    const QString headset = testsupport::ownDeviceName("pemvo_headset");
    ASSERT_TRUE(plugSpeaker(headset));
    teacher->setTestDevices(true, {AgoraRtcDeviceTypeVideoCapture, AgoraRtcDeviceTypeAudioRecording});
    ASSERT_EQ(teacher->setDevice(AgoraRtcDeviceTypeAudioPlayout, headset), 0);
    QTemporaryDir dir;
    ASSERT_EQ(teacher->startAudioMixing(writeLoudTone(dir, 30), true, false, 1), 0);
    EXPECT_GE(heardOn(headset), kWhole);
    ASSERT_TRUE(devices.unplugAll([&] { return !listed(AgoraRtcDeviceTypeAudioPlayout, headset); }));
    EXPECT_GE(heardOn("pemvo_speaker"), kWhole);
    ASSERT_TRUE(plugSpeaker(headset));
    ASSERT_EQ(teacher->setDevice(AgoraRtcDeviceTypeAudioPlayout, headset), 0);
    EXPECT_GE(heardOn(headset), kWhole) << soundServer->pactl({"list", "short", "sink-inputs"}).toStdString();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !playsOn("pemvo_speaker"); }, kCallTimeoutMs));
    EXPECT_EQ(teacher->stopAudioMixing(), 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !playsOn(headset); }, kCallTimeoutMs));

    // A short sound to its end: its stream here goes with the last round, before any stop.
    QTemporaryDir shortDir;
    ASSERT_EQ(teacher->startAudioMixing(writeLoudTone(shortDir, 1), true, false, 2), 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return playsOn(headset); }, kCallTimeoutMs));
    EXPECT_TRUE(waitForEvent("mixingFinished")) << events.events.join(' ').toStdString();
    EXPECT_FALSE(teacher->isAudioMixing());
    EXPECT_TRUE(testsupport::waitUntil([&] { return !playsOn(headset); }, kCallTimeoutMs))
        << soundServer->pactl({"list", "short", "sink-inputs"}).toStdString();
    EXPECT_EQ(teacher->stopAudioMixing(), 0);
}

// The courseware sound's speaker here may open after its first sound came (a server slow to
// answer): that sound waits for it, so that the file is heard from its start, whole.
TEST_F(AgoraRtcSoundDevicesTest, TheCoursewareSoundIsHeardFromItsStartThoughItsSpeakerOpensLate)
{
    ASSERT_TRUE(playsCoursewareSoundHere());
    QTemporaryDir dir;
    const QString file = writeLoudTone(dir, 1, 3);
    const std::unique_ptr<testsupport::TimedRecording> heard = recordTimed("pemvo_speaker");
    ASSERT_TRUE(heard->started());
    ASSERT_TRUE(testsupport::waitUntil([&] { return heard->recordedMs() >= 100; }));
    ASSERT_TRUE(soundServer->pause());
    const qint64 mixedAt = g_get_monotonic_time();
    ASSERT_EQ(teacher->startAudioMixing(file, true, false, 1), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return g_get_monotonic_time() >= mixedAt + 400000; }));
    const qint64 resumedAt = g_get_monotonic_time();
    ASSERT_TRUE(soundServer->resume());
    ASSERT_TRUE(testsupport::waitUntil([&] { return g_get_monotonic_time() >= resumedAt + 3000000; }));
    heard->stop();
    EXPECT_EQ(teacher->stopAudioMixing(), 0);
    // From the mix's start: once running again, the server's null sink renders the time it stood
    // still at once, and a stream that opens as it does is heard in it (its first 90-110 ms, on a
    // loaded machine).
    const int toneMs = loudMs(*heard, mixedAt, resumedAt + 3000000);
    std::printf("%d ms of the tone heard\n", toneMs);
    EXPECT_NEAR(toneMs, 1000, 60);
}

// A pause holds the courseware sound where it is: heard no more at once, and played on from there at
// once when it resumes, so that the tone of a file (1 s of it, then quiet) paused in its middle is
// heard for a second in all, nothing of it lost nor heard twice.
TEST_F(AgoraRtcSoundDevicesTest, APausedCoursewareSoundStopsAtOnceAndPlaysOnFromWhereItWas)
{
    ASSERT_TRUE(playsCoursewareSoundHere());
    QTemporaryDir dir;
    const QString file = writeLoudTone(dir, 1, 5);
    struct Case
    {
        const char *name;
        int pauseAfterMs; // after the tone was first heard
    };
    const Case cases[] = {{"early in the tone", 200}, {"late in the tone", 700}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<testsupport::TimedRecording> heard = recordTimed("pemvo_speaker");
        ASSERT_TRUE(heard->started());
        ASSERT_TRUE(testsupport::waitUntil([&] { return heard->recordedMs() >= 100; }));
        ASSERT_EQ(teacher->startAudioMixing(file, true, false, 1), 0);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !heard->onsets().isEmpty(); }, kCallTimeoutMs));
        const qint64 toneAt = heard->onsets().first();
        ASSERT_TRUE(testsupport::waitUntil([&] { return g_get_monotonic_time() >= toneAt + c.pauseAfterMs * 1000; }));
        const qint64 pausedAt = g_get_monotonic_time();
        ASSERT_EQ(teacher->pauseAudioMixing(), 0);
        ASSERT_TRUE(testsupport::waitUntil([&] { return g_get_monotonic_time() >= pausedAt + 1000000; }));
        const qint64 resumedAt = g_get_monotonic_time();
        ASSERT_EQ(teacher->resumeAudioMixing(), 0);
        ASSERT_TRUE(testsupport::waitUntil([&] { return g_get_monotonic_time() >= resumedAt + 1500000; }));
        heard->stop();
        EXPECT_EQ(teacher->stopAudioMixing(), 0);

        qint64 quietUs = -1; // from the pause until nothing more is heard
        for (qint64 us = pausedAt; us < resumedAt && quietUs < 0; us += 10000)
            quietUs = heard->loudAt(us) ? -1 : us - pausedAt;
        qint64 backUs = -1; // from the resume until it is heard again
        for (qint64 us = resumedAt; us < resumedAt + 1000000 && backUs < 0; us += 10000)
            backUs = heard->loudAt(us) ? us - resumedAt : -1;
        const int toneMs = loudMs(*heard, toneAt, resumedAt + 1500000);
        std::printf("%s: quiet %lld ms after the pause, heard again %lld ms after the resume, %d ms of tone\n", c.name,
                    static_cast<long long>(quietUs / 1000), static_cast<long long>(backUs / 1000), toneMs);
        EXPECT_GE(quietUs, 0) << "heard on through the pause";
        EXPECT_LE(quietUs, 150000);
        EXPECT_GE(backUs, 0) << "not heard again after the resume";
        EXPECT_LE(backUs, 150000);
        EXPECT_NEAR(toneMs, 1000, 60);
    }
}

TEST_F(AgoraRtcSoundDevicesTest, AChosenMicrophoneThatGoesGivesWayToTheDefaultOneAndComesBack)
{
    const QString feed = testsupport::ownDeviceName("pemvo_headset_feed");
    const QString microphone = testsupport::ownDeviceName("pemvo_headset_mic");
    const auto plugIn = [&] {
        return devices.plug(
                   {"module-null-sink", "sink_name=" + feed, "sink_properties=device.description=Headset-Feed"})
               && devices.plug({"module-sine", "sink=" + feed, "frequency=660"})
               && devices.plug({"module-remap-source", "master=" + feed + ".monitor", "source_name=" + microphone,
                                "source_properties=device.description=Headset-Microphone"})
               && testsupport::waitUntil([&] { return listed(AgoraRtcDeviceTypeAudioRecording, microphone); }, 20000);
    };
    ASSERT_TRUE(plugIn());
    teacher->setTestDevices(true, {AgoraRtcDeviceTypeVideoCapture, AgoraRtcDeviceTypeAudioPlayout});
    ASSERT_EQ(teacher->setDevice(AgoraRtcDeviceTypeAudioRecording, microphone), 0);
    startCall();
    ASSERT_TRUE(testsupport::waitUntil([&] { return studentHears() > -40; }, kCallTimeoutMs)) << studentHears();

    EXPECT_TRUE(testsupport::waitUntil([&] { return recordsFrom(microphone); }, kCallTimeoutMs));

    // The headset goes during the class: the pictures go on both ways, and the teacher's sound comes
    // from the machine's default microphone (which hears a tone of its own), also over the
    // student's new connection and in the next class.
    std::optional<testsupport::ExpectedPipelineMessage> gone;
    gone.emplace(QStringLiteral("microphone error from pulsesrc\\d+: "
                                "(Failed to connect stream: No such entity|Internal data stream error\\.)"),
                 QStringLiteral("the chosen microphone is unplugged while it records"), 2);
    ASSERT_TRUE(devices.unplugAll([&] { return !listed(AgoraRtcDeviceTypeAudioRecording, microphone); }));
    EXPECT_TRUE(teacherDrawsMore(30)) << what().toStdString();
    EXPECT_TRUE(studentDrawsMore(30)) << what().toStdString();
    ASSERT_NO_FATAL_FAILURE(studentDropsAndReturns());
    ASSERT_TRUE(waitForEvent(QString("firstFrame:%1").arg(kStudent), 2)) << what().toStdString();
    ASSERT_TRUE(studentSeesTheTeacher(1)) << what().toStdString();
    EXPECT_TRUE(testsupport::waitUntil([&] { return recordsFrom("pemvo_microphone"); }, kCallTimeoutMs));
    EXPECT_TRUE(testsupport::waitUntil([&] { return studentHears() > -40; }, kCallTimeoutMs)) << studentHears();

    ASSERT_EQ(teacher->leaveChannel(nullptr), 0);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !student.lines.filter(QString("member %1 offline").arg(kTeacher)).isEmpty(); }, kCallTimeoutMs));
    ASSERT_TRUE(joinTeacher());
    ASSERT_TRUE(waitForEvent(QString("firstFrame:%1").arg(kStudent), 3)) << what().toStdString();
    ASSERT_TRUE(studentSeesTheTeacher(2)) << what().toStdString();
    EXPECT_TRUE(studentDrawsMore(30)) << what().toStdString();
    EXPECT_TRUE(testsupport::waitUntil([&] { return studentHears() > -40; }, kCallTimeoutMs)) << studentHears();
    EXPECT_FALSE(log.text().contains("media microphone cannot open")) << log.text().toStdString();

    // The headset back and chosen again (as the classroom does when the lists change): recorded from
    // again, in the same class.
    gone.reset();
    ASSERT_TRUE(plugIn());
    ASSERT_EQ(teacher->setDevice(AgoraRtcDeviceTypeAudioRecording, microphone), 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return recordsFrom(microphone); }, kCallTimeoutMs));
    EXPECT_TRUE(testsupport::waitUntil([&] { return studentHears() > -40; }, kCallTimeoutMs)) << studentHears();
    EXPECT_TRUE(studentDrawsMore(15)) << what().toStdString();
}

// A sound server that accepts connections and answers nothing (stopped with SIGSTOP), before the
// class or during it: the pictures come both ways, and neither the class nor its leave nor the
// engine's end waits on it.
TEST_F(AgoraRtcSoundDevicesTest, ASoundServerThatStopsAnsweringCostsOnlyTheSound)
{
    struct Case
    {
        const char *name;
        bool beforeTheClass;
    };
    const Case cases[] = {{"stopped before the class", true}, {"stopped during the class", false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        if (!teacher) {
            teacher = std::make_unique<AgoraRtcEngineKit>("app", &events);
            setUpTeacher(broker.url());
        }
        // The teacher's own camera is the test pattern; the speaker and microphone are the machine's.
        teacher->setTestDevices(true, {AgoraRtcDeviceTypeVideoCapture});
        const int connections = events.count(QString("firstFrame:%1").arg(kStudent));
        std::optional<testsupport::MainThreadGaps> gaps;
        if (k.beforeTheClass) {
            ASSERT_TRUE(pauseServer());
            gaps.emplace();
            ASSERT_TRUE(joinTeacher()) << broker.log().toStdString();
            ASSERT_TRUE(student.start(broker.url(), kStudent, "key-student"));
        } else {
            ASSERT_TRUE(joinTeacher()) << broker.log().toStdString();
            ASSERT_TRUE(student.start(broker.url(), kStudent, "key-student"));
            ASSERT_TRUE(waitForEvent(QString("firstFrame:%1").arg(kStudent), connections + 1)) << what().toStdString();
            ASSERT_TRUE(pauseServer());
            gaps.emplace();
            // A new connection opens the speaker and microphone again, on the stopped server.
            ASSERT_NO_FATAL_FAILURE(studentDropsAndReturns());
        }
        const int lastConnection = connections + (k.beforeTheClass ? 1 : 2);
        ASSERT_TRUE(waitForEvent(QString("firstFrame:%1").arg(kStudent), lastConnection)) << what().toStdString();
        EXPECT_TRUE(studentSeesTheTeacher(1)) << what().toStdString();
        EXPECT_TRUE(teacherDrawsMore(30)) << what().toStdString();
        EXPECT_TRUE(studentDrawsMore(30)) << what().toStdString();
        // Courseware sound: the student hears it round after round (a tone, then silence), though it
        // cannot play here.
        QTemporaryDir dir;
        ASSERT_EQ(teacher->startAudioMixing(writeLoudTone(dir, 1, 1), false, false, -1), 0);
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            EXPECT_TRUE(testsupport::waitUntil([&] { return studentHears() > -8; }, kCallTimeoutMs)) << studentHears();
            EXPECT_TRUE(testsupport::waitUntil([&] { return studentHears() < -13; }, kCallTimeoutMs)) << studentHears();
        }
        EXPECT_TRUE(teacher->isAudioMixing());

        QElapsedTimer leave;
        leave.start();
        ASSERT_EQ(teacher->leaveChannel(nullptr), 0);
        const qint64 leaveMs = leave.elapsed();
        QElapsedTimer end;
        end.start();
        teacher.reset();
        const qint64 endMs = end.elapsed();
        EXPECT_LT(leaveMs, testsupport::scaledMs(1000));
        EXPECT_LT(endMs, testsupport::scaledMs(1000));
        EXPECT_LT(gaps->longestMs(), testsupport::scaledMs(2000)) << gaps->longestWhere().toStdString();
        ASSERT_TRUE(soundServer->resume());
        student.send("quit");
        student.process.waitForFinished(kCallTimeoutMs);
    }
}

// The device test on a sound server that stops answering: its microphone and speaker tests start
// at once (their level stays at zero, nothing is heard), and they, the engine's end and the window's
// thread never wait on the server.
TEST_F(AgoraRtcSoundDevicesTest, TheDeviceTestsNeverWaitOnAStoppedSoundServer)
{
    // Its sound devices are listed once the server has first answered.
    ASSERT_TRUE(testsupport::waitUntil([&] { return listed(AgoraRtcDeviceTypeAudioRecording, "pemvo_microphone"); },
                                       kCallTimeoutMs));
    ASSERT_TRUE(pauseServer());
    testsupport::MainThreadGaps gaps;
    EXPECT_EQ(teacher->startRecordingDeviceTest(200), 0);
    EXPECT_EQ(
        teacher->startPlaybackDeviceTest(testsupport::sourcePath("resources/sounds/platform_audio_test_voice_en.mp3")),
        0);
    EXPECT_TRUE(teacher->isRecordingDeviceTestRunning());
    EXPECT_TRUE(teacher->isPlaybackDeviceTestRunning());
    // The level reports go on, at zero.
    ASSERT_TRUE(testsupport::waitUntil([&] { return events.speakerVolumes.size() >= 3; }));
    EXPECT_EQ(events.totalVolumes.last(), 0);
    EXPECT_EQ(teacher->stopRecordingDeviceTest(), 0);
    EXPECT_EQ(teacher->stopPlaybackDeviceTest(), 0);
    QElapsedTimer end;
    end.start();
    teacher.reset();
    EXPECT_LT(end.elapsed(), testsupport::scaledMs(1000));
    EXPECT_LT(gaps.longestMs(), testsupport::scaledMs(2000)) << gaps.longestWhere().toStdString();
    ASSERT_TRUE(soundServer->resume());
}

// The sound server stopped before the process first meets it: the teacher's engine, a member of
// the fixture, is made on the stopped server.
struct StoppedBeforeTheEngine : OnOwnSoundServer
{
    const bool paused = switched && soundServer->pause();
    QElapsedTimer clock;
    StoppedBeforeTheEngine() { clock.start(); }
};

class AgoraRtcStoppedSoundServerTest : private StoppedBeforeTheEngine, public AgoraRtcCallTest
{
protected:
    using StoppedBeforeTheEngine::runServer;
    qint64 madeMs = 0;
    std::optional<testsupport::MainThreadGaps> gaps;

    void SetUp() override
    {
        madeMs = clock.elapsed();
        PEMVO_ON_OWN_SOUND_SERVER();
        ASSERT_TRUE(paused);
        gaps.emplace();
        AgoraRtcCallTest::SetUp();
    }
    void TearDown() override
    {
        soundServer->resume();
        AgoraRtcCallTest::TearDown();
    }
    bool listsSpeaker()
    {
        const AgoraRtcDeviceInfoList list = teacher->enumerateDevices(AgoraRtcDeviceTypeAudioPlayout);
        return std::any_of(list.begin(), list.end(),
                           [](const AgoraRtcDeviceInfo &d) { return d.deviceId == QLatin1String("pemvo_speaker"); });
    }
};

// Made, previewing and joining on a stopped server, the engine never holds the window; once the
// server answers, its speaker is listed and plays there.
TEST_F(AgoraRtcStoppedSoundServerTest, AnEngineMadeOnAStoppedServerJoinsAtOnceAndFindsItsSoundLater)
{
    EXPECT_LT(madeMs, testsupport::scaledMs(2000));
    ASSERT_TRUE(joinTeacher()) << broker.log().toStdString();
    EXPECT_FALSE(listsSpeaker());
    EXPECT_LT(gaps->longestMs(), testsupport::scaledMs(2000));

    ASSERT_TRUE(soundServer->resume());
    ASSERT_TRUE(testsupport::waitUntil([&] { return listsSpeaker(); }, kCallTimeoutMs));
    QTemporaryDir dir;
    EXPECT_EQ(teacher->startPlaybackDeviceTest(writeLoudTone(dir, 30)), 0);
    EXPECT_GE(heardOn("pemvo_speaker"), kWhole);
    EXPECT_EQ(teacher->stopPlaybackDeviceTest(), 0);
}

// No sound server when the class starts, one during it: the teacher's microphone reaches the
// student from then on, in the same class.
TEST_F(AgoraRtcStoppedSoundServerTest, AMicrophoneFirstHeardDuringTheClassReachesTheStudent)
{
    if (!runServer.isEmpty())
        student.extraEnvironment.insert("PULSE_SERVER", runServer);
    teacher->setTestDevices(true, {AgoraRtcDeviceTypeVideoCapture});
    soundServer->end();
    std::optional<testsupport::ExpectedPipelineMessage> none;
    none.emplace(QStringLiteral("speaker \\d+ error from out: Failed to connect: Connection refused"),
                 QStringLiteral("the student's sound finds no sound server"), 4);
    startCall();
    EXPECT_TRUE(testsupport::waitUntil([&] { return studentHears() < -80; }, kCallTimeoutMs)) << studentHears();
    QString why;
    ASSERT_FALSE(soundServer->address(&why).isEmpty()) << why.toStdString();
    EXPECT_TRUE(testsupport::waitUntil([&] { return studentHears() > -40; }, kCallTimeoutMs)) << studentHears();
    // And the teacher hears the student.
    double share = 0;
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            share = testsupport::heardShare(soundServer->record("pemvo_speaker", 2000));
            return share >= 0.97;
        },
        kCallTimeoutMs))
        << share;
}

// The courseware sound the student mixes over silence (it has no working microphone) keeps its
// timing at the teacher's speaker while the student's machine stalls: its process stopped 150 ms
// of every 300 ms. A file of 1 s of tone and 1 s of silence is heard as such, round after round.
// Between stalls the process catches up in real time: a slower build (the sanitizer's, whose
// student needs most of a core running freely) runs it for longer, the stalls staying 150 ms.
TEST_F(AgoraRtcSoundDevicesTest, CoursewareSoundOverSilenceKeepsItsTimingOnAStallingMachine)
{
    teacher->setTestDevices(true, {AgoraRtcDeviceTypeVideoCapture});
    student.extraEnvironment.insert("PULSE_SERVER", "unix:/nonexistent/pemvo-no-sound-server");
    student.extraArguments = QStringList{"--machine-microphone"};
    ASSERT_NO_FATAL_FAILURE(startCall());
    QTemporaryDir dir;
    const QString file = writeLoudTone(dir, 1, 1);
    ASSERT_FALSE(file.isEmpty());
    student.send("mix " + file);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return testsupport::heardShare(soundServer->record("pemvo_speaker", 300), -30) > 0.9; }, kCallTimeoutMs))
        << what().toStdString();

    const qint64 pid = student.process.processId();
    constexpr int kStallMs = 150;
    bool stoppedNow = false;
    QTimer stalls;
    stalls.setInterval(testsupport::scaledMs(kStallMs));
    QObject::connect(&stalls, &QTimer::timeout, [&] {
        stoppedNow = !stoppedNow;
        ::kill(pid_t(pid), stoppedNow ? SIGSTOP : SIGCONT);
        stalls.setInterval(stoppedNow ? kStallMs : testsupport::scaledMs(kStallMs));
    });
    stalls.start();
    const QByteArray heard = soundServer->record("pemvo_speaker", 14000);
    stalls.stop();
    ::kill(pid_t(pid), SIGCONT);

    // Tone and quiet as a listener hears them come and go, in 10 ms windows: a drop-out in the tone
    // shorter than 300 ms belongs to it. The first and last are cut off by the recording.
    QList<int> lengths;
    QList<int> tones;
    QList<int> quiets;
    QString said;
    {
        QList<std::pair<bool, int>> runs;
        for (bool window : loudWindows(heard)) {
            if (runs.isEmpty() || runs.last().first != window)
                runs.append({window, 0});
            runs.last().second += 10;
        }
        for (const auto &run : std::as_const(runs))
            said += QStringLiteral("%1%2,").arg(run.first ? 'T' : 's').arg(run.second);
        said += QStringLiteral("\n");
        QList<std::pair<bool, int>> merged;
        for (qsizetype i = 0; i < runs.size(); ++i) {
            // A short run the recording opens with is a drop-out of the span it cuts off.
            if (merged.isEmpty() && runs.at(i).second < 300)
                continue;
            const bool dropOut = !runs.at(i).first && runs.at(i).second < 300 && i > 0;
            if (!merged.isEmpty() && (dropOut || merged.last().first == runs.at(i).first))
                merged.last().second += runs.at(i).second;
            else
                merged.append(runs.at(i));
        }
        for (qsizetype i = 1; i + 1 < merged.size(); ++i) {
            lengths.append(merged.at(i).second);
            (merged.at(i).first ? tones : quiets).append(merged.at(i).second);
            said += QStringLiteral("%1%2 ").arg(merged.at(i).first ? 'T' : 's').arg(merged.at(i).second);
        }
    }
    std::printf("heard as it came (T tone, s quiet, ms), then each span:\n%s\n", qPrintable(said));
    // A second each, tone and quiet alike, as the middle one of each says (a sound that lags more
    // at a tone's end than at its start stretches every tone and shortens every quiet); a loaded
    // machine's drop-out at a tone's start may move one change by a few hundred ms, never make a
    // span of a fraction of a second or two.
    ASSERT_GE(lengths.size(), 4) << said.toStdString();
    const auto middle = [](QList<int> spans) {
        std::sort(spans.begin(), spans.end());
        return spans.at(spans.size() / 2);
    };
    EXPECT_NEAR(middle(tones), 1000, 100) << said.toStdString();
    EXPECT_NEAR(middle(quiets), 1000, 100) << said.toStdString();
    QList<int> sorted = lengths;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_GE(sorted.first(), 500) << said.toStdString();
    EXPECT_LE(sorted.last(), 1700) << said.toStdString();
}

// With the server answering, the tests hear the chosen microphone and play whole on the chosen
// speaker.
TEST_F(AgoraRtcSoundDevicesTest, TheDeviceTestsUseTheChosenDevices)
{
    const QString headset = testsupport::ownDeviceName("pemvo_headset");
    ASSERT_TRUE(plugSpeaker(headset));
    ASSERT_EQ(teacher->setDevice(AgoraRtcDeviceTypeAudioPlayout, headset), 0);
    ASSERT_EQ(teacher->setDevice(AgoraRtcDeviceTypeAudioRecording, "pemvo_microphone"), 0);
    ASSERT_EQ(teacher->startRecordingDeviceTest(200), 0);
    QTemporaryDir dir;
    ASSERT_EQ(teacher->startPlaybackDeviceTest(writeLoudTone(dir, 30)), 0);
    // The virtual microphone hears a steady tone.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return !events.totalVolumes.isEmpty() && events.totalVolumes.last() > 50; }, kCallTimeoutMs));
    EXPECT_GE(heardOn(headset), kWhole);
    EXPECT_EQ(teacher->stopPlaybackDeviceTest(), 0);
    EXPECT_EQ(teacher->stopRecordingDeviceTest(), 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !playsOn(headset); }, kCallTimeoutMs));
}

// The speaker test plays its file again from its start at each end: a file of 1 s of tone and 1 s
// of silence is heard as tones that start again every 2 s, for as long as the test runs.
TEST_F(AgoraRtcSoundDevicesTest, TheSpeakerTestPlaysItsFileRoundAfterRound)
{
    ASSERT_TRUE(speakerListed());
    QTemporaryDir dir;
    const std::unique_ptr<testsupport::TimedRecording> first = recordTimed("pemvo_speaker");
    ASSERT_TRUE(first->started());
    ASSERT_TRUE(testsupport::waitUntil([&] { return first->recordedMs() >= 100; }));
    const qint64 startedAt = g_get_monotonic_time();
    ASSERT_EQ(teacher->startPlaybackDeviceTest(writeLoudTone(dir, 1, 1)), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return playsOn("pemvo_speaker"); }, kCallTimeoutMs));
    // The first round from its start, though its speaker opened after the decoding had started:
    // what was decoded meanwhile cost 11 % of its tone. A loaded machine still loses a little of a
    // sound that comes just after the speaker opened (92 % heard beside two suites at once).
    ASSERT_TRUE(testsupport::waitUntil([&] { return !first->onsets().isEmpty(); }, kCallTimeoutMs));
    const qint64 toneAt = first->onsets().first();
    ASSERT_TRUE(testsupport::waitUntil([&] { return g_get_monotonic_time() > toneAt + 1300000; }));
    first->stop();
    EXPECT_LT(toneAt - startedAt, 1000000) << "the first round's tone was not heard";
    EXPECT_GE(first->heardShare(toneAt, toneAt + 1000000), 0.9);
    std::printf("the first round heard %lld ms after the start, %.0f %% of its tone\n",
                static_cast<long long>((toneAt - startedAt) / 1000), 100 * first->heardShare(toneAt, toneAt + 1000000));
    // Tones that start after a quiet and last half a second or more, in 10 ms windows: whatever part
    // of a round the recording opens in, 8 s hold three such starts, the file's length apart; the
    // file played once, one at most.
    const QByteArray heard = soundServer->record("pemvo_speaker", 8000);
    QList<int> startMs;
    int at = 0;
    int loudMs = 0;
    bool quietBefore = false;
    QString said;
    for (bool loud : loudWindows(heard)) {
        said += loud ? 'T' : '.';
        at += 10;
        if (!loud) {
            quietBefore = true;
            loudMs = 0;
        } else if ((loudMs += 10) == 500 && quietBefore) {
            startMs.append(at - 500);
        }
    }
    ASSERT_GE(startMs.size(), 3) << said.toStdString();
    for (qsizetype i = 1; i < startMs.size(); ++i)
        EXPECT_NEAR(startMs.at(i) - startMs.at(i - 1), 2000, 60) << said.toStdString();
    // Each round comes ahead of real time, so that a late thread is not heard; what the server
    // holds stays that lead, round after round: a round that took it again added a fifth of a
    // second of delay each time.
    const QString inputs = soundServer->pactl({"list", "sink-inputs"});
    const qsizetype named = inputs.indexOf(QStringLiteral("media.name = \"speaker test\""));
    ASSERT_GE(named, 0) << inputs.toStdString();
    static const QRegularExpression bufferLatency(QStringLiteral("Buffer Latency: (\\d+) usec"));
    QRegularExpressionMatch held;
    for (auto it = bufferLatency.globalMatch(inputs); it.hasNext();) {
        const QRegularExpressionMatch next = it.next();
        if (next.capturedStart() > named)
            break;
        held = next;
    }
    ASSERT_TRUE(held.hasMatch()) << inputs.toStdString();
    EXPECT_LE(held.captured(1).toLongLong(), (AgoraRtcGst::kFileLeadMs + 100) * 1000LL) << inputs.toStdString();
    EXPECT_TRUE(teacher->isPlaybackDeviceTestRunning());
    EXPECT_EQ(teacher->stopPlaybackDeviceTest(), 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !playsOn("pemvo_speaker"); }, kCallTimeoutMs));
}

// The speaker test's next round never waits for the window's thread, which a loaded machine runs
// late: held for 3 s across two of the file's ends, the rounds still start the file's length apart.
TEST_F(AgoraRtcSoundDevicesTest, TheSpeakerTestsRoundsKeepTheirTimeWhileTheWindowIsHeld)
{
    ASSERT_TRUE(speakerListed());
    QTemporaryDir dir;
    const std::unique_ptr<testsupport::TimedRecording> heard = recordTimed("pemvo_speaker");
    ASSERT_TRUE(heard->started());
    ASSERT_EQ(teacher->startPlaybackDeviceTest(writeLoudTone(dir, 1, 1)), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !heard->onsets().isEmpty(); }, kCallTimeoutMs));
    const qint64 toneAt = heard->onsets().first();
    ASSERT_TRUE(testsupport::waitUntil([&] { return g_get_monotonic_time() > toneAt + 1500000; }));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_TRUE(testsupport::waitUntil([&] { return g_get_monotonic_time() > toneAt + 6500000; }, 10000));
    heard->stop();
    EXPECT_EQ(teacher->stopPlaybackDeviceTest(), 0);
    QStringList said;
    for (const qint64 onset : heard->onsets())
        said.append(QString::number((onset - toneAt) / 1000));
    const QList<qint64> onsets = heard->onsets();
    ASSERT_GE(onsets.size(), 4) << said.join(' ').toStdString();
    for (int round = 1; round <= 3; ++round)
        EXPECT_NEAR((onsets.at(round) - toneAt) / 1000, 2000 * round, 60) << said.join(' ').toStdString();
}

// A loose plug: the chosen microphone or speaker goes and comes back within about 150 ms during a
// class. The server moves the stream to its default device meanwhile, with no error, and never
// back; the teacher's sound comes from the chosen microphone again, and the student's plays on the
// chosen speaker again, without anything chosen anew.
TEST_F(AgoraRtcSoundDevicesTest, AChosenDeviceThatFlapsGetsItsStreamBack)
{
    struct Case
    {
        const char *name;
        int type;
    };
    const Case cases[] = {{"microphone", AgoraRtcDeviceTypeAudioRecording},
                          {"speaker", AgoraRtcDeviceTypeAudioPlayout}};
    teacher->setTestDevices(true, {AgoraRtcDeviceTypeVideoCapture});
    startCall();
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const QString device =
            testsupport::ownDeviceName(k.type == AgoraRtcDeviceTypeAudioPlayout ? "pemvo_loose_out" : "pemvo_loose_in");
        const QString feed = device + "-feed";
        bool plugged = false;
        if (k.type == AgoraRtcDeviceTypeAudioPlayout) {
            plugged = plugSpeaker(device);
        } else {
            plugged = devices.plug({"module-null-sink", "sink_name=" + feed})
                      && devices.plug({"module-sine", "sink=" + feed, "frequency=660"})
                      && devices.plug({"module-remap-source", "master=" + feed + ".monitor", "source_name=" + device,
                                       "source_properties=device.description=Loose-Microphone"})
                      && testsupport::waitUntil([&] { return listed(k.type, device); }, 20000);
        }
        ASSERT_TRUE(plugged);
        ASSERT_EQ(teacher->setDevice(k.type, device), 0);
        const auto runsThere = [&] {
            return k.type == AgoraRtcDeviceTypeAudioPlayout ? playsOn(device) && !playsOn("pemvo_speaker")
                                                            : recordsFrom(device) && !recordsFrom("pemvo_microphone");
        };
        ASSERT_TRUE(testsupport::waitUntil(runsThere, kCallTimeoutMs));

        std::optional<testsupport::ExpectedPipelineMessage> loose;
        if (k.type == AgoraRtcDeviceTypeAudioPlayout)
            loose.emplace(QStringLiteral("speaker \\d+ error from out: .*"),
                          QStringLiteral("the chosen speaker goes as it plays"), 4);
        // Shorter than the engine's poll, or the poll sees it go: on a loaded machine the flap can
        // take longer, and is made again once the stream is back.
        constexpr int kLooseMs = 100;
        int awayMs = -1;
        for (int attempt = 0; attempt < 3 && (awayMs < 0 || awayMs >= 1000); ++attempt) {
            if (attempt > 0) {
                ASSERT_TRUE(testsupport::waitUntil(runsThere, kCallTimeoutMs));
            }
            awayMs = devices.flapNewest(kLooseMs);
            ASSERT_GE(awayMs, 0);
        }
        std::printf("%s away %d ms\n", k.name, awayMs);
        EXPECT_LT(awayMs, 1000);
        EXPECT_TRUE(testsupport::waitUntil(runsThere, testsupport::scaledMs(5000)))
            << soundServer->pactl({"list", "short", "source-outputs"}).toStdString() << "\n"
            << soundServer->pactl({"list", "short", "sink-inputs"}).toStdString() << "\n"
            << log.text().toStdString();
        if (k.type == AgoraRtcDeviceTypeAudioPlayout)
            EXPECT_GE(heardOn(device), kWhole);
        else
            EXPECT_TRUE(testsupport::waitUntil([&] { return studentHears() > -40; }, kCallTimeoutMs));
        ASSERT_TRUE(devices.unplugAll([&] { return !listed(k.type, device); }));
    }
    EXPECT_TRUE(studentDrawsMore(15)) << what().toStdString();
}

// A loose plug on the chosen speaker, away for a few tens of milliseconds: the student's sound goes
// straight back to it, silent there no longer than the plug was away and a new stream's start, and
// the default speaker hears next to nothing of it. The chosen speaker is a virtual one over a sink of
// its own, whose monitor is heard across the flap (a speaker's own monitor goes with it). In the last
// round the window is held for 400 ms as the plug comes back (a busy machine's long paint): the sound
// goes back no later. The way back waited for the window, and the default speaker heard all of it.
TEST_F(AgoraRtcSoundDevicesTest, AChosenSpeakerThatFlapsPlaysOnItAgainAtOnce)
{
    const QString ear = testsupport::ownDeviceName("pemvo_loose_ear");
    const QString speaker = testsupport::ownDeviceName("pemvo_loose_out");
    const QString arguments =
        QString("sink_name=%1 master=%2 sink_properties=device.description=Headset").arg(speaker, ear);
    ASSERT_TRUE(
        devices.plug({"module-null-sink", "sink_name=" + ear, "sink_properties=device.description=Headset-Ear"}));
    qint64 module = loadModule("module-remap-sink", arguments);
    ASSERT_GE(module, 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return listed(AgoraRtcDeviceTypeAudioPlayout, speaker); }, 20000));
    teacher->setTestDevices(true, {AgoraRtcDeviceTypeVideoCapture, AgoraRtcDeviceTypeAudioRecording});
    ASSERT_EQ(teacher->setDevice(AgoraRtcDeviceTypeAudioPlayout, speaker), 0);
    startCall();
    std::optional<testsupport::ExpectedPipelineMessage> loose;
    loose.emplace(QStringLiteral("speaker \\d+ error from out: .*"),
                  QStringLiteral("the chosen speaker goes as it plays"), 6);

    // Away 30 ms, as a loose plug: long enough for the server to let the old name go.
    constexpr int kAwayMs = 30;
    constexpr qint64 kStepUs = 10000;
    constexpr qint64 kAfterUs = 1500000;
    constexpr std::array<int, 4> kWindowHeldMs{0, 0, 0, 400};
    for (int round = 1; round <= int(kWindowHeldMs.size()); ++round) {
        SCOPED_TRACE(round);
        const int heldMs = kWindowHeldMs[size_t(round - 1)];
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return playsOn(speaker) && !playsOn("pemvo_speaker")
                       && testsupport::heardShare(soundServer->record(ear, 500)) >= kWhole;
            },
            kCallTimeoutMs));
        const auto onEar = recordTimed(ear);
        const auto onDefault = recordTimed("pemvo_speaker");
        ASSERT_TRUE(testsupport::waitUntil([&] { return onEar->recordedMs() >= 500 && onDefault->recordedMs() >= 500; },
                                           10000));
        const qint64 from = g_get_monotonic_time();
        module = flap(module, "module-remap-sink", arguments, kAwayMs);
        const qint64 awayUs = g_get_monotonic_time() - from;
        if (heldMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(heldMs));
        ASSERT_GE(module, 0);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return onEar->recordedMs() >= 2500 && onDefault->recordedMs() >= 2500; }, 20000));
        // The longest quiet on the chosen speaker's side, and what the default one heard.
        qint64 quietUs = 0;
        qint64 longestQuietUs = 0;
        for (qint64 us = from - 5 * kStepUs; us < from + kAfterUs; us += kStepUs) {
            quietUs = onEar->loudAt(us) ? 0 : quietUs + kStepUs;
            longestQuietUs = std::max(longestQuietUs, quietUs);
        }
        const qint64 defaultHeardMs = qint64(onDefault->heardShare(from, from + kAfterUs) * double(kAfterUs / 1000));
        // A new stream starts with its buffer's worth of delay, more on a loaded machine.
        EXPECT_LE(longestQuietUs, awayUs + 500000) << "away " << awayUs / 1000 << " ms";
        // The default speaker hears what the server moved there while the device was away, and the
        // 10 ms windows that straddle each end, until the speaker has opened its new stream: a move
        // through it (the old way) heard 150-250 ms. That opening is this process's work, which a
        // slower build (the sanitizer's) stretches: 60-120 ms for flaps of 55-100 ms there.
        EXPECT_LE(defaultHeardMs * 1000, awayUs + testsupport::scaledMs(60) * 1000)
            << "away " << awayUs / 1000 << " ms";
        std::printf("flap: away %lld ms, window held %d ms, quiet on it %lld ms, heard on the default %lld ms\n",
                    static_cast<long long>(awayUs / 1000), heldMs, static_cast<long long>(longestQuietUs / 1000),
                    static_cast<long long>(defaultHeardMs));
    }
    soundServer->pactl({"unload-module", QString::number(module)});
}

// The sound server ends the teacher's streams while their devices stay listed (as pacmd's
// kill-sink-input and kill-source-output do): the student is heard again on the teacher's speaker, and
// hears the teacher's microphone again, within about a second, each time; each fault is logged once.
TEST_F(AgoraRtcSoundDevicesTest, StreamsTheServerEndsOpenAgainWhileTheirDevicesAreListed)
{
    teacher->setTestDevices(true, {AgoraRtcDeviceTypeVideoCapture});
    startCall();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return testsupport::heardShare(soundServer->record("pemvo_speaker", 1000)) >= kWhole; }, kCallTimeoutMs));
    ASSERT_TRUE(testsupport::waitUntil([&] { return recordsFrom("pemvo_microphone"); }, kCallTimeoutMs));
    ASSERT_TRUE(testsupport::waitUntil([&] { return studentHears() > -40; }, kCallTimeoutMs)) << studentHears();
    constexpr int kRounds = 2;
    testsupport::ExpectedPipelineMessage ended(
        QStringLiteral("(speaker \\d+ error from out|microphone (error|warning) from pulsesrc\\d+): .*"),
        QStringLiteral("the sound server ends the streams"), 3 * kRounds);
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        const QStringList outputs = ourStreams("sink-inputs");
        const QStringList inputs = ourStreams("source-outputs");
        ASSERT_EQ(outputs.size(), 1) << soundServer->pactl({"list", "sink-inputs"}).toStdString();
        ASSERT_EQ(inputs.size(), 1) << soundServer->pactl({"list", "source-outputs"}).toStdString();
        ASSERT_NO_FATAL_FAILURE(expectHeardAgainAfterTheServerEnds("the student", outputs.first(), inputs.first()));
        EXPECT_TRUE(testsupport::waitUntil([&] { return studentHears() > -40; }, 3000)) << studentHears();
        EXPECT_EQ(ourStreams("sink-inputs").size(), 1);
        EXPECT_TRUE(testsupport::waitUntil([&] { return recordsFrom("pemvo_microphone"); }, 3000));
        EXPECT_TRUE(teacherDrawsMore(15)) << what().toStdString();
    }
    // Once for each fault, not each second it lasted, and once as each ends, as the microphone's.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return log.text().count(QString("media sound from %1 plays again").arg(kStudent)) == kRounds; },
        kCallTimeoutMs))
        << log.text().toStdString();
    const QString text = log.text();
    EXPECT_EQ(text.count(QString("media sound from %1 is not played").arg(kStudent)), kRounds) << text.toStdString();
    EXPECT_EQ(text.count("media microphone records again"), kRounds) << text.toStdString();
    EXPECT_EQ(text.count("media microphone stopped") + text.count("media microphone cannot open"), kRounds)
        << text.toStdString();
}

// The sound server ends the stream on which the teacher hears the courseware sound, its speaker
// still listed: the teacher hears it again within about a second, each time, as a member's sound
// comes back; each fault is logged once, and so is each return.
TEST_F(AgoraRtcSoundDevicesTest, TheCoursewareSoundIsHeardAgainAfterTheServerEndsItsStream)
{
    teacher->setTestDevices(true, {AgoraRtcDeviceTypeVideoCapture, AgoraRtcDeviceTypeAudioRecording});
    QTemporaryDir dir;
    ASSERT_EQ(teacher->startAudioMixing(writeLoudTone(dir, 30), true, false, 1), 0);
    ASSERT_GE(heardOn("pemvo_speaker"), kWhole);
    constexpr int kRounds = 2;
    testsupport::ExpectedPipelineMessage ended(QStringLiteral("mixing error from out: .*"),
                                               QStringLiteral("the sound server ends the courseware sound's stream"),
                                               kRounds);
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        const QStringList outputs = ourStreams("sink-inputs");
        ASSERT_EQ(outputs.size(), 1) << soundServer->pactl({"list", "sink-inputs"}).toStdString();
        ASSERT_NO_FATAL_FAILURE(expectHeardAgainAfterTheServerEnds("the courseware sound", outputs.first()));
        EXPECT_GE(heardOn("pemvo_speaker"), kWhole);
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return log.text().count("media courseware sound plays here again") == round; }, kCallTimeoutMs))
            << log.text().toStdString();
    }
    EXPECT_EQ(log.text().count("media courseware sound is not played here"), kRounds) << log.text().toStdString();
    EXPECT_EQ(teacher->stopAudioMixing(), 0);
}

// The machine's only microphone goes while the server's default source is what its speaker plays
// (a desktop whose headset was its one microphone): the student then hears silence, never its own
// sound back; and the microphone again once it is plugged back in.
TEST_F(AgoraRtcSoundDevicesTest, WithNoMicrophoneLeftTheStudentHearsSilence)
{
    teacher->setTestDevices(true, {AgoraRtcDeviceTypeVideoCapture});
    startCall();
    ASSERT_TRUE(testsupport::waitUntil([&] { return recordsFrom("pemvo_microphone"); }, kCallTimeoutMs));
    ASSERT_TRUE(testsupport::waitUntil([&] { return studentHears() > -40; }, kCallTimeoutMs)) << studentHears();
    // The student's tone plays here: a capture of the speaker's monitor would send it back.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return testsupport::heardShare(soundServer->record("pemvo_speaker", 1000)) > 0.5; }, kCallTimeoutMs));

    const QString module = soundServer->pactl({"list", "short", "modules"})
                               .split('\n')
                               .filter("source_name=pemvo_microphone")
                               .value(0)
                               .section('\t', 0, 0);
    ASSERT_FALSE(module.isEmpty());
    testsupport::ExpectedPipelineMessage gone(
        QStringLiteral("microphone error from pulsesrc\\d+: "
                       "(Failed to connect stream: No such entity|Internal data stream error\\.)"),
        QStringLiteral("the only microphone is unplugged while it records"), 4);
    soundServer->pactl({"unload-module", module});
    soundServer->pactl({"set-default-source", "pemvo_speaker.monitor"});
    EXPECT_TRUE(testsupport::waitUntil([&] { return !listed(AgoraRtcDeviceTypeAudioRecording, "pemvo_microphone"); },
                                       kCallTimeoutMs));
    EXPECT_TRUE(testsupport::waitUntil([&] { return studentHears() < -80; }, kCallTimeoutMs)) << studentHears();
    EXPECT_FALSE(recordsFrom("pemvo_speaker.monitor"));
    // And it stays so, over a new connection too.
    ASSERT_NO_FATAL_FAILURE(studentDropsAndReturns());
    ASSERT_TRUE(studentSeesTheTeacher(1)) << what().toStdString();
    EXPECT_TRUE(testsupport::waitUntil([&] { return studentHears() < -80; }, kCallTimeoutMs)) << studentHears();
    EXPECT_FALSE(recordsFrom("pemvo_speaker.monitor"));

    ASSERT_FALSE(soundServer
                     ->pactl({"load-module", "module-remap-source", "master=pemvo_mic_feed.monitor",
                              "source_name=pemvo_microphone", "source_properties=device.description=PemVo-Microphone"})
                     .isEmpty());
    soundServer->pactl({"set-default-source", "pemvo_microphone"});
    EXPECT_TRUE(testsupport::waitUntil([&] { return recordsFrom("pemvo_microphone"); }, kCallTimeoutMs));
    EXPECT_TRUE(testsupport::waitUntil([&] { return studentHears() > -40; }, kCallTimeoutMs)) << studentHears();
}

// The device test's microphone and speaker tests go on once the server answers again, after it
// stopped answering for a while or after it restarted; and the lists follow the new server.
TEST_F(AgoraRtcSoundDevicesTest, TheDeviceTestsRunAgainOnceTheServerAnswers)
{
    struct Case
    {
        const char *name;
        bool restart;
    };
    const Case cases[] = {{"stopped for 4 s", false}, {"restarted", true}};
    ASSERT_TRUE(testsupport::waitUntil([&] { return listed(AgoraRtcDeviceTypeAudioRecording, "pemvo_microphone"); },
                                       kCallTimeoutMs));
    QTemporaryDir dir;
    const auto levelHeard = [&] {
        return testsupport::waitUntil(
            [&] { return events.totalVolumes.size() >= 2 && events.totalVolumes.last() > 50; }, kCallTimeoutMs);
    };
    ASSERT_EQ(teacher->startRecordingDeviceTest(200), 0);
    ASSERT_EQ(teacher->startPlaybackDeviceTest(writeLoudTone(dir, 120)), 0);
    ASSERT_TRUE(levelHeard());
    ASSERT_GE(heardOn("pemvo_speaker"), kWhole);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::optional<testsupport::ExpectedPipelineMessage> away;
        if (k.restart) {
            away.emplace(QStringLiteral("(speaker test error from out: .*"
                                        "|microphone (error|warning) from pulsesrc\\d+: .*)"),
                         QStringLiteral("the sound server goes"), 16);
            ASSERT_TRUE(soundServer->restart());
        } else {
            ASSERT_TRUE(pauseServer());
            // The server stays stopped for 4 s, the window's thread running meanwhile.
            testsupport::waitUntil([] { return false; }, 4000);
            ASSERT_TRUE(soundServer->resume());
        }
        // From the fault on: the restart's own script waits above.
        testsupport::MainThreadGaps gaps;
        events.totalVolumes.clear();
        EXPECT_TRUE(levelHeard()) << events.totalVolumes.size() << " " << log.text().toStdString();
        EXPECT_GE(heardOn("pemvo_speaker"), kWhole) << log.text().toStdString();
        EXPECT_TRUE(teacher->isRecordingDeviceTestRunning());
        EXPECT_TRUE(teacher->isPlaybackDeviceTestRunning());
        EXPECT_LT(gaps.longestMs(), testsupport::scaledMs(2000)) << gaps.longestWhere().toStdString();
    }
    // A speaker plugged into the new server is listed within about a second.
    const QString headset = testsupport::ownDeviceName("pemvo_headset");
    ASSERT_TRUE(devices.plug({"module-null-sink", "sink_name=" + headset}));
    EXPECT_TRUE(testsupport::waitUntil([&] { return listed(AgoraRtcDeviceTypeAudioPlayout, headset); },
                                       testsupport::scaledMs(3000)));
    EXPECT_EQ(teacher->setDevice(AgoraRtcDeviceTypeAudioPlayout, headset), 0);
    EXPECT_GE(heardOn(headset), kWhole);
    EXPECT_EQ(teacher->stopPlaybackDeviceTest(), 0);
    EXPECT_EQ(teacher->stopRecordingDeviceTest(), 0);
}

} // namespace
