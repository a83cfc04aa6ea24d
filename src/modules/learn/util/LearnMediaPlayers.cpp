/*
 * Adapts the soundless media players to the interfaces the registry drives. The audio adapter
 * creates and deletes its own player, while the video adapter only watches one that belongs to the
 * window.
 */
#include "modules/learn/util/LearnMediaPlayers.h"

LearnMediaAudioPlayer::LearnMediaAudioPlayer(const QUrl &file) : m_player(new SilentAudioPlayer), m_file(file)
{
    m_player->setSource(file.toLocalFile());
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
    return m_player->state() == SilentAudioPlayer::State::Playing;
}

void LearnMediaAudioPlayer::setCurrentTime(double seconds)
{
    // The interface counts in seconds, the player in milliseconds: 1.5 becomes 1500.
    m_player->setPosition(static_cast<qint64>(seconds * 1000.0));
}

QUrl LearnMediaAudioPlayer::url() const
{
    return m_file;
}

LearnMediaVideoPlayer::LearnMediaVideoPlayer(SilentVideoPlayer *player) : m_player(player) {}

void LearnMediaVideoPlayer::seekToStart()
{
    // The QPointer turns null once the window has deleted its player, and the call then does
    // nothing.
    if (m_player)
        m_player->setPosition(0);
}

void LearnMediaVideoPlayer::pause()
{
    if (m_player)
        m_player->pause();
}
