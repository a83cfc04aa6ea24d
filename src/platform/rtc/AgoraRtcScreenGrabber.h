#pragma once
// The shared window's pictures for the members, taken off the window's thread: a grab waits on the
// X server, which a loaded machine answers late (seconds, beside busy processes), and the window
// would wait with it. On X11 a thread of its own grabs through a connection of its own; where that
// cannot be (another platform), the grab stays on the window's thread.
//
// Threads: grab and the destructor on the owner's thread; the pictures are handed over on the
// grabbing thread.

#include <QImage>

#include <functional>
#include <memory>

class AgoraRtcScreenGrabber
{
public:
    using Picture = std::function<void(const QImage &)>;
    explicit AgoraRtcScreenGrabber(Picture onPicture);
    // No picture is handed over once it returns.
    ~AgoraRtcScreenGrabber();
    AgoraRtcScreenGrabber(const AgoraRtcScreenGrabber &) = delete;
    AgoraRtcScreenGrabber &operator=(const AgoraRtcScreenGrabber &) = delete;

    // Grabs the window `windowId` (0: the whole screen) once and hands its picture over, unless the
    // last grab still runs: a slow server skips pictures, it never piles them up.
    void grab(quint64 windowId);

private:
    struct State;
    std::shared_ptr<State> m_state;
    const bool m_offThread;
};
