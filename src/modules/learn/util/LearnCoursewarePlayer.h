#pragma once
// What the player registry needs of a courseware audio player and of the courseware video's
// player. LearnMediaAudioPlayer and LearnMediaVideoPlayer (LearnMediaPlayers.h) are the real ones.

#include <QUrl>

class LearnCoursewareAudioPlayer
{
public:
    virtual ~LearnCoursewareAudioPlayer() = default;

    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    virtual void setCurrentTime(double seconds) = 0;
    virtual void setVolume(float volume) = 0;
    // The file played; empty when the player has none.
    virtual QUrl url() const = 0;
};

class LearnCoursewareVideoPlayer
{
public:
    virtual ~LearnCoursewareVideoPlayer() = default;

    virtual void seekToStart() = 0;
    virtual void pause() = 0;
};
