#pragma once
// What the members hear of this machine, kept on the clock: the microphone's 10 ms frames as they
// come, and silence only where the microphone has stopped (not opened yet, gone, a server that
// stopped answering). A microphone that comes back with a backlog does not send it faster than
// real time: what would run ahead of the clock is dropped.
//
// Threads: none of its own; its owner calls it under one lock.

#include <QtGlobal>

class AgoraRtcSoundPacer
{
public:
    enum class Source { Microphone, Silence };

    // A microphone quiet this long has stopped: silence fills in.
    static constexpr qint64 kGapUs = 200000;
    // How far what went out may run ahead of the clock.
    static constexpr qint64 kAheadUs = 30000;
    static constexpr qint64 kFrameUs = 10000;

    // Whether a frame from `source` that came at `nowUs` (a monotonic clock) goes out.
    bool admit(Source source, qint64 nowUs);
    // The microphone stopped, or a new one opens: silence fills in at once.
    void microphoneQuiet() { m_heardUs = kNever; }

private:
    static constexpr qint64 kNever = -(qint64(1) << 62);
    qint64 m_heardUs = kNever; // when the microphone last delivered
    qint64 m_lineUs = kNever;  // where what went out ends, on the clock
};
