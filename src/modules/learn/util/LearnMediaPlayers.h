#pragma once
// The courseware players: the audio row's and the video window's, each over a pipeline of its own
// without a sound device.

#include "modules/learn/util/LearnCoursewarePlayer.h"
#include "platform/media/SilentAudioPlayer.h"
#include "platform/media/SilentVideoPlayer.h"

#include <QPointer>
#include <QUrl>

// An audio file's player for its position, length and end. It makes no sound: what the members and
// the teacher hear of the file is the media engine's mixing.
class LearnMediaAudioPlayer : public LearnCoursewareAudioPlayer
{
public:
    explicit LearnMediaAudioPlayer(const QUrl &file);
    ~LearnMediaAudioPlayer() override;

    SilentAudioPlayer *player() const { return m_player; }

    void play() override;
    void pause() override;
    void stop() override;
    bool isPlaying() const override;
    void setCurrentTime(double seconds) override;
    // Nothing to set: it is never heard.
    void setVolume(float) override {}
    QUrl url() const override;

private:
    SilentAudioPlayer *m_player;
    const QUrl m_file;
};

// The video window's player, owned by the window.
class LearnMediaVideoPlayer : public LearnCoursewareVideoPlayer
{
public:
    explicit LearnMediaVideoPlayer(SilentVideoPlayer *player);

    void seekToStart() override;
    void pause() override;

private:
    QPointer<SilentVideoPlayer> m_player;
};
