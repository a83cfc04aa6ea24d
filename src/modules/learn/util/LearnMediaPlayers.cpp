#include "modules/learn/util/LearnMediaPlayers.h"

#include "platform/media/MediaPlayer.h"

#include <QAudioOutput>

LearnMediaAudioPlayer::LearnMediaAudioPlayer(const QUrl &file) : m_player(new MediaPlayer)
{
    // The player goes before this object: its output's set-up never outlives it.
    m_player->openSoundOutput([this](QAudioOutput *output) { output->setVolume(m_volume); });
    m_player->setSource(file);
}

LearnMediaAudioPlayer::~LearnMediaAudioPlayer()
{
    delete m_player;
}

void LearnMediaAudioPlayer::play()
{
    m_player->play();
}

void LearnMediaAudioPlayer::pause()
{
    m_player->pause();
}

void LearnMediaAudioPlayer::stop()
{
    m_player->stop();
}

bool LearnMediaAudioPlayer::isPlaying() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

void LearnMediaAudioPlayer::setCurrentTime(double seconds)
{
    m_player->setPosition(static_cast<qint64>(seconds * 1000.0));
}

void LearnMediaAudioPlayer::setVolume(float volume)
{
    m_volume = volume;
    if (QAudioOutput *output = m_player->audioOutput())
        output->setVolume(volume);
}

QUrl LearnMediaAudioPlayer::url() const
{
    return m_player->source();
}

LearnMediaVideoPlayer::LearnMediaVideoPlayer(QMediaPlayer *player) : m_player(player) {}

void LearnMediaVideoPlayer::seekToStart()
{
    if (m_player)
        m_player->setPosition(0);
}

void LearnMediaVideoPlayer::pause()
{
    if (m_player)
        m_player->pause();
}
