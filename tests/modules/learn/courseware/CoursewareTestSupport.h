#pragma once
// Shared by the courseware tests: the sample service's courseware files downloaded through real
// rows into a temporary resource root, and a recording stand-in of the share and mix facades.

#include "general/views/LearnButton.h"
#include "modules/learn/courseware/LearnVideoPlayController.h"
#include "modules/learn/courseware/LearnVideoUnitView.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/util/LearnAVManager.h"
#include "modules/learn/util/LearnAudioUtil.h"
#include "modules/learn/util/LearnGlobalInfo.h"
#include "modules/learn/util/LearnVideoUtil.h"
#include "modules/learn/vendor/LearnVendorKit.h"
#include "support/FakeClass.h"
#include "support/TestSupport.h"

#include <SampleService.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace coursewaretest {

// The sample lesson's video and its sound file.
inline constexpr char kVideoFolder[] = "m2102";
inline constexpr char kVideo[] = "mouth-shapes.mp4";
inline constexpr char kVoice[] = "mouth-shapes-voice.mp3";
// The screen the player fits to in these tests, and the sample video (320 by 240) fitted to it:
// the picture, and the window with the controls below it.
inline const QSizeF kScreen(1440, 900);
inline const QSize kFitted(960, 720);
inline const QSize kFittedWindow(960, 750);

inline QString courseware(const SampleService &service, const QString &folder, const QString &file)
{
    return service.baseUrl().toString() + QStringLiteral("/files/courseware/") + folder + QLatin1Char('/') + file;
}

// A mono 16-bit PCM WAV file of the given length (a quiet tone).
inline void writeWav(const QString &path, double seconds)
{
    const int rate = 8000;
    const auto samples = qint32(seconds * rate);
    QByteArray data;
    data.reserve(samples * 2);
    for (qint32 i = 0; i < samples; ++i) {
        const auto v = qint16((i % 40 < 20) ? 800 : -800);
        data.append(char(v & 0xff));
        data.append(char((v >> 8) & 0xff));
    }
    ASSERT_TRUE(testsupport::writeMonoWav(path, data, rate));
}

// A video row for the sample video, downloaded into `root` through the row's own download.
inline void downloadVideoRow(LearnVideoUnitView &row, const SampleService &service, const QTemporaryDir &root)
{
    const QString folder = QString::fromLatin1(kVideoFolder);
    row.setVideoURL(courseware(service, folder, QString::fromLatin1(kVideo)));
    row.setFileURL(root.filePath(folder + QLatin1Char('/') + QString::fromLatin1(kVideo)));
    row.setVoiceURL(courseware(service, folder, QString::fromLatin1(kVoice)));
    row.setVoiceFileURL(root.filePath(folder + QLatin1Char('/') + QString::fromLatin1(kVoice)));
    row.setState(0);
    row.downloadButton()->click();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return row.state() == 1 && QFileInfo::exists(row.voiceFileURL()); }, 15000));
}

// A share notice to the class (type 401) as "notice:<status>:<share type>", with ":<w>x<h>" when it
// carries a size; empty for any other message.
inline QString shareNotice(const QString &message)
{
    const QJsonObject envelope = QJsonDocument::fromJson(message.toUtf8()).object();
    if (envelope.value(QStringLiteral("type")).toInteger() != 401)
        return {};
    const QJsonObject data = envelope.value(QStringLiteral("data")).toObject();
    QString notice = QStringLiteral("notice:%1:%2")
                         .arg(data.value(QStringLiteral("status")).toInteger())
                         .arg(data.value(QStringLiteral("type")).toInteger());
    if (data.contains(QStringLiteral("width")))
        notice += QStringLiteral(":%1x%2")
                      .arg(data.value(QStringLiteral("width")).toDouble())
                      .arg(data.value(QStringLiteral("height")).toDouble());
    return notice;
}

// An engine and a kit that write their share, capture and mix calls into one ordered log.
class RecordingEngine : public FakeRtcEngine
{
public:
    QStringList *log = nullptr;
    int startAudioMixing(const QString &file, bool loopback, bool replace, int cycle) override
    {
        note(QStringLiteral("startAudioMixing(") + QFileInfo(file).fileName() + QLatin1Char(')'));
        return FakeRtcEngine::startAudioMixing(file, loopback, replace, cycle);
    }
    int pauseAudioMixing() override { return note(QStringLiteral("pauseAudioMixing")); }
    int resumeAudioMixing() override { return note(QStringLiteral("resumeAudioMixing")); }
    int stopAudioMixing() override { return note(QStringLiteral("stopAudioMixing")); }
    int startScreenCapture(quint64 windowId) override
    {
        return note(QStringLiteral("startScreenCapture(%1)").arg(windowId));
    }
    int stopScreenCapture() override { return note(QStringLiteral("stopScreenCapture")); }

private:
    int note(const QString &call)
    {
        if (log)
            log->append(call);
        return 0;
    }
};

class RecordingKit : public FakeSignallingKit
{
public:
    QStringList *log = nullptr;
    void messageChannelSend(const QString &channelID, const QString &msg, const QString &msgID) override
    {
        const QString notice = shareNotice(msg);
        if (log && !notice.isEmpty())
            log->append(notice);
        FakeSignallingKit::messageChannelSend(channelID, msg, msgID);
    }
};

// Points the classroom's audio and video facades at a gateway for a test's lifetime and takes them
// away again, with whatever the media manager still holds.
class FacadesInstalled
{
public:
    FacadesInstalled(LearnVendorKit * /*gateway: the layer's*/, LearnIMUtil *im, LearnUser * /*user*/)
    {
        LearnIMUtil::setClassroomLayerForTesting(im);
    }
    ~FacadesInstalled()
    {
        if (LearnAVManager *players = LearnAVManager::instance())
            players->disposal();
        LearnIMUtil::setClassroomLayerForTesting(nullptr);
    }
    FacadesInstalled(const FacadesInstalled &) = delete;
    FacadesInstalled &operator=(const FacadesInstalled &) = delete;
};

// The classroom's facades over the recording engine and kit, signed in to the class channel; the
// classroom user is the facade's. Restores the process's facades when it ends.
struct FacadeStandIn : testsupport::FakeClass<RecordingEngine, RecordingKit>
{
    QStringList log;
    std::unique_ptr<FacadesInstalled> facades;

    FacadeStandIn()
    {
        user.setClassroomIdentity(QStringLiteral("c1"), QStringLiteral("10001"), QStringLiteral("Ms T"),
                                  QStringLiteral("sig"));
        joinClass();
        engine.log = &log;
        kit.log = &log;
        facades = std::make_unique<FacadesInstalled>(gateway.get(), im.get(), &user);
    }
    ~FacadeStandIn()
    {
        facades.reset();
        engine.log = nullptr;
        kit.log = nullptr;
    }
    QStringList take()
    {
        QStringList out;
        out.swap(log);
        return out;
    }
};

} // namespace coursewaretest
