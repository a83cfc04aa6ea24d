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

AgoraRtcEffectPlayer::AgoraRtcEffectPlayer(const QString &name, QObject *parent) : QObject(parent), m_speaker(name) {}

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
    // Each end and failure comes back here; one of an earlier play changes nothing.
    auto back = [this, play] {
        QMetaObject::invokeMethod(
            this,
            [this, play] {
                if (play == m_play)
                    end();
            },
            Qt::QueuedConnection);
    };
    m_speaker.play(speaker);
    m_decoding.reset(AgoraRtcGst::Capture::audio(
        QStringLiteral("filesrc name=file ! decodebin"), [this](const QByteArray &pcm) { m_speaker.push(pcm); }, true,
        path, back, [back](bool) { back(); }));
    if (!m_decoding) {
        m_speaker.stop();
        return false;
    }
    return true;
}

void AgoraRtcEffectPlayer::stop()
{
    ++m_play;
    m_decoding.reset();
    m_speaker.stop();
}

void AgoraRtcEffectPlayer::end()
{
    m_decoding.reset();
    // What the speaker holds still plays out before it stops, unless the next play came first.
    QTimer::singleShot(kTailMs, this, [this, play = m_play] {
        if (play == m_play)
            m_speaker.stop();
    });
    emit finished();
}
