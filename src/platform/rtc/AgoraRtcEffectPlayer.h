#pragma once
// A sound file played once on a speaker of the engine's own (AgoraRtcSpeaker): decoded ahead of real
// time (AgoraRtcGst::Capture::Pace::Ahead) by a pipeline without a sound device, its sound pushed
// to the speaker, which opens and closes on the device thread. Nothing here waits on the sound
// server: a server that stops answering before or while the sound plays costs the sound, never the
// caller's thread, its end or its quit.
//
// The decoding starts once the speaker's stream has opened, so that the sound is heard from its
// first sample.
//
// Threads: main thread only; the speaker's opening and the decoding's end and failure come back to
// it through its main queue.

#include "platform/rtc/AgoraRtcHandOver.h"
#include "platform/rtc/AgoraRtcSpeaker.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace AgoraRtcGst {
class Capture;
}

class AgoraRtcEffectPlayer : public QObject
{
    Q_OBJECT
public:
    // `name` names the speaker's and the decoding's pipelines in the log.
    explicit AgoraRtcEffectPlayer(const QString &name, QObject *parent = nullptr);
    ~AgoraRtcEffectPlayer() override;

    // Plays `file` (a local path, or a Qt resource ":/…" or "qrc:/…") once on `speaker` (a PulseAudio
    // sink name; empty: the sound server's default), in place of what played; false (logged) when
    // the file cannot be read.
    bool play(const QString &file, const QString &speaker);
    // Stops at once; the speaker closes on the device thread.
    void stop();
    bool isPlaying() const { return m_active; }
    // How long the speaker keeps playing what it holds after the file's end.
    static constexpr int kTailMs = 600;
    // How long the file waits for the speaker's stream to open before it plays anyway.
    static constexpr int kOpenWaitMs = 2000;
    QString speaker() const { return m_speaker.device(); }

signals:
    // The file's end was reached, or it could not be decoded.
    void finished();

private:
    Q_INVOKABLE void runMainQueue();
    // Any thread: `work` on the main thread, unless another play came first.
    void postForPlay(quint64 play, std::function<void()> work);
    void decode(quint64 play);
    void end();

    AgoraRtcMainQueue m_mainQueue;
    AgoraRtcSpeaker m_speaker;
    // Declared after the speaker it feeds: it goes first.
    std::unique_ptr<AgoraRtcGst::Capture> m_decoding;
    QString m_path;
    bool m_active = false;
    bool m_decoded = false;
    quint64 m_play = 0;
};
