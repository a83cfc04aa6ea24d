#pragma once
// One watch of the sound server, off the window's thread: whoever opens a sound output asks it
// first, so that a server that stops answering never holds the window.
//
// A PulseAudio server that is stopped (or hung) accepts connections and answers nothing: whatever
// waits for it on the window's thread waits for libpulse's 30 s time-out, once per wait. Measured
// with Qt 6.4.2 and GStreamer 1.22 against a SIGSTOPped server:
// - the first use of QtMultimedia (a QMediaPlayer, a QVideoWidget, QMediaDevices::videoInputs)
//   starts GStreamer's device monitor, whose PulseAudio provider waits: 30 s;
// - the first QMediaDevices or QAudioOutput makes Qt's one PulseAudio connection of the process
//   and waits for it: 30 s; once made, they answer from its lists without waiting;
// - a player's sound output (pulsesink) waits as it is attached, and again as the player stops:
//   30 s each. A player without one plays its pictures without waiting.
// So the watch keeps GStreamer's PulseAudio device provider out of the device monitor (Qt takes
// its sound devices from its own connection, only its cameras from the monitor), and players
// and the media engine open a sound output, and make Qt's connection, only once the server has
// answered the watch.
//
// The watch probes on a thread of its own, where Qt's connection is made at the first answer:
// one libpulse connection, a server-info request a second, the server counted as not answering when a request waits longer than 1.5 s, and as
// answering again as soon as one is answered.

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class SoundServerWatch : public QObject
{
    Q_OBJECT
public:
    // The watch, started on first use (main thread).
    static SoundServerWatch *instance();
    ~SoundServerWatch() override;

    // Whether the server answered the latest probe; false until its first answer, which comes
    // once Qt's own connection is made (on the watch's thread): Qt's sound lists and outputs then
    // answer without waiting.
    bool answers() const { return m_answers; }

    // Calls `open` now when the server answers, else on the main thread once it answers, unless
    // `context` has gone by then.
    void whenAnswering(QObject *context, std::function<void()> open);

    // The interval of the probes and how long one may wait for its answer, in milliseconds.
    static constexpr int kProbeIntervalMs = 1000;
    static constexpr int kAnswerDeadlineMs = 1500;
    // How long its end waits for its thread.
    static constexpr int kStopWaitMs = 500;

signals:
    void answeringChanged(bool answers);

private:
    SoundServerWatch();
    Q_INVOKABLE void takeNews();
    void report(bool answers);

    class Prober;
    std::unique_ptr<Prober> m_prober;
    bool m_answers = false;
    bool m_reported = false;
};
