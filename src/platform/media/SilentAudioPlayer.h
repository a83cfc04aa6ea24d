#pragma once
// A sound file played to the clock without a sound device: the file is decoded in real time into
// nothing (filesrc ! decodebin ! audioconvert ! fakesink sync=true), for what follows the sound's
// position, length, end and errors while its sound is heard through another path (the courseware's
// sound reaches the members and the speaker through the media engine's mixing).
//
// Its pipeline holds no sound device, so that its start, pause, stop, seek and end never wait on the
// sound server, and it plays the same with no sound server at all.
//
// Threads: main thread only; GStreamer's threads reach it only through its main queue, and none
// once its pipeline has gone (a new source, the destructor). A pipeline stops on the release thread
// (AgoraRtcGst::releaseElsewhere): never on the window's.

#include "platform/rtc/AgoraRtcHandOver.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

typedef struct _GstElement GstElement;

class SilentAudioPlayer : public QObject
{
    Q_OBJECT
public:
    enum class State { Stopped, Playing, Paused };

    explicit SilentAudioPlayer(QObject *parent = nullptr);
    ~SilentAudioPlayer() override;

    // Loads a local file in place of the last one: its length is read as it loads (durationChanged);
    // a file that cannot be decoded fails (failed). An empty path unloads.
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
    // Whether the file has loaded (its length read, or found unknown).
    bool isLoaded() const { return m_loaded; }

    // How long a file may take to load before it counts as one that cannot be played.
    static constexpr int kLoadTimeoutMs = 15000;

signals:
    void durationChanged(qint64 ms);
    // The file has loaded: its length is read if it says it.
    void loaded();
    void stateChanged(SilentAudioPlayer::State state);
    // The file's end was reached: stopped, back at the start.
    void ended();
    // The file cannot be loaded or played: unloaded.
    void failed();

private:
    Q_INVOKABLE void runMainQueue();
    // From a GStreamer thread: `work` runs on the main thread.
    void postToMain(std::function<void()> work);
    void setState(State state);
    void pollLoad();
    void setDuration(qint64 ms);
    void finishLoad();
    void startLengthScan();
    void onLengthScanned(bool whole);
    void onEnd();
    void onError();
    void applyPendingSeek();
    void releasePipeline();

    QString m_path;
    GstElement *m_pipeline = nullptr;
    // Reads the length of a file that does not say it, or only guesses it (an MP3 without a header
    // that counts its frames): the file parsed to its end, undecoded, as fast as it reads.
    GstElement *m_lengthScan = nullptr;
    qint64 m_guessedDuration = 0; // the parser's, kept should the scan not finish
    // Told apart from an earlier pipeline's queued calls.
    quint64 m_generation = 0;
    State m_state = State::Stopped;
    bool m_loaded = false;
    bool m_atEnd = false;
    qint64 m_duration = 0;
    qint64 m_pendingSeek = -1;
    QTimer m_loadPoll;
    int m_loadPolls = 0;
    AgoraRtcMainQueue m_mainQueue;
    // What the pipelines' threads reach this object through: closed before its pipelines go, so
    // that they stop elsewhere (their stop joins their threads) and never reach it afterwards.
    struct Gate;
    std::shared_ptr<Gate> m_gate;
};
