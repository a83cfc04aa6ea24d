#pragma once
// GStreamer for the media engine: one-time set-up and a capture pipeline that hands its frames to a
// callback.
//
// GStreamer's own debug output is switched off: at its detailed levels it prints ICE credentials.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>

typedef struct _GstElement GstElement;

namespace AgoraRtcGst {

// Initialises GStreamer once; false (logged) when it cannot be.
bool ensureInitialized();
// Whether an element factory is installed.
bool hasElement(const char *factory);
// Whether PulseAudio's server answers. A speaker asks: one that cannot reach it leaves nothing
// behind, where each microphone (pulsesrc, GStreamer 1.22) leaves a thread and two pipes.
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

// Has a webrtcbin gather ICE candidates on 127.0.0.1 (in a loopback-only network it gathers none
// otherwise), without UPnP; false when its agent refused the address.
bool keepIceToLoopback(GstElement *webrtc);

// Logs errors and warnings the pipeline posts, under `name`, on the bus's own thread.
void watchBus(GstElement *pipeline, const QString &name);

// The format the capture pipelines deliver and the peers send.
inline constexpr int kAudioRate = 48000;
inline constexpr int kAudioFrameSamples = 480; // 10 ms, mono S16LE

// A running pipeline whose last element is an appsink named "sink". Samples are handed over on the
// pipeline's streaming thread.
class Capture
{
public:
    using VideoFrame = std::function<void(const QImage &)>;
    using AudioFrame = std::function<void(const QByteArray &pcm)>;

    ~Capture();
    // `source` is the part before the conversion to the delivered format.
    static Capture *video(const QString &source, int width, int height, int fps, VideoFrame onFrame);
    // `paced`: delivered in real time (a file); `fileLocation` goes to the element named "file".
    static Capture *audio(const QString &source, AudioFrame onFrame, bool paced = false,
                          const QString &fileLocation = {});
    // Pauses or resumes the delivery.
    void setPaused(bool paused);
    // Delivers again from the start of the source (also after its end); false when it cannot.
    bool rewind();

private:
    Capture() = default;
    bool start(const QString &description, const QString &name, const QString &fileLocation = {});

    GstElement *m_pipeline = nullptr;
    QString m_name;
    VideoFrame m_onVideo;
    AudioFrame m_onAudio;
    QByteArray m_pending; // audio not yet making up a whole frame
};

// RMS level of 16-bit samples, in dBFS (-100 for silence).
double rmsDb(const qint16 *samples, qsizetype count);

} // namespace AgoraRtcGst
