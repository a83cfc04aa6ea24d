#pragma once
// The one thread on which the media engine opens and closes its sound devices (speakers and
// microphones): a sound server that stops answering holds that thread, up to libpulse's time-out,
// never the main thread, a peer connection's set-up or a leave.
//
// Jobs run one at a time, in the order posted: a device's release, posted after its opening, runs
// once that opening has returned, so nothing is freed while it opens. The thread is made on first
// use and lives as long as the process; the process can end while a job still waits on a server.

#include <functional>

namespace AgoraRtcDeviceThread {

// Any thread: runs `job` on the device thread after every job posted before it.
void post(std::function<void()> job);
// Waits up to `ms` for the jobs posted so far; whether they all ran. The process's end waits so
// (devices that close at once are closed before it goes), but not behind a job that has already
// waited a second on the server.
bool drain(int ms);

} // namespace AgoraRtcDeviceThread
