#include "platform/rtc/AgoraRtcScreenGrabber.h"

#include "general/utils/QtScreenshotSource.h"
#include "platform/rtc/AgoraRtcJobThread.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <atomic>
#include <mutex>

namespace {

AgoraRtcJobThread &grabThread()
{
    // Never destroyed: a grab may still wait on the X server as the process ends.
    static AgoraRtcJobThread *const instance = new AgoraRtcJobThread("pemvo-screen");
    return *instance;
}

} // namespace

struct AgoraRtcScreenGrabber::State
{
    std::atomic<bool> grabbing{false};
    // Held while a picture is handed over: the destructor waits for that, never for a grab.
    std::mutex mutex;
    Picture onPicture;

    void hand(const QImage &picture)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (onPicture && !picture.isNull())
            onPicture(picture);
    }
};

AgoraRtcScreenGrabber::AgoraRtcScreenGrabber(Picture onPicture)
    : m_state(std::make_shared<State>())
    , m_offThread(QGuiApplication::platformName() == QLatin1String("xcb"))
{
    m_state->onPicture = std::move(onPicture);
}

AgoraRtcScreenGrabber::~AgoraRtcScreenGrabber()
{
    const std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->onPicture = nullptr;
}

void AgoraRtcScreenGrabber::grab(quint64 windowId)
{
    if (!m_offThread) {
        if (QScreen *screen = QGuiApplication::primaryScreen())
            m_state->hand(screen->grabWindow(static_cast<WId>(windowId)).toImage());
        return;
    }
    if (m_state->grabbing.exchange(true))
        return;
    grabThread().post([state = m_state, windowId] {
        state->hand(QtScreenshotSource::grabWindowOnThisThread(quint32(windowId)));
        state->grabbing = false;
    });
}
