/*
 * Converts the application's audio to the engine's format and puts it in place of recorded frames;
 * playback frames pass unchanged. updateData converts on the caller's thread and stages the
 * result, and onRecordAudioFrame copies the staged audio into a second buffer that the frame
 * points at. One mutex guards the format, the flag and the hand-over between the two threads.
 */
#include "modules/learn/vendor/AgoraAudioFrameObserver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

AgoraAudioFrameObserver &AgoraAudioFrameObserver::shared()
{
    static AgoraAudioFrameObserver observer;
    return observer;
}

void AgoraAudioFrameObserver::setInputFormat(const AudioStreamBasicDescription &d)
{
    // Starts from the defaults, not from the previous format: a rate of 4000 is out of range and
    // yields 44100.
    InputFormat in;
    if (d.mSampleRate >= 8000 && d.mSampleRate <= 192000)
        in.sampleRate = d.mSampleRate;
    if (d.mChannelsPerFrame == 1 || d.mChannelsPerFrame == 2)
        in.channels = d.mChannelsPerFrame;
    in.isFloat = (d.mFormatFlags & kAudioFormatFlagIsFloat) != 0;
    in.interleaved = (d.mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0;
    in.bitsPerChannel = in.isFloat ? 32 : (d.mBitsPerChannel == 32 ? 32 : 16);
    std::lock_guard lock(m_mutex);
    m_input = in;
}

bool AgoraAudioFrameObserver::readSample(const void *const *buffers, const InputFormat &in, uint32_t frame,
                                         uint32_t channel, float &out)
{
    const void *buffer = in.interleaved ? buffers[0] : buffers[channel];
    if (!buffer)
        return false;
    // Frame 3, channel 1 of interleaved stereo is element 3 * 2 + 1 = 7 of the single buffer; with
    // separate buffers it is element 3 of the second one.
    const size_t index = in.interleaved ? size_t(frame) * in.channels + channel : frame;
    if (in.isFloat) {
        out = static_cast<const float *>(buffer)[index];
    } else if (in.bitsPerChannel == 32) {
        out = float(static_cast<const int32_t *>(buffer)[index] / 2147483648.0);
    } else {
        out = static_cast<const int16_t *>(buffer)[index] / 32768.0f;
    }
    return true;
}

void AgoraAudioFrameObserver::updateData(const void *const *buffers, uint32_t frames)
{
    InputFormat in;
    {
        // Only the format is copied under the lock, so the audio thread doesn't wait for the
        // conversion.
        std::lock_guard lock(m_mutex);
        in = m_input;
    }
    std::vector<int16_t> converted;
    if (buffers && frames > 0) {
        // Ten seconds at the input rate, for example 480000 frames at 48000 Hz; the excess at the
        // end is dropped.
        frames = std::min(frames, uint32_t(kMaxFrames * in.sampleRate / kSamplesPerSec));
        // Nearest-sample rate conversion to 44100 Hz; mono is spread over both channels.
        const uint64_t outFrames = uint64_t(frames) * kSamplesPerSec / uint64_t(in.sampleRate);
        // 480 frames at 48000 Hz become 441 output frames, or 882 values.
        converted.resize(size_t(outFrames) * kChannels);
        for (uint64_t i = 0; i < outFrames; ++i) {
            // The position is truncated: at 48000 Hz output frame 440 reads input frame 478. The
            // limit matters for rates with a fraction, which the count above drops.
            const uint32_t src = std::min<uint32_t>(frames - 1, uint32_t(i * in.sampleRate / kSamplesPerSec));
            for (uint32_t c = 0; c < uint32_t(kChannels); ++c) {
                float value = 0;
                if (!readSample(buffers, in, src, std::min(c, in.channels - 1), value)) {
                    // One missing channel buffer discards the whole update, which then acts like
                    // empty input.
                    converted.clear();
                    break;
                }
                // Must precede the clamp, which would let NaN through to lround.
                if (!std::isfinite(value))
                    value = 0;
                value = std::clamp(value, -1.0f, 1.0f);
                converted[size_t(i) * kChannels + c] = int16_t(std::lround(value * 32767.0f));
            }
            if (converted.empty())
                break;
        }
    }
    std::lock_guard lock(m_mutex);
    m_staged = std::move(converted);
    // Set even for empty audio: recorded frames then carry no samples instead of the microphone's.
    // Only reset turns it off.
    m_replace = true;
}

bool AgoraAudioFrameObserver::onRecordAudioFrame(agora::media::AudioFrame &audioFrame)
{
    std::lock_guard lock(m_mutex);
    if (!m_replace)
        return true;
    // The engine reads the buffer after the lock is released, so it can't point at m_staged, which
    // an update may replace. The staged audio is kept and delivered again until the next update.
    m_delivered = m_staged;
    audioFrame.type = 0;
    audioFrame.samples = int(m_delivered.size() / kChannels);
    audioFrame.bytesPerSample = kBytesPerSample;
    audioFrame.channels = kChannels;
    audioFrame.samplesPerSec = kSamplesPerSec;
    audioFrame.buffer = m_delivered.empty() ? nullptr : m_delivered.data();
    // The render time stays the engine's own.
    return true;
}

bool AgoraAudioFrameObserver::onPlaybackAudioFrame(agora::media::AudioFrame &)
{
    return true;
}

bool AgoraAudioFrameObserver::onPlaybackAudioFrameBeforeMixing(unsigned int, agora::media::AudioFrame &)
{
    return true;
}

bool AgoraAudioFrameObserver::isReplacing() const
{
    std::lock_guard lock(m_mutex);
    return m_replace;
}

// Also empties the buffer the last recorded frame points at, so the engine must no longer be
// reading that frame.
void AgoraAudioFrameObserver::reset()
{
    std::lock_guard lock(m_mutex);
    m_input = InputFormat{};
    m_replace = false;
    m_staged.clear();
    m_delivered.clear();
}
