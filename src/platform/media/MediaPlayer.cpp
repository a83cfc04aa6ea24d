#include "platform/media/MediaPlayer.h"

#include <QUrl>

MediaPlayer::MediaPlayer(QObject *parent) : QMediaPlayer(parent) {}

MediaPlayer::~MediaPlayer()
{
    // As ~QMediaPlayer does next: the change of source must reach no owner already half gone
    // (a widget deletes its children after its own destructor has run).
    disconnect();
    setSource(QUrl());
}
