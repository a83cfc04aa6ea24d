#pragma once
// GStreamer for the media engine: one-time set-up and a capture pipeline that hands its frames to a
// callback.
//
// GStreamer's own debug output is switched off: at its detailed levels it prints ICE credentials.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>

typedef struct _GstElement GstElement;

namespace AgoraRtcGst {

// Initialises GStreamer once; false (logged) when it cannot be.
bool ensureInitialized();
// Whether an element factory is installed.
bool hasElement(const char *factory);
// Loads the plugins that hold these element factories, once each: the first element of a plugin
// reads it from disk and links it in, which a busy machine stretches to a second. Never on the main
// thread; one not installed is skipped.
void loadPlugins(std::initializer_list<const char *> factories);
// Whether PulseAudio's server answers. A speaker asks: one that cannot reach it leaves nothing
// behind, where each microphone (pulsesrc, GStreamer 1.22) leaves a thread and two pipes. Waits on
// the server (libpulse's time-out for one that stops answering): never on the main thread.
bool soundServerAnswers();
// A pipeline from a launch description; nullptr (logged) when it cannot be made.
GstElement *parse(const QString &description);
// A bin from a description, its unlinked pads made ghost pads, named `what` with dashes for its
// spaces (unique in its pipeline); nullptr (logged as the media `what` that cannot be made) when it
// cannot be made.
GstElement *parseBin(const QString &description, const QString &what);
// Stops and releases a pipeline (waits for its streaming threads); `name` is the bus's. When the
// pipeline cannot stop whole, its elements are stopped one by one (logged); one that still runs is
// kept, never freed running: false then.
bool release(GstElement *&pipeline, const QString &name);
// The same on the device thread (AgoraRtcDeviceThread), after whatever was posted there before:
// for a pipeline with a sound device, whose stop may wait on the sound server.
void releaseOnDeviceThread(GstElement *&pipeline, const QString &name);
// The same on a thread of its own, in the order asked, for a pipeline without a sound device whose
// callbacks are shut out already: its stop waits for its streaming threads, never on the caller's.
void releaseElsewhere(GstElement *&pipeline, const QString &name);
// Waits up to `ms` for the releases asked so far; whether they all ran.
bool drainReleases(int ms);

// Tags the stream of a pipeline's PulseAudio sink or source with a tag of its own in the process
// (SoundServerWatch::kStreamTag), before it opens; empty when it has none.
QString tagSoundStream(GstElement *pipeline);
// A new tag of the same kind, for a stream made without a pipeline.
QString newSoundStreamTag();
// Whether the stream tagged `tag` runs elsewhere than on `device`, which the server lists, as the
// sound server watch last listed it: the server moves a stream whose device goes, or flaps, to
// another one without an error. Main thread; asks the watch, never the server (pulsesrc's
// current-device waits on it).
bool runsElsewhere(const QString &tag, const QString &device);

// Has a webrtcbin gather ICE candidates on 127.0.0.1 (in a loopback-only network it gathers none
// otherwise), without UPnP; false when its agent refused the address.
bool keepIceToLoopback(GstElement *webrtc);

// The streaming threads of `element` (of all its elements, for a bin) carry live sound: each runs
// with real-time scheduling where the system grants it (AgoraRtcRealtime). Before the pipeline
// starts, and for a pipeline whose bus is watched (watchBus).
void carryLiveSound(GstElement *element);

// Logs errors and warnings the pipeline posts, under `name`, on the posting thread, and hands them to
// the PipelineMessageObserver; `onError`, if given, is called there after each error, and `onEnd`
// at the end of the stream.
void watchBus(GstElement *pipeline, const QString &name, std::function<void()> onError = {},
              std::function<void()> onEnd = {});
// Logs an error or warning of the media pipeline `name`'s `element` as watchBus does, and hands it to
// the PipelineMessageObserver.
void reportMessage(const QString &name, bool error, const QString &element, const QString &text);

// The format the capture pipelines deliver and the peers send.
inline constexpr int kAudioRate = 48000;
// How far ahead of real time a file is delivered (Capture::Pace::Ahead).
inline constexpr int kFileLeadMs = 200;
inline constexpr int kAudioFrameSamples = 480; // 10 ms, mono S16LE

// A running pipeline whose last element is an appsink named "sink". Samples are handed over on the
// pipeline's streaming thread, never once the capture's destructor has returned, even from a
// pipeline that could not stop. The destructor never waits for the pipeline to stop: it stops on
// the device thread (a device's) or the release thread (releaseElsewhere).
class Capture
{
public:
    using VideoFrame = std::function<void(const QImage &)>;
    using AudioFrame = std::function<void(const QByteArray &pcm)>;
    // Called once, on whichever thread found it, when a device's capture cannot open or fails as it
    // runs; `delivered`: it had delivered sound before.
    using Failed = std::function<void(bool delivered)>;

    ~Capture();
    // `source` is the part before the conversion to the delivered format.
    static Capture *video(const QString &source, int width, int height, int fps, VideoFrame onFrame);
    // How a source's sound is delivered: as fast as it comes (a device); or in real time but
    // kFileLeadMs ahead of it, the lead coming at once at the start (a file: its stream, or the
    // sound the members hear, keeps it in hand, so that a thread late by less, or a round that
    // starts that late, is never heard).
    enum class Pace { AsItComes, Ahead };
    // `fileLocation` goes to the element named "file"; `onEnd`, on a streaming thread, at each end
    // of the source; `onFailed` once, on the first error (a file that cannot be decoded).
    static Capture *audio(const QString &source, AudioFrame onFrame, Pace pace = Pace::AsItComes,
                          const QString &fileLocation = {}, std::function<void()> onEnd = {}, Failed onFailed = {});
    // A microphone: made here, opened and started on the device thread (a PulseAudio source only once
    // the server answers), and released there. nullptr (logged) when it cannot be made.
    static Capture *device(const QString &source, AudioFrame onFrame, Failed onFailed);
    // Whether its PulseAudio source runs elsewhere than on `device` (AgoraRtcGst::runsElsewhere);
    // never once it failed.
    bool runsElsewhere(const QString &device) const;
    // Whether it could not open, or failed as it ran.
    bool hasFailed() const;
    // Pauses or resumes the delivery.
    void setPaused(bool paused);
    // What a rewind of a source delivered ahead does with its lead: takes it again (for a speaker
    // that starts empty), or keeps the one in hand (the next round of a loop, whose last round's
    // end still plays).
    enum class Lead { TakenAgain, InHand };
    // Delivers again from the start of the source (also after its end); false when it cannot.
    bool rewind(Lead lead = Lead::TakenAgain);
    // From now on each end starts the next round at once (the lead in hand) and plays it, on a
    // real-time thread: the next round never waits for the owner's thread.
    void loopRounds();

private:
    struct Shared;
    Capture();
    bool make(const QString &description, const QString &name, const QString &fileLocation = {});
    bool start();

    GstElement *m_pipeline = nullptr;
    QString m_name;
    bool m_onDeviceThread = false;
    qint64 m_leadNs = 0; // Pace::Ahead's
    QString m_soundTag;
    // What the streaming threads call, closed by the destructor.
    std::shared_ptr<Shared> m_shared;
};

// RMS level of 16-bit samples, in dBFS (-100 for silence).
double rmsDb(const qint16 *samples, qsizetype count);

} // namespace AgoraRtcGst
