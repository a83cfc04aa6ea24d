#include "platform/media/MediaPlayer.h"

#include <QUrl>

MediaPlayer::MediaPlayer(QObject *parent) : QMediaPlayer(parent) {}

MediaPlayer::~MediaPlayer()
{
    // What ~QMediaPlayer does first, done before the source goes: the change of source reaches no
    // owner already half gone (a widget deletes its children after its own destructor has run),
    // and a video sink still waiting for this thread to start it cannot hold the pipeline's stop.
    disconnect();
    setVideoOutput(nullptr);
    setSource(QUrl());
}
