#pragma once
// The engine's raw audio-frame hook: an observer registered with the engine's media interface sees
// every recorded frame before it is sent and may rewrite it.

#include <cstdint>

namespace agora {
namespace media {

struct AudioFrame
{
    int type = 0;           // 0: 16-bit PCM
    int samples = 0;        // sample frames in the buffer
    int bytesPerSample = 0; // per channel
    int channels = 0;
    int samplesPerSec = 0;
    void *buffer = nullptr; // interleaved samples
    int64_t renderTimeMs = 0;
};

class IAudioFrameObserver
{
public:
    virtual bool onRecordAudioFrame(AudioFrame &audioFrame) = 0;
    virtual bool onPlaybackAudioFrame(AudioFrame &audioFrame) = 0;
    virtual bool onPlaybackAudioFrameBeforeMixing(unsigned int uid, AudioFrame &audioFrame) = 0;

protected:
    ~IAudioFrameObserver() = default;
};

class IMediaEngine
{
public:
    virtual void release() = 0;
    virtual int registerAudioFrameObserver(IAudioFrameObserver *observer) = 0;

protected:
    ~IMediaEngine() = default;
};

} // namespace media

namespace rtc {

enum INTERFACE_ID_TYPE {
    AGORA_IID_MEDIA_ENGINE = 4,
};

// The engine's native handle: other interfaces are reached through `queryInterface`, which answers 0
// and fills `inter` when the engine has the interface.
class IRtcEngine
{
public:
    virtual void release() = 0;
    virtual int queryInterface(INTERFACE_ID_TYPE iid, void **inter) = 0;

protected:
    ~IRtcEngine() = default;
};

} // namespace rtc
} // namespace agora
