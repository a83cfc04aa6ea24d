#pragma once
// The registry of a class's courseware players: one courseware audio plays at a time, the
// registered audio players stay silent (the call hears the file the audio facade mixes in), and
// one courseware video window exists at a time. Each class has its own, in its ClassroomSession.

#include "modules/learn/util/LearnCoursewarePlayer.h"
#include "modules/learn/vendor/LearnWeakDelegate.h"

#include <QList>

#include <memory>

class LearnAVManagerAudioPlayerDelegate
{
public:
    virtual ~LearnAVManagerAudioPlayerDelegate() = default;
    // The player starts: its row shows playing, every other playing row paused.
    virtual void audioPlay(LearnCoursewareAudioPlayer * /*player*/) {}
    virtual void stopAllAudioPlay() {}
};

class LearnAVManagerVideoPlayerDelegate
{
public:
    virtual ~LearnAVManagerVideoPlayerDelegate() = default;
    // Another video window replaces the one showing this player: it closes.
    virtual void videoPlay(LearnCoursewareVideoPlayer * /*player*/) {}
};

class LearnAVManager
{
public:
    // The open class's registry (of the class the video facade serves); null while no class is
    // open.
    static LearnAVManager *instance();

    LearnAVManager() = default;
    LearnAVManager(const LearnAVManager &) = delete;
    LearnAVManager &operator=(const LearnAVManager &) = delete;

    QList<std::shared_ptr<LearnCoursewareAudioPlayer>> audioPlayers;
    std::shared_ptr<LearnCoursewareVideoPlayer> videoPlayer;
    // Held weakly: the panel and the window that set themselves here may close first.
    LearnWeakDelegate<LearnAVManagerAudioPlayerDelegate> delegate;
    LearnWeakDelegate<LearnAVManagerVideoPlayerDelegate> videoDelegate;

    void addAudioPlayer(const std::shared_ptr<LearnCoursewareAudioPlayer> &player);
    void addVideoPlayer(const std::shared_ptr<LearnCoursewareVideoPlayer> &player);
    // Plays this player (mixing its file into the call) and stops and rewinds the others.
    void mutexPlayAudio(LearnCoursewareAudioPlayer *player);
    void pauseAudio(LearnCoursewareAudioPlayer *player);
    void stopAudio(LearnCoursewareAudioPlayer *player);
    void stopAllAudioPlay();
    // The classroom closes: every player stops, the registry and the mixing end.
    void disposal();
};
