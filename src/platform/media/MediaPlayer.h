#pragma once
// The application's media player: a QMediaPlayer that lets go of its media before it goes.
//
// Qt 6.4's GStreamer back end frees the player's decoder only when it deletes the player's
// children, after the back end's own player object has been destroyed; the decoder's
// "pad-removed" callback then runs on that freed object. Clearing the source first takes the
// decoder down while the player is whole. Being done in the destructor, it holds for every way a
// player ends: deleteLater, a parent's end, a plain delete, the application's quit.
// Every media player of the application is made as one of these.
//
// Qt 6.4 also leaves its handlers on a decoder it drops: whatever still holds the decoder when the
// player goes makes the decoder's end call into the destroyed back end. The player notes the
// decoders of its back end as they come up and takes the back end's handlers off them as it goes.
//
// The price: clearing the source stops the player first, and Qt 6.4 makes that stop wait (up to
// 1 s) for media still loading to reach its outputs. A courseware video window deleted while its
// video loads holds the main thread for that wait: a median of 130 to 310 ms, up to about 1 s on a
// loaded machine (bench/video_close_bench.cpp).
//
// No player of the application has a sound output (QAudioOutput): Qt 6.4 puts the sound server's
// sink into the player's own pipeline, and then the output's attaching and the player's pause, stop,
// end and destruction wait on the server, on the window's thread (30 s each for a server that stops
// answering). Sound plays through the media engine's own speakers (AgoraRtcSpeaker).

#include <QMediaPlayer>

class MediaPlayer : public QMediaPlayer
{
    Q_OBJECT
public:
    explicit MediaPlayer(QObject *parent = nullptr);
    ~MediaPlayer() override;

private:
    const QObject *m_backEnd = nullptr; // Qt's GStreamer player, a child of this one
};
