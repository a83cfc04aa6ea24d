#pragma once
// A speaker's stream on the PulseAudio server (S16LE mono 48 kHz): a libpulse connection and
// thread of its own, its sound written as it comes.
//
// Not pulsesink: that writes each buffer at an absolute place in the stream, so once the stream ran
// dry the server's read position is ahead of the next write and the server drops the next sound's
// start. This stream keeps a small pre-buffer: run dry, the server waits for the next sound and
// plays it from its first sample. What comes faster than it plays (a burst after a stall) waits
// here, where the oldest goes first, so that it never turns into lasting delay in the server; what
// is left of it goes in the quiet that follows.
//
// Threads: any. Nothing here waits on the server; the failure handler runs on the stream's thread
// and must not destroy the stream.

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class AgoraRtcPlaybackStream
{
public:
    // What it plays. Live sound (a member's) comes in real time and is kept to the speaker's usual
    // delay, as above. A file played to a speaker alone (the reward, the speaker test) comes ahead
    // of real time (AgoraRtcGst::Capture::Pace::Ahead): all of it goes to the server as it comes, so
    // that the server has that lead in hand and plays it whole through a late thread here. A file
    // played in step with what the members hear (the courseware sound) comes as far ahead, but its
    // lead waits here and the server gets what it asks for, as live sound: a pause holds it where
    // it is, and a move hands it on (takeLeadFrom).
    enum class Kind { Live, File, Ahead };

    // `label` names it in the log ("speaker 3"); `device` is a sink name (empty: the default);
    // `tag` goes to its SoundServerWatch::kStreamTag property. `onFailed` is called at most once,
    // with what failed, when the stream cannot open or fails as it plays (the server went, or ended
    // it); never once the destructor has started.
    AgoraRtcPlaybackStream(const QString &label, const QString &device, const QString &tag,
                           std::function<void(const QString &error)> onFailed, Kind kind = Kind::Live);
    // Disconnects without waiting for the server. Never on the stream's own thread.
    ~AgoraRtcPlaybackStream();
    AgoraRtcPlaybackStream(const AgoraRtcPlaybackStream &) = delete;
    AgoraRtcPlaybackStream &operator=(const AgoraRtcPlaybackStream &) = delete;

    // Starts connecting; false (failure handler called) when it cannot even start.
    bool open();
    // Waits up to `wait` until the server made the stream; whether it did.
    bool waitOpen(std::chrono::milliseconds wait);
    bool isOpen() const;
    // Sound to play. Live sound that comes before the server plays the stream is kept only as its
    // last little; a file's, up to 2 s.
    void write(const char *data, qsizetype size);
    // Holds the sound where it is (the server plays nothing of it) or lets it play on.
    void setHeld(bool held);
    // An Ahead stream taking over from `other` (the same sound on another device): what waits there,
    // not handed to its server yet, plays here first.
    void takeLeadFrom(AgoraRtcPlaybackStream &other);

private:
    struct Loop;
    std::unique_ptr<Loop> m_loop;
};
