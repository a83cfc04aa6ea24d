#pragma once
// Receiver of device-test events from the gateway: microphone level and device-list changes.

#include <cstdint>

class LearnTestDelegate
{
public:
    virtual ~LearnTestDelegate() = default;

    // Volume on a 0-255 scale.
    virtual void onMicrophoneVolume(int64_t /*volume*/) {}
    virtual void onSpeakerVolume(int64_t /*volume*/) {}
    virtual void microphoneDevicesChanged() {}
    virtual void speakerDevicesChanged() {}
    virtual void cameraDevicesChanged() {}
};
