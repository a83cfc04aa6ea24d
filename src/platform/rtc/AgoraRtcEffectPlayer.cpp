#include "platform/rtc/AgoraRtcEffectPlayer.h"

#include "general/utils/logger/Log.h"
#include "platform/rtc/AgoraRtcGst.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// GStreamer reads files, not Qt's resources: each resource is copied once into a folder of the
// process's own, removed as the process ends.
QString readablePath(const QString &file)
{
    QString resource = file;
    if (resource.startsWith(QLatin1String("qrc:")))
        resource = resource.mid(3);
    if (!resource.startsWith(QLatin1Char(':')))
        return file;
    static QTemporaryDir folder;
    static QHash<QString, QString> copies;
    if (const auto it = copies.constFind(resource); it != copies.constEnd())
        return *it;
    if (!folder.isValid())
        return {};
    const QString target =
        folder.filePath(QString::number(copies.size()) + QLatin1Char('-') + QFileInfo(resource).fileName());
    if (!QFile::copy(resource, target))
        return {};
    copies.insert(resource, target);
    return target;
}

} // namespace

AgoraRtcEffectPlayer::AgoraRtcEffectPlayer(const QString &name, QObject *parent)
    : QObject(parent)
    , m_speaker(name, AgoraRtcPlaybackStream::Kind::File)
{
}

AgoraRtcEffectPlayer::~AgoraRtcEffectPlayer()
{
    m_decoding.reset();
    m_speaker.close();
}

bool AgoraRtcEffectPlayer::play(const QString &file, const QString &speaker)
{
    stop();
    const QString path = readablePath(file);
    if (path.isEmpty() || !QFileInfo(path).isReadable()) {
        logWarning(QStringLiteral("media sound %1 cannot be read").arg(file));
        return false;
    }
    const quint64 play = ++m_play;
    m_path = path;
    m_active = true;
    m_decoded = false;
    // Decoded from when the speaker takes sound: what came before its stream opened would be lost.
    // A speaker that cannot open, or whose server does not answer, costs the sound, never its end.
    m_speaker.setOpenedHandler([this, play] { postForPlay(play, [this, play] { decode(play); }); });
    m_speaker.setFailureHandler([this, play] { postForPlay(play, [this, play] { decode(play); }); });
    m_speaker.play(speaker);
    if (!m_speaker.isPlaying()) {
        // The null speaker: nothing to wait for; the file still plays to its end, unheard.
        decode(play);
        return m_active;
    }
    QTimer::singleShot(kOpenWaitMs, this, [this, play] { decode(play); });
    return true;
}

void AgoraRtcEffectPlayer::decode(quint64 play)
{
    // Once a play: its opening, its failure and the wait for either may each ask.
    if (play != m_play || m_decoding || m_decoded)
        return;
    m_decoded = true;
    // Each end and failure comes back here; one of an earlier play changes nothing.
    auto back = [this, play] { postForPlay(play, [this] { end(); }); };
    m_decoding.reset(AgoraRtcGst::Capture::audio(
        QStringLiteral("filesrc name=file ! decodebin"), [this](const QByteArray &pcm) { m_speaker.push(pcm); },
        AgoraRtcGst::Capture::Pace::Ahead, m_path, back, [back](bool) { back(); }));
    if (!m_decoding) {
        m_active = false;
        m_speaker.stop();
        emit finished();
    }
}

void AgoraRtcEffectPlayer::postForPlay(quint64 play, std::function<void()> work)
{
    m_mainQueue.postTo(this, [this, play, work = std::move(work)] {
        if (play == m_play)
            work();
    });
}

void AgoraRtcEffectPlayer::runMainQueue()
{
    m_mainQueue.runAll(this);
}

void AgoraRtcEffectPlayer::stop()
{
    ++m_play;
    m_active = false;
    m_decoding.reset();
    m_speaker.stop();
}

void AgoraRtcEffectPlayer::end()
{
    m_active = false;
    m_decoding.reset();
    // What the speaker holds still plays out before it stops, unless the next play came first.
    QTimer::singleShot(kTailMs, this, [this, play = m_play] {
        if (play == m_play)
            m_speaker.stop();
    });
    emit finished();
}
