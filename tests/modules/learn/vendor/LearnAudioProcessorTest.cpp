// The recorded-audio replacement: conversion of the supplied audio, frames built only from the
// observer's own copy, and a consistent frame while updates race with the audio thread.
#include "modules/learn/vendor/LearnAudioProcessor.h"

#include "modules/learn/vendor/AgoraAudioFrameObserver.h"
#include "platform/rtc/AgoraRtcEngineKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using agora::media::AudioFrame;

// The observer is one shared object, so audio supplied by one test would still replace frames in
// the next. It is reset on both sides of each test, while the processor is new every time.
class LearnAudioProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override { observer().reset(); }
    void TearDown() override { observer().reset(); }
    static AgoraAudioFrameObserver &observer() { return AgoraAudioFrameObserver::shared(); }

    // A frame as the engine would deliver it: 4 samples in each of 2 channels, 8 values in all.
    // The frame holds just a pointer, so the array is static and outlives the call. The 16000 Hz
    // rate differs from the replacement's 44100, which lets a test tell the two apart.
    static AudioFrame engineFrame()
    {
        static int16_t engineSamples[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        AudioFrame frame;
        frame.samples = 4;
        frame.bytesPerSample = 2;
        frame.channels = 2;
        frame.samplesPerSec = 16000;
        frame.buffer = engineSamples;
        frame.renderTimeMs = 777;
        return frame;
    }

    // The sample count is per channel, so the buffer holds samples times channels values. The
    // result is a copy and does not depend on the frame's buffer afterwards.
    static std::vector<int16_t> samplesOf(const AudioFrame &frame)
    {
        const auto *data = static_cast<const int16_t *>(frame.buffer);
        return std::vector<int16_t>(data, data + size_t(frame.samples) * frame.channels);
    }

    LearnAudioProcessor processor;
};

TEST_F(LearnAudioProcessorTest, FramesPassUnchangedUntilAudioIsGiven)
{
    AudioFrame frame = engineFrame();
    const AudioFrame before = frame;
    EXPECT_TRUE(observer().onRecordAudioFrame(frame));
    EXPECT_EQ(frame.buffer, before.buffer);
    EXPECT_EQ(frame.samples, before.samples);
    EXPECT_EQ(frame.samplesPerSec, 16000);
    EXPECT_FALSE(observer().isReplacing());
}

TEST_F(LearnAudioProcessorTest, SuppliedAudioIsConvertedToSixteenBitStereo)
{
    struct Case
    {
        const char *name;
        AudioStreamBasicDescription format;
        std::vector<std::vector<float>> channels; // planar input; one entry for an interleaved buffer
        // Counted per channel: the interleaved case has four values in its one buffer but only 2
        // frames.
        uint32_t frames;
        std::vector<int16_t> expected;
    };
    // In a non-interleaved format the byte sizes describe a single channel, hence 4 bytes per
    // frame for 32-bit floats despite the two channels.
    AudioStreamBasicDescription planarStereo{
        44100, kAudioFormatLinearPCM, kAudioFormatFlagIsFloat | kAudioFormatFlagIsNonInterleaved, 4, 1, 4, 2, 32};
    AudioStreamBasicDescription planarMono = planarStereo;
    planarMono.mChannelsPerFrame = 1;
    AudioStreamBasicDescription interleavedStereo = planarStereo;
    interleavedStereo.mFormatFlags = kAudioFormatFlagIsFloat;
    // The output stays at 44100 Hz, so each input frame must appear twice: 2 mono frames become 4
    // stereo frames, or 8 values.
    AudioStreamBasicDescription halfRate = planarMono;
    halfRate.mSampleRate = 22050;
    const float nan = std::nanf("");

    // Expected values are the input times 32767, rounded, with left and right alternating. So 0.25
    // gives 8191.75 and becomes 8192, 0.5 gives 16383.5 and becomes 16384, and -1.0 becomes
    // -32767, not -32768. An input of 2.0 is held at 32767, and a value that is not a number
    // becomes silence.
    const std::vector<Case> cases = {
        {"planar stereo", planarStereo, {{0.0f, 0.5f}, {-0.5f, 1.0f}}, 2, {0, -16384, 16384, 32767}},
        {"mono spread over both channels", planarMono, {{0.25f, -1.0f}}, 2, {8192, 8192, -32767, -32767}},
        {"interleaved stereo", interleavedStereo, {{0.5f, -0.5f, 0.0f, 1.0f}}, 2, {16384, -16384, 0, 32767}},
        {"out of range and not a number", planarMono, {{2.0f, nan}}, 2, {32767, 32767, 0, 0}},
        {"half rate doubled",
         halfRate,
         {{0.5f, -0.5f}},
         2,
         {16384, 16384, 16384, 16384, -16384, -16384, -16384, -16384}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's audio, so a case whose update did nothing cannot pass on old
        // data.
        observer().reset();
        processor.setAudioFormat(c.format);
        std::vector<float *> pointers;
        // The processor takes pointers to non-const floats, so each case hands over a copy of its
        // table entry.
        std::vector<std::vector<float>> buffers = c.channels;
        for (auto &b : buffers)
            pointers.push_back(b.data());
        processor.updateData(pointers.data(), c.frames);

        AudioFrame frame = engineFrame();
        EXPECT_TRUE(observer().onRecordAudioFrame(frame));
        EXPECT_EQ(frame.bytesPerSample, 2);
        EXPECT_EQ(frame.channels, 2);
        // The output rate is fixed, also for the 22050 Hz input, while the render time below is
        // still the engine's own.
        EXPECT_EQ(frame.samplesPerSec, 44100);
        EXPECT_EQ(frame.renderTimeMs, 777);
        EXPECT_EQ(samplesOf(frame), c.expected);
    }
}

TEST_F(LearnAudioProcessorTest, TheFrameNeverPointsAtTheCallersBuffer)
{
    std::vector<float> left(64, 0.5f), right(64, 0.5f);
    float *channels[] = {left.data(), right.data()};
    // No format is set here, so the processor's initial one applies; 64 frames go in and 64 come
    // out.
    processor.updateData(channels, 64);
    // The caller reuses and then frees its buffers right away.
    std::fill(left.begin(), left.end(), -1.0f);
    // Kept only as an address to compare with, and never read through once the vector has let go
    // of its memory.
    const void *callerLeft = left.data();
    left.clear();
    left.shrink_to_fit();
    right.clear();
    right.shrink_to_fit();

    AudioFrame frame = engineFrame();
    observer().onRecordAudioFrame(frame);
    EXPECT_NE(frame.buffer, callerLeft);
    EXPECT_EQ(frame.samples, 64);
    // 16384 is the original 0.5. Had the audio been read after the call, the overwritten left
    // channel would show up as -32767.
    for (int16_t s : samplesOf(frame))
        ASSERT_EQ(s, 16384);
}

TEST_F(LearnAudioProcessorTest, NullOrEmptyAudioGivesAnEmptyFrame)
{
    processor.updateData(nullptr, 100);
    AudioFrame frame = engineFrame();
    EXPECT_TRUE(observer().onRecordAudioFrame(frame));
    // Null audio still counts as an update: the frame is emptied rather than left with the
    // engine's 4 recorded samples.
    EXPECT_EQ(frame.samples, 0);
    EXPECT_EQ(frame.buffer, nullptr);

    // Here the channel array exists but its entries are null, a different path from the missing
    // array above.
    float *missingRight[] = {nullptr, nullptr};
    processor.updateData(missingRight, 10);
    frame = engineFrame();
    observer().onRecordAudioFrame(frame);
    EXPECT_EQ(frame.samples, 0);
}

TEST_F(LearnAudioProcessorTest, PlaybackFramesAreNeverChanged)
{
    std::vector<float> mono(8, 1.0f);
    float *channels[] = {mono.data(), mono.data()};
    // Replacement audio is now waiting, so the unchanged frames below show that playback is left
    // alone, not that there was nothing to insert.
    processor.updateData(channels, 8);
    AudioFrame frame = engineFrame();
    const void *buffer = frame.buffer;
    EXPECT_TRUE(observer().onPlaybackAudioFrame(frame));
    EXPECT_TRUE(observer().onPlaybackAudioFrameBeforeMixing(5, frame));
    EXPECT_EQ(frame.buffer, buffer);
    EXPECT_EQ(frame.samplesPerSec, 16000);
}

TEST_F(LearnAudioProcessorTest, EveryRecordedFrameHoldsOneWholeUpdate)
{
    // Updates race with the audio thread: a frame must never mix two updates or a count of one
    // with the samples of another.
    std::atomic<bool> stop{false};
    // Mismatches are counted on the audio thread and checked once after it has ended, instead of
    // being reported for every sample.
    std::atomic<int> torn{0};
    std::atomic<int> seen{0};
    std::thread audio([&] {
        while (!stop) {
            AudioFrame frame = engineFrame();
            observer().onRecordAudioFrame(frame);
            if (frame.samplesPerSec != 44100 || !frame.buffer)
                continue; // not replaced yet
            const std::vector<int16_t> samples = samplesOf(frame);
            // Safe to read because the smallest update has 2 frames, so a replaced frame is never
            // empty.
            const int16_t first = samples.front();
            // Checks the count against the value the samples carry. A sample of 5 must come with
            // 10 samples per channel; any other count means that two updates were mixed.
            if (frame.samples != 2 * first)
                ++torn;
            for (int16_t s : samples) {
                if (s != first)
                    ++torn;
            }
            ++seen;
        }
    });
    // Keep updating until the audio thread has seen plenty of frames (bounded, in case it starves).
    for (int round = 1; (seen < 2000 || round <= 400) && round <= 2000000; ++round) {
        // Sizes run from 2 to 100 frames and change every round. In round 4 there are 2 * (1 + 4)
        // = 10 frames, and each sample is 10 / 4 / 32767 * 2, which converts to the integer 5,
        // half the frame count.
        const int frames = 2 * (1 + round % 50);
        // Every sample of round r carries the value frames / 2, so a frame can check its own count.
        std::vector<float> channel(size_t(frames), float(frames / 4.0) / 32767.0f * 2.0f);
        float *channels[] = {channel.data(), channel.data()};
        processor.updateData(channels, uint32_t(frames));
    }
    // The flag ends the audio loop, so it must be set before the join, which would otherwise wait
    // forever.
    stop = true;
    audio.join();
    // Without this check a run in which no frame was ever replaced would pass with zero
    // mismatches.
    EXPECT_GT(seen.load(), 0);
    EXPECT_EQ(torn.load(), 0);
}

TEST_F(LearnAudioProcessorTest, RegistersWithTheEnginesMediaInterface)
{
    AgoraRtcEngineKit engine(QStringLiteral("0123456789abcdef0123456789abcdef"), nullptr);
    processor.registerAudioFrameObserver(engine.getNativeHandle());
    // The engine must end up with the same shared observer that the processor feeds, or supplied
    // audio would never reach its frames.
    EXPECT_EQ(engine.audioFrameObserver(), &observer());
    processor.registerAudioFrameObserver(nullptr);
}

TEST_F(LearnAudioProcessorTest, AnEngineWithoutAMediaInterfaceRegistersNothing)
{
    // An engine that refuses the interface in both ways: it sets the result pointer to null and
    // returns a negative code.
    struct NoMedia : agora::rtc::IRtcEngine
    {
        int queries = 0;
        void release() override {}
        int queryInterface(agora::rtc::INTERFACE_ID_TYPE, void **inter) override
        {
            ++queries;
            *inter = nullptr;
            return -3;
        }
    } engine;
    processor.registerAudioFrameObserver(&engine);
    // The interface is asked for once, without a retry, and the null result is not used.
    EXPECT_EQ(engine.queries, 1);
}

} // namespace
