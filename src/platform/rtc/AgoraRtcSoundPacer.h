#pragma once
// What the members hear of this machine, kept on the clock: the microphone's 10 ms frames as they
// come, and silence only where the microphone has stopped (not opened yet, gone, a server that
// stopped answering). A microphone that comes back with a backlog does not send it faster than
// real time: what would run ahead of the clock is dropped.
//
// The silence comes from a live source of its own, which a stalled machine delivers late and in a
// burst: each of its frames stands for the 10 ms after the one before, so that a backlog of up to
// kGapUs goes out as the microphone's does. Where nothing goes out for a while, the frame after
// it says how long (the hole the members hear), so that what rides on the frames (the courseware
// sound) keeps its own timing.
//
// Threads: none of its own; its owner calls it under one lock.

#include <QtGlobal>

class AgoraRtcSoundPacer
{
public:
    enum class Source { Microphone, Silence };

    // A microphone quiet this long has stopped: silence fills in. Also the longest backlog sent.
    static constexpr qint64 kGapUs = 200000;
    // How far what went out may run ahead of the clock.
    static constexpr qint64 kAheadUs = 30000;
    static constexpr qint64 kFrameUs = 10000;

    // Whether a frame from `source` that came at `nowUs` (a monotonic clock) goes out. When it
    // does, `holeUs` (if given) is how long nothing went out before it (0 for the first frame).
    bool admit(Source source, qint64 nowUs, qint64 *holeUs = nullptr);
    // The microphone stopped, or a new one opens: silence fills in at once.
    void microphoneQuiet() { m_heardUs = kNever; }

private:
    static constexpr qint64 kNever = -(qint64(1) << 62);
    qint64 m_heardUs = kNever;   // when the microphone last delivered
    qint64 m_lineUs = kNever;    // where what went out ends, on the clock
    qint64 m_silenceUs = kNever; // where the silence's last frame ends, on the clock
};
