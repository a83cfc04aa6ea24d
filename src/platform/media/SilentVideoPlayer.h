#pragma once
// A video file played to the clock without a sound device, as SilentAudioPlayer plays a sound file:
// filesrc ! decodebin, its pictures converted to RGB frames into an appsink, each sound track
// decoded into a clocked fakesink and dropped (every track is linked, so the demuxer never stops on
// one left unlinked, and the sound server is never asked). The courseware video's sound reaches the
// class through the media engine's mixing.
//
// Threads: the pipeline's state changes, seeks and teardown run on a thread of their own (they may
// wait for the streaming threads), in the order asked; the window's thread only asks and reads
// (position, state: never waiting). Frames, the end and errors come from the streaming threads
// through a main queue (AgoraRtcMainQueue) whose owner closes it before it goes: nothing reaches a
// player once its source changed or it was destroyed.

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

typedef struct _GstElement GstElement;

class SilentVideoPlayer : public QObject
{
    Q_OBJECT
public:
    enum class State { Stopped, Playing, Paused };
    // What the streaming threads reach (SilentVideoPlayer.cpp).
    struct Shared;

    explicit SilentVideoPlayer(QObject *parent = nullptr);
    ~SilentVideoPlayer() override;

    // Loads a local file in place of the last one, paused on its first picture (frameReady); a file
    // that cannot be decoded fails (failed). An empty path unloads.
    void setSource(const QString &path);
    QString source() const { return m_path; }

    // From where it stopped, paused or was sought to; from the start after its end.
    void play();
    void pause();
    // Stops, back at the start.
    void stop();
    // Milliseconds from the start; kept until the file has loaded.
    void setPosition(qint64 ms);

    State state() const { return m_state; }
    // Milliseconds; 0 while unknown.
    qint64 position() const;
    qint64 duration() const { return m_duration; }
    bool isLoaded() const { return m_loaded; }
    // Whether the file has pictures; known once it has loaded.
    bool hasPictures() const;
    // The pictures' size (square pixels), once the first one came; empty for a file without any.
    QSize videoSize() const { return m_videoSize; }
    // The frames handed over so far.
    int framesDelivered() const { return m_framesDelivered; }

    // How long a file may take to load before it counts as one that cannot be played.
    static constexpr int kLoadTimeoutMs = 15000;
    // How often the position is told while playing.
    static constexpr int kPositionIntervalMs = 100;

    // Loads what a player's pipeline is made of on the players' thread, once a process, so that the
    // first open does not load it on the caller's: call it where a video may be opened soon.
    static void prepare();
    // Waits up to `ms` for the state changes and teardowns asked so far (tests, the process's end).
    static bool drain(int ms);

signals:
    void durationChanged(qint64 ms);
    void positionChanged(qint64 ms);
    // The file has loaded: its length and picture size are read if it says them.
    void loaded();
    void stateChanged(SilentVideoPlayer::State state);
    // The newest picture, RGB32, at most one a turn of the event loop.
    void frameReady(const QImage &frame);
    // The file's end was reached: stopped, on its last picture.
    void ended();
    // The file cannot be loaded or played: unloaded.
    void failed();

private:
    Q_INVOKABLE void runMainQueue();
    void setState(State state);
    void pollLoad();
    void takeFrame();
    void onEnd();
    void onError();
    void applyPendingSeek();
    void seekTo(qint64 ms, bool accurate);
    // Runs `change` on the players' thread with a reference of its own to the pipeline.
    void onWorker(std::function<void(GstElement *)> change);
    void changeState(int state);
    void releasePipeline();

    QString m_path;
    // The main thread's reference, for its reads; the worker's jobs hold their own.
    GstElement *m_pipeline = nullptr;
    std::shared_ptr<Shared> m_shared;
    State m_state = State::Stopped;
    bool m_loaded = false;
    bool m_atEnd = false;
    qint64 m_duration = 0;
    qint64 m_pendingSeek = -1;
    qint64 m_seekTarget = 0; // the last seek's
    QSize m_videoSize;
    int m_framesDelivered = 0;
    QTimer m_loadPoll;
    int m_loadPolls = 0;
    QTimer m_positionTimer;
};
