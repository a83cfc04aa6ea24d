#pragma once

#include <set>

#include <sys/types.h>

// Real-time scheduling for the threads that carry live sound: on a busy machine a thread that
// feeds a speaker, or carries the microphone, competes with every busy process as an equal and is
// heard as a hole whenever it runs late.
//
// A thread gets round-robin real-time scheduling at kPriority, below the sound server's own (5 for
// PulseAudio, by default): directly where the process may (RLIMIT_RTPRIO, or the right to raise
// priorities), else through the system's RealtimeKit (org.freedesktop.RealtimeKit1, asked from a
// thread of its own, so that no sound thread waits on the system bus), else it stays as it is,
// which is logged once. Children made after it never inherit it (SCHED_RESET_ON_FORK).

namespace AgoraRtcRealtime {

inline constexpr int kPriority = 3;

// Asks for the calling thread; `what` names its kind in the log ("speaker stream").
void promoteThisThread(const char *what);

// Asks for the thread `tid` of this process.
void promoteThread(pid_t tid, const char *what);

// The threads of this process named `name` (as the kernel keeps it, at most 15 characters).
std::set<pid_t> threadsNamed(const char *name);

} // namespace AgoraRtcRealtime
