// pemvo-media-peer --broker URL --channel NAME --uid UID --key KEY [--log FOLDER] [--machine-microphone]
//
// Joins the media channel with the test devices (PEMVO_MEDIA_TEST_DEVICES; with
// --machine-microphone, the machine's microphone instead of the test tone) and prints what happens:
//   joined UID | member UID joined | member UID offline REASON | first-frame UID WxH | error CODE
//   report UID connected=0|1 frames=N size=WxH level=DB rgb=R,G,B   (answer to "report UID")
// Commands, one a line: mute-audio 0|1, video 0|1, screen-start, screen-stop, leave, join,
// mute-remote-video UID 0|1, mute-remote-audio UID 0|1, renew KEY, report UID, mix PATH (mixes a
// sound file, round after round, into what the members hear), mix-stop, quit.
// With --log the engine's log goes to the project's log files in FOLDER (standard error is left to
// GStreamer's debug output); without it the engine logs nowhere. A FOLDER that cannot be made or
// written to ends the peer at once with exit code 2 and the cause on standard error.
#include "general/utils/ProcessTeardown.h"
#include "general/utils/logger/Log.h"
#include "general/utils/logger/Logger.h"
#include "platform/rtc/AgoraRtcEngineKit.h"
#include "platform/rtc/AgoraRtcMediaConfig.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class Peer : public QObject, public AgoraRtcEngineDelegate
{
public:
    AgoraRtcEngineKit engine{QStringLiteral("media-peer"), this};
    QString channel;
    QString key;
    quint64 uid = 0;
    QHash<quint64, QWidget *> views;
    QWidget screen;

    void join()
    {
        engine.enableAudio();
        engine.enableVideo();
        const int result =
            engine.joinChannelByKey(key, channel, QString(), uid, [](const QString &, quint64 joined, qint64) {
                say(QStringLiteral("joined %1").arg(joined));
            });
        if (result != 0)
            say(QStringLiteral("error %1").arg(-result));
    }

    void rtcEngineDidOccurError(AgoraRtcEngineApi *, qint64 code) override
    {
        say(QStringLiteral("error %1").arg(code));
    }
    void rtcEngineDidJoinedOfUid(AgoraRtcEngineApi *, quint64 member, qint64) override
    {
        say(QStringLiteral("member %1 joined").arg(member));
        if (!views.contains(member)) {
            auto *view = new QWidget;
            view->resize(320, 240);
            view->show();
            views.insert(member, view);
        }
        engine.setupRemoteVideo(AgoraRtcVideoCanvas{member, views.value(member), AgoraRtcRenderModeFit});
    }
    void rtcEngineDidOfflineOfUid(AgoraRtcEngineApi *, quint64 member, quint64 reason) override
    {
        say(QStringLiteral("member %1 offline %2").arg(member).arg(reason));
    }
    void rtcEngineFirstRemoteVideoDecodedOfUid(AgoraRtcEngineApi *, quint64 member, QSizeF size, qint64) override
    {
        say(QStringLiteral("first-frame %1 %2x%3").arg(member).arg(size.width()).arg(size.height()));
    }
    void rtcEngineDidApiCallExecute(AgoraRtcEngineApi *, const std::optional<QString> &api, qint64 error) override
    {
        say(QStringLiteral("api %1 %2").arg(api.value_or(QString())).arg(error));
    }

    void command(const QString &line)
    {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            return;
        const QString verb = words.first();
        const bool on = words.value(words.size() - 1) == QLatin1String("1");
        const quint64 member = words.value(1).toULongLong();
        if (verb == QLatin1String("mute-audio"))
            engine.muteLocalAudioStream(on);
        else if (verb == QLatin1String("video"))
            engine.enableLocalVideo(on);
        else if (verb == QLatin1String("screen-start")) {
            screen.resize(400, 300);
            screen.setStyleSheet(QStringLiteral("background: #20c040"));
            screen.setAutoFillBackground(true);
            QPalette palette = screen.palette();
            palette.setColor(QPalette::Window, QColor(0x20, 0xc0, 0x40));
            screen.setPalette(palette);
            screen.show();
            engine.startScreenCapture(screen.winId());
        } else if (verb == QLatin1String("screen-stop"))
            engine.stopScreenCapture();
        else if (verb == QLatin1String("leave"))
            engine.leaveChannel([](const AgoraRtcStats &) { say(QStringLiteral("left")); });
        else if (verb == QLatin1String("join"))
            join();
        else if (verb == QLatin1String("mute-remote-video"))
            engine.muteRemoteVideoStream(member, on);
        else if (verb == QLatin1String("mute-remote-audio"))
            engine.muteRemoteAudioStream(member, on);
        else if (verb == QLatin1String("renew"))
            engine.renewChannelKey(words.value(1));
        else if (verb == QLatin1String("report"))
            report(member);
        else if (verb == QLatin1String("mix"))
            engine.startAudioMixing(line.section(QLatin1Char(' '), 1), false, false, -1);
        else if (verb == QLatin1String("mix-stop"))
            engine.stopAudioMixing();
        else if (verb == QLatin1String("quit"))
            QCoreApplication::quit();
        else
            say(QStringLiteral("unknown command: ") + verb);
    }

    void report(quint64 member)
    {
        const QImage frame = engine.lastRemoteFrame(member);
        const QColor rgb = frame.isNull() ? QColor(Qt::black) : frame.pixelColor(frame.width() / 2, frame.height() / 2);
        say(QStringLiteral("report %1 connected=%2 frames=%3 size=%4x%5 level=%6 rgb=%7,%8,%9")
                .arg(member)
                .arg(engine.isPeerConnected(member) ? 1 : 0)
                .arg(engine.remoteFramesDrawn(member))
                .arg(frame.width())
                .arg(frame.height())
                .arg(engine.remoteAudioLevelDb(member), 0, 'f', 1)
                .arg(rgb.red())
                .arg(rgb.green())
                .arg(rgb.blue()));
    }
};

// The logger makes a missing folder quietly and falls back to a default one for an empty name:
// here either would hide the log the caller asked for, so the real cause is said up front.
bool usableLogFolder(const QString &folder, QString *why)
{
    if (folder.isEmpty()) {
        *why = QStringLiteral("needs a folder");
        return false;
    }
    const std::filesystem::path path(QFile::encodeName(folder).toStdString());
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (!error && !std::filesystem::is_directory(path, error) && !error)
        error = std::make_error_code(std::errc::not_a_directory);
    if (!error && ::access(path.c_str(), W_OK | X_OK) != 0)
        error = std::error_code(errno, std::generic_category());
    if (error) {
        *why = QString::fromLocal8Bit(error.message());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("PEMVO_MEDIA_TEST_DEVICES",
            qgetenv("PEMVO_MEDIA_TEST_DEVICES").isEmpty() ? "1" : qgetenv("PEMVO_MEDIA_TEST_DEVICES"));
    // Goes after the teardown below: what the engine logs on its way out is in the file.
    std::optional<Logger> logger;
    QApplication app(argc, argv);
    // Process-wide objects go before the application object (see ProcessTeardown.h).
    ProcessTeardown::Scope teardown;
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption broker(QStringLiteral("broker"), QStringLiteral("Broker URL."), QStringLiteral("url"));
    const QCommandLineOption channel(QStringLiteral("channel"), QStringLiteral("Media channel."),
                                     QStringLiteral("name"));
    const QCommandLineOption uid(QStringLiteral("uid"), QStringLiteral("This member's uid."), QStringLiteral("uid"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("Channel key (broker password)."),
                                 QStringLiteral("key"));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("Folder of the engine's log files."),
                                 QStringLiteral("folder"));
    const QCommandLineOption machineMicrophone(QStringLiteral("machine-microphone"),
                                               QStringLiteral("The machine's microphone, not the test tone."));
    parser.addOptions({broker, channel, uid, key, log, machineMicrophone});
    parser.process(app);
    if (parser.isSet(log)) {
        QString why;
        if (!usableLogFolder(parser.value(log), &why)) {
            std::fprintf(stderr, "pemvo-media-peer: --log \"%s\": %s\n", parser.value(log).toLocal8Bit().constData(),
                         why.toLocal8Bit().constData());
            return 2;
        }
        LoggerConfig config;
        config.folder = parser.value(log);
        config.appId = QStringLiteral("media-peer");
        config.console = false;
        logger.emplace(std::move(config));
        QStringList servers = AgoraRtcMediaConfig::iceServers().turns;
        for (QString &server : servers)
            server = AgoraRtcMediaConfig::redactedServer(server);
        logInfo(QStringLiteral("media-peer uid %1, TURN servers: %2")
                    .arg(parser.value(uid), servers.isEmpty() ? QStringLiteral("none") : servers.join(' ')));
    }

    // The test devices stand in for the camera and the speaker only.
    if (parser.isSet(machineMicrophone))
        qputenv("PEMVO_MEDIA_TEST_DEVICES", "0");
    Peer peer;
    // The stand-ins whatever the machine has: the other side's tests know their tone and pattern.
    if (parser.isSet(machineMicrophone))
        peer.engine.setTestDevices(true, {AgoraRtcDeviceTypeAudioPlayout, AgoraRtcDeviceTypeVideoCapture});
    else
        peer.engine.setTestDevices(AgoraRtcMediaConfig::testDevicesEnabled());
    peer.engine.setBrokerUrl(parser.value(broker));
    peer.channel = parser.value(channel);
    peer.key = parser.value(key);
    peer.uid = parser.value(uid).toULongLong();
    peer.join();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &peer, [&] {
        char buffer[1024];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        static QByteArray pending;
        pending.append(buffer, n);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            peer.command(QString::fromUtf8(pending.left(end)).trimmed());
            pending.remove(0, end + 1);
        }
    });
    return app.exec();
}
