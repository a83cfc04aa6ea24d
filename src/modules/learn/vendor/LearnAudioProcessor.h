#pragma once
// Puts the application's own sound into the call in place of the microphone, through the process's
// one audio-frame observer. Holds no state; every processor drives the same observer.

#include "modules/learn/vendor/AudioStreamBasicDescription.h"

#include <cstdint>

class LearnAudioProcessor
{
public:
    // Registers the observer with the engine whose native handle (agora::rtc::IRtcEngine) is given;
    // does nothing when the engine has no media interface.
    void registerAudioFrameObserver(void *engineHandle);
    // Copies `frames` sample frames from the channel buffers and turns replacement on.
    void updateData(float **buffers, uint32_t frames);
    // The layout of the audio that `updateData` will be given.
    void setAudioFormat(const AudioStreamBasicDescription &description);
};
