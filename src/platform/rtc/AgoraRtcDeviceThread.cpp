#include "platform/rtc/AgoraRtcDeviceThread.h"

#include "platform/rtc/AgoraRtcJobThread.h"

#include <chrono>

namespace AgoraRtcDeviceThread {

namespace {

// A job that has run this long waits on a sound server that does not answer, and what was posted
// after it waits too: the process's end does not wait behind it.
constexpr std::chrono::seconds kHeld{1};

// How long the process's end waits for devices still closing: those that close at once are
// closed, one waiting on a server that stops answering is left (at once, when it has waited long).
constexpr int kTeardownWaitMs = 500;

AgoraRtcJobThread &worker()
{
    // Its thread may still wait on a sound server as the process ends.
    static AgoraRtcJobThread &instance = AgoraRtcJobThread::forProcess("pemvo-devices", kTeardownWaitMs, kHeld);
    return instance;
}

} // namespace

void post(std::function<void()> job)
{
    worker().post(std::move(job));
}

bool drain(int ms)
{
    return worker().drain(ms);
}

} // namespace AgoraRtcDeviceThread
