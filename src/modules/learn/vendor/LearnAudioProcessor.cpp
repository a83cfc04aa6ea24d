/*
 * Connects callers to the shared observer: one method registers it with an engine's media
 * interface, the others pass on audio and its format. The format should be set before the audio it
 * describes, because the conversion happens during updateData.
 */
#include "modules/learn/vendor/LearnAudioProcessor.h"

#include "modules/learn/vendor/AgoraAudioFrameObserver.h"
#include "platform/rtc/AgoraMediaEngine.h"

#include <memory>

namespace {

struct ReleaseInterface
{
    void operator()(agora::media::IMediaEngine *engine) const { engine->release(); }
};

} // namespace

void LearnAudioProcessor::registerAudioFrameObserver(void *engineHandle)
{
    if (!engineHandle)
        return;
    // The handle is untyped, so the caller must pass exactly an IRtcEngine pointer.
    auto *engine = static_cast<agora::rtc::IRtcEngine *>(engineHandle);
    void *found = nullptr;
    // The interface is given back through release() on leaving the function.
    std::unique_ptr<agora::media::IMediaEngine, ReleaseInterface> media;
    if (engine->queryInterface(agora::rtc::AGORA_IID_MEDIA_ENGINE, &found) == 0 && found)
        media.reset(static_cast<agora::media::IMediaEngine *>(found));
    if (media)
        media->registerAudioFrameObserver(&AgoraAudioFrameObserver::shared());
}

void LearnAudioProcessor::updateData(float **buffers, uint32_t frames)
{
    // The samples are read by the format last set, whatever the float type here says.
    AgoraAudioFrameObserver::shared().updateData(reinterpret_cast<const void *const *>(buffers), frames);
}

void LearnAudioProcessor::setAudioFormat(const AudioStreamBasicDescription &description)
{
    AgoraAudioFrameObserver::shared().setInputFormat(description);
}
