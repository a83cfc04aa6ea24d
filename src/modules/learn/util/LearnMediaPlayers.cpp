#include "modules/learn/util/LearnMediaPlayers.h"

#include "platform/media/MediaPlayer.h"

#include <QAudioOutput>

LearnMediaAudioPlayer::LearnMediaAudioPlayer(const QUrl &file) : m_player(new MediaPlayer), m_file(file)
{
    // The file is only sound: it is loaded once the output is there, and played if asked before.
    // The player goes before this object, and its output's set-up with it.
    m_player->openSoundOutput([this](QAudioOutput *output) { output->setVolume(m_volume); },
                              [this] {
                                  m_player->setSource(m_file);
                                  if (m_playing)
                                      m_player->play();
                              });
}

LearnMediaAudioPlayer::~LearnMediaAudioPlayer()
{
    delete m_player;
}

void LearnMediaAudioPlayer::play()
{
    m_playing = true;
    if (!m_player->source().isEmpty())
        m_player->play();
}

void LearnMediaAudioPlayer::pause()
{
    m_playing = false;
    m_player->pause();
}

void LearnMediaAudioPlayer::stop()
{
    m_playing = false;
    m_player->stop();
}

// Without its sound yet, it plays as long as it is asked to.
bool LearnMediaAudioPlayer::isPlaying() const
{
    if (m_player->source().isEmpty())
        return m_playing;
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
    return m_file;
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
