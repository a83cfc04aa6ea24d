#pragma once
// The application's media player: a QMediaPlayer that lets go of its media before it goes.
//
// Qt 6.4's GStreamer back end frees the player's decoder only when it deletes the player's
// children, after the back end's own player object has been destroyed; the decoder's
// "pad-removed" callback then runs on that freed object. Clearing the source first takes the
// decoder down while the player is whole. Being done in the destructor, it holds for every way a
// player ends: deleteLater, a parent's end, a plain delete, the application's quit.
// Every media player of the application is made as one of these.

#include <QMediaPlayer>

class MediaPlayer : public QMediaPlayer
{
    Q_OBJECT
public:
    explicit MediaPlayer(QObject *parent = nullptr);
    ~MediaPlayer() override;
};
