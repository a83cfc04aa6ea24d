#include "platform/media/MediaPlayer.h"

#include <QUrl>

MediaPlayer::MediaPlayer(QObject *parent) : QMediaPlayer(parent) {}

MediaPlayer::~MediaPlayer()
{
    // What ~QMediaPlayer does first, done before the source goes: the change of source reaches no
    // owner already half gone (a widget deletes its children after its own destructor has run),
    // and a video sink still waiting for this thread to start it cannot hold the pipeline's stop.
    // The sound output goes too: setSource stops first, and that stop waits (up to 1 s) for media
    // still loading to reach its outputs; without it the wait is for the first picture only, and
    // an audio-only player does not wait.
    disconnect();
    setVideoOutput(nullptr);
    setAudioOutput(nullptr);
    setSource(QUrl());
}
