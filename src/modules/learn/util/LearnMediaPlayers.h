#pragma once
// The courseware players over QtMultimedia.

#include "modules/learn/util/LearnCoursewarePlayer.h"
#include "platform/media/MediaPlayer.h"

#include <QPointer>
#include <QUrl>

// An audio file's player with its own output; the registry keeps it silent.
class LearnMediaAudioPlayer : public LearnCoursewareAudioPlayer
{
public:
    explicit LearnMediaAudioPlayer(const QUrl &file);
    ~LearnMediaAudioPlayer() override;

    QMediaPlayer *player() const { return m_player; }

    void play() override;
    void pause() override;
    void stop() override;
    bool isPlaying() const override;
    void setCurrentTime(double seconds) override;
    void setVolume(float volume) override;
    QUrl url() const override;

private:
    MediaPlayer *m_player;
    const QUrl m_file;
    float m_volume = 1.0f;
    bool m_playing = false;
};

// The video window's player, owned by the window.
class LearnMediaVideoPlayer : public LearnCoursewareVideoPlayer
{
public:
    explicit LearnMediaVideoPlayer(QMediaPlayer *player);

    void seekToStart() override;
    void pause() override;

private:
    QPointer<QMediaPlayer> m_player;
};
