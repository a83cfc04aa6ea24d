#pragma once
// The process's one audio-frame observer. Once given audio, it replaces every recorded frame of the
// media engine by that audio as 16-bit stereo at 44100 Hz. The audio is copied and converted when
// it is handed over; the engine's audio thread only ever sees buffers owned by the observer.

#include "modules/learn/vendor/AudioStreamBasicDescription.h"
#include "platform/rtc/AgoraMediaEngine.h"

#include <cstdint>
#include <mutex>
#include <vector>

class AgoraAudioFrameObserver final : public agora::media::IAudioFrameObserver
{
public:
    static constexpr int kBytesPerSample = 2;
    static constexpr int kChannels = 2;
    static constexpr int kSamplesPerSec = 44100;
    // Longest audio accepted in one update: ten seconds.
    static constexpr uint32_t kMaxFrames = 10 * kSamplesPerSec;

    static AgoraAudioFrameObserver &shared();

    // The layout of the audio given to `updateData`. Until set: 32-bit float, one buffer per channel,
    // two channels, 44100 Hz.
    void setInputFormat(const AudioStreamBasicDescription &description);
    // Copies `frames` sample frames from `buffers` (one buffer per channel, or one interleaved buffer,
    // as the input format says) and turns replacement on. Null or empty input clears the audio.
    void updateData(const void *const *buffers, uint32_t frames);

    bool onRecordAudioFrame(agora::media::AudioFrame &audioFrame) override;
    bool onPlaybackAudioFrame(agora::media::AudioFrame &audioFrame) override;
    bool onPlaybackAudioFrameBeforeMixing(unsigned int uid, agora::media::AudioFrame &audioFrame) override;

    bool isReplacing() const;
    // Back to the state at start-up; for tests.
    void reset();

    AgoraAudioFrameObserver() = default;
    AgoraAudioFrameObserver(const AgoraAudioFrameObserver &) = delete;
    AgoraAudioFrameObserver &operator=(const AgoraAudioFrameObserver &) = delete;

private:
    struct InputFormat
    {
        double sampleRate = kSamplesPerSec;
        uint32_t channels = 2;
        bool isFloat = true;
        bool interleaved = false;
        uint32_t bitsPerChannel = 32;
    };

    static bool readSample(const void *const *buffers, const InputFormat &in, uint32_t frame, uint32_t channel,
                           float &out);

    mutable std::mutex m_mutex;
    InputFormat m_input;
    bool m_replace = false;
    std::vector<int16_t> m_staged;    // interleaved stereo, written by updateData
    std::vector<int16_t> m_delivered; // what the last recorded frame points at; audio thread only
};
