#pragma once
// A remote member's sound on a speaker: a stream of its own on the sound server
// (AgoraRtcPlaybackStream), fed from the peer connection's sound receiver, opened and closed on the
// device thread.
//
// Kept apart from the peer connection's pipeline so that a speaker that cannot open, fails as it
// plays or is gone, or a sound server that stops answering, costs that member's sound and nothing
// else: an error inside the peer's pipeline would flow up into its ICE source, which the member's
// picture shares.
//
// Threads: play, close and device on the owner's thread; push on any.

#include "platform/rtc/AgoraRtcPlaybackStream.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

typedef struct _GstBuffer GstBuffer;

class AgoraRtcSpeaker
{
public:
    // `name` names the speaker's pipeline in the log ("speaker 3103"); `kind`, what its streams play.
    explicit AgoraRtcSpeaker(const QString &name,
                             AgoraRtcPlaybackStream::Kind kind = AgoraRtcPlaybackStream::Kind::Live);
    ~AgoraRtcSpeaker();
    AgoraRtcSpeaker(const AgoraRtcSpeaker &) = delete;
    AgoraRtcSpeaker &operator=(const AgoraRtcSpeaker &) = delete;

    // Called at most once for each play, on whichever thread found it, when that speaker cannot
    // open or fails as it plays; never once close has returned.
    void setFailureHandler(std::function<void()> handler);
    // Called on the device thread when a play's stream has opened (its sound is taken from then
    // on); never once close has returned.
    void setOpenedHandler(std::function<void()> handler);
    // Plays on `device` (a PulseAudio sink name; empty: the sound server's default) in place of
    // what played before; the null speaker plays nothing.
    void play(const QString &device);
    // Stops playing; the sound is dropped until the next play.
    void stop();
    // Stops for good: no failure handler runs once it returns.
    void close();
    // The device of the last play.
    QString device() const { return m_device; }
    bool isPlaying() const { return m_playing; }
    // Whether the last play's stream has opened: sound pushed before is dropped (a sound that comes
    // ahead waits for it).
    bool isOpen() const;
    // Whether the last play could not open or failed as it played (its server went, say).
    bool hasFailed() const;
    // Whether its stream, once open, runs elsewhere than on the device of the last play: the server
    // moves a stream whose device goes (or flaps) to another one, and never back.
    bool runsElsewhere() const;
    // Plays again on the device of the last play when its stream runs elsewhere.
    void keepInPlace();
    // Whether a failed speaker may open again on `device` (empty: the default): the server answers
    // and lists it. Main thread.
    static bool canOpenAgain(const QString &device);

    // Holds the sound where it is, or lets it play on; a stream opened meanwhile starts held.
    void setPaused(bool paused);

    // Any thread: the sound (S16LE mono 48 kHz); taken over, dropped while nothing plays (a sound
    // that comes ahead waits while its stream first opens).
    void push(GstBuffer *buffer);
    void push(const QByteArray &pcm);

private:
    struct State;
    const QString m_name;
    const AgoraRtcPlaybackStream::Kind m_kind;
    QString m_device;
    bool m_playing = false;
    QString m_tag; // the last play's stream's (SoundServerWatch::kStreamTag)
    // The last play's, until its stop hands it to the device thread.
    std::shared_ptr<AgoraRtcPlaybackStream> m_stream;
    std::shared_ptr<State> m_state;
};
