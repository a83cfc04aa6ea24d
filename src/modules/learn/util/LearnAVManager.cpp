/*
 * Keeps one courseware audio sounding at a time by driving two things together: the registered
 * players, which carry position and state, and the mixing in LearnAudioUtil, which the call hears.
 * Starting a player stops and rewinds the others, tells the panel's delegate, then hands the file
 * to the mixer. Delegates are looked up at each use, because they may be gone. Registration comes
 * first: only players in the list can be started here.
 */
#include "modules/learn/util/LearnAVManager.h"

#include "modules/learn/session/ClassroomSession.h"
#include "modules/learn/util/LearnAudioUtil.h"
#include "modules/learn/util/LearnVideoUtil.h"

LearnAVManager *LearnAVManager::instance()
{
    ClassroomSession *open = LearnVideoUtil::instance()->session();
    return open ? &open->players() : nullptr;
}

void LearnAVManager::addAudioPlayer(const std::shared_ptr<LearnCoursewareAudioPlayer> &player)
{
    if (!player)
        return;
    audioPlayers.append(player);
    player->setVolume(0);
}

void LearnAVManager::addVideoPlayer(const std::shared_ptr<LearnCoursewareVideoPlayer> &player)
{
    // The delegate hears of the outgoing player while the registry still holds it, so the pointer
    // it receives is valid; assigning first could destroy that player.
    if (videoPlayer) {
        if (auto *d = videoDelegate.get())
            d->videoPlay(videoPlayer.get());
    }
    videoPlayer = player;
}

// The player is matched by address, so one that was not registered is not started.
void LearnAVManager::mutexPlayAudio(LearnCoursewareAudioPlayer *player)
{
    if (videoPlayer)
        videoPlayer->seekToStart();
    // A copy: a delegate may register players while this runs.
    const auto players = audioPlayers;
    for (const auto &registered : players) {
        if (registered.get() != player) {
            registered->stop();
            registered->setCurrentTime(0);
            continue;
        }
        registered->play();
        if (auto *d = delegate.get())
            d->audioPlay(registered.get());
        const QUrl url = registered->url();
        // Replaying the file that is already recorded as mixed resumes it there instead of
        // starting over.
        if (!url.isEmpty())
            LearnAudioUtil::playMixAudio(url.toString());
    }
}

void LearnAVManager::pauseAudio(LearnCoursewareAudioPlayer *player)
{
    LearnAudioUtil::pauseMixAudio();
    if (player)
        player->pause();
}

void LearnAVManager::stopAudio(LearnCoursewareAudioPlayer *player)
{
    LearnAudioUtil::stopMixAudio();
    if (player)
        player->stop();
}

void LearnAVManager::stopAllAudioPlay()
{
    for (const auto &player : audioPlayers) {
        // Only playing rows are rewound; a paused one keeps its position.
        if (player->isPlaying()) {
            player->stop();
            player->setCurrentTime(0);
        }
    }
    if (auto *d = delegate.get())
        d->stopAllAudioPlay();
    LearnAudioUtil::stopMixAudio();
}

void LearnAVManager::disposal()
{
    if (videoPlayer)
        videoPlayer->pause();
    videoPlayer.reset();
    // Players the closed classroom's rows still hold must not play on.
    for (const auto &player : audioPlayers)
        player->stop();
    audioPlayers.clear();
    // The room is left already; the mixing ends with it, and the next class starts afresh.
    LearnAudioUtil::stopMixAudio();
}
