#pragma once
// One watch of the sound server, off the window's thread: whoever opens a sound output asks it
// first, so that a server that stops answering never holds the window; and the server's speakers
// and microphones as it lists them now, through its restarts too.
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
// So the watch keeps GStreamer's PulseAudio device provider out of the device monitor, and makes
// Qt's connection on its own thread at the first answer.
//
// Qt's connection follows no restart of the server (its reconnect is queued to a thread with no
// event loop), so the sound lists come from the watch's own connection: one libpulse context on a
// thread of its own, a server-info request a second, the server counted as not answering when a
// request waits longer than 1.5 s, or when libpulse gives the request up (its time-out calls back
// with no info), and as answering again as soon as one is answered. It subscribes to the server's
// speakers and microphones and lists them anew at each change; a server that goes lists nothing,
// one that only stops answering keeps what it listed. A listing libpulse gave up on is made again at
// the server's next answer: the changes it missed may be the last the server tells of.

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class SoundServerWatch : public QObject
{
    Q_OBJECT
public:
    struct Device
    {
        QString id; // the server's name for it, which its streams are opened with
        QString description;
        quint32 index = 0; // the server's, new each time the device is added (a plug that flaps)
        bool operator==(const Device &) const = default;
    };
    struct Devices
    {
        QList<Device> speakers;
        // The microphones, without the speakers' monitors: a monitor is what a speaker plays.
        QList<Device> microphones;
        QString defaultSpeaker;
        // Empty when the server's default source is a speaker's monitor.
        QString defaultMicrophone;
        // Counts the watch's connections: the same devices on a server that restarted are new ones.
        int connection = 0;
        bool operator==(const Devices &) const = default;
    };

    // Where the process's tagged streams run (see kStreamTag): the device's name by tag.
    using Streams = QHash<QString, QString>;
    // The stream property by which a pipeline's sound stream is known here: a server moves a
    // stream whose device goes, or flaps, to another one without an error.
    static constexpr char kStreamTag[] = "pemvo.stream";

    // The watch, started on first use (main thread).
    static SoundServerWatch *instance();
    ~SoundServerWatch() override;

    // Whether the server answered the latest probe; false until its first answer, which comes
    // once Qt's own connection is made (on the watch's thread): Qt's outputs then answer without
    // waiting.
    bool answers() const { return m_answers; }
    // The server's devices at its latest listing (main thread); none before the first.
    const Devices &devices() const { return m_devices; }
    // The device the stream tagged `tag` runs on at the latest listing; empty if not listed.
    QString streamDevice(const QString &tag) const { return m_streams.value(tag); }
    // Whether the server lists a speaker or microphone named `id`.
    bool lists(const QString &id) const;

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
    // The server listed other devices, or other defaults.
    void devicesChanged();
    // One of the process's tagged streams came, went or moved.
    void streamsChanged();

private:
    SoundServerWatch();
    Q_INVOKABLE void takeNews();
    void report(bool answers);

    class Prober;
    std::unique_ptr<Prober> m_prober;
    bool m_answers = false;
    bool m_reported = false;
    Devices m_devices;
    Streams m_streams;
};
