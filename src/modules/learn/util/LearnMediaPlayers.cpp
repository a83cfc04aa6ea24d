#include "modules/learn/util/LearnMediaPlayers.h"

#include <QAudioOutput>
#include <QMediaPlayer>

LearnMediaAudioPlayer::LearnMediaAudioPlayer(const QUrl &file)
    : player_(new QMediaPlayer), output_(new QAudioOutput(player_))
{
    player_->setAudioOutput(output_);
    player_->setSource(file);
}

LearnMediaAudioPlayer::~LearnMediaAudioPlayer()
{
    delete player_;
}

void LearnMediaAudioPlayer::play() { player_->play(); }

void LearnMediaAudioPlayer::pause() { player_->pause(); }

void LearnMediaAudioPlayer::stop() { player_->stop(); }

bool LearnMediaAudioPlayer::isPlaying() const
{
    return player_->playbackState() == QMediaPlayer::PlayingState;
}

void LearnMediaAudioPlayer::setCurrentTime(double seconds)
{
    player_->setPosition(static_cast<qint64>(seconds * 1000.0));
}

void LearnMediaAudioPlayer::setVolume(float volume) { output_->setVolume(volume); }

QUrl LearnMediaAudioPlayer::url() const { return player_->source(); }

LearnMediaVideoPlayer::LearnMediaVideoPlayer(QMediaPlayer *player) : player_(player) {}

void LearnMediaVideoPlayer::seekToStart()
{
    if (player_)
        player_->setPosition(0);
}

void LearnMediaVideoPlayer::pause()
{
    if (player_)
        player_->pause();
}
