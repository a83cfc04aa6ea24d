/*
 * Takes one video row from download through shared playback and back to ready. A finished download
 * moves the row from state 0 to 1; a press then moves it to 2, opens a player window and starts a
 * timer that shares the window. The window's close event comes back through the event filter,
 * which pauses the player, resets the row and gives up or redirects the share. The timer and the
 * filter both compare against m_videoWindow, so a replaced window is ignored. The path of the
 * sound file travels on the class's user record, which the sharing and closing steps both read.
 */
#include "modules/learn/courseware/LearnVideoUnitView.h"

#include "general/http/DownloadService.h"
#include "general/utils/Color.h"
#include "general/utils/logger/Log.h"
#include "general/views/LearnButton.h"
#include "general/views/LearnProgressView.h"
#include "general/views/NSImageView.h"
#include "general/views/VideoListView.h"
#include "general/views/ViewStyle.h"
#include "modules/learn/courseware/LearnAudioUnitView.h"
#include "modules/learn/courseware/LearnCoursewareDownload.h"
#include "modules/learn/courseware/LearnVideoPlayController.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/session/ClassroomSession.h"
#include "modules/learn/util/LearnAudioUtil.h"
#include "modules/learn/util/LearnVideoUtil.h"
#include "platform/media/SilentVideoPlayer.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 280;

} // namespace

LearnVideoUnitView::LearnVideoUnitView(ClassroomSession &session, int state, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_state(state)
    , m_downloadService(new DownloadService(this))
    , m_progressView(new LearnProgressView)
    , m_titleLabel(new QLabel)
    , m_playButton(new LearnButton(ViewStyle::namedImage(QStringLiteral("video_play"), {40, 40}),
                                   ViewStyle::namedImage(QStringLiteral("video_stop"), {40, 40})))
    , m_downloadButton(new LearnButton(ViewStyle::namedImage(QStringLiteral("download"), {30, 30}),
                                       ViewStyle::namedImage(QStringLiteral("download"), {30, 30})))
    , m_coverImageView(new NSImageView)
    , m_shade(new QWidget)
{
    // The row's video may be opened any time now.
    SilentVideoPlayer::prepare();
    // The constructor stores the state without laying anything out: the row stays 0 by 0 until
    // setState gives it a size.
    resize(0, 0);
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(palette);

    // Bottom to top: cover, shade, progress, title, play (the whole row), download.
    m_coverImageView->setParent(this);
    m_shade->setParent(this);
    m_shade->setAutoFillBackground(true);
    QPalette shade = m_shade->palette();
    shade.setColor(QPalette::Window, QColor::fromRgbF(0.2f, 0.2f, 0.2f, 0.4f));
    m_shade->setPalette(shade);
    m_progressView->setParent(this);
    m_titleLabel->setParent(this);
    // Plain text keeps a title that contains markup characters from being rendered as rich text.
    m_titleLabel->setTextFormat(Qt::PlainText);
    QFont font = m_titleLabel->font();
    font.setPixelSize(14);
    m_titleLabel->setFont(font);
    QPalette text = m_titleLabel->palette();
    text.setColor(QPalette::WindowText, Qt::white);
    m_titleLabel->setPalette(text);
    m_playButton->setParent(this);
    m_playButton->setTrackSensor(false);
    m_downloadButton->setParent(this);
    m_downloadButton->setTrackSensor(false);
    m_downloadButton->resize(30, 30);
    updateLogLabels();

    // The handlers hold a guarded pointer, so a click delivered after the row is destroyed does
    // nothing.
    QPointer<LearnVideoUnitView> self(this);
    m_playButton->addClickWithHandler([self] {
        if (self)
            self->playClicked();
    });
    m_downloadButton->addClickWithHandler([self] {
        if (self)
            self->download();
    });
}

LearnVideoUnitView::~LearnVideoUnitView()
{
    // The window has no parent, so the row has to delete it. The filter comes off first, so that
    // no event from the window's destruction reaches a row that is itself being destroyed.
    if (m_videoWindow) {
        m_videoWindow->removeEventFilter(this);
        delete m_videoWindow;
    }
}

// The labels are fixed strings, not read at click time, so each setter of the four addresses and
// paths they contain calls this again.
void LearnVideoUnitView::updateLogLabels()
{
    m_playButton->setLogLabel(QStringLiteral("视频播放: ") + m_fileURL + QLatin1Char(':') + m_voiceFileURL);
    m_downloadButton->setLogLabel(QStringLiteral("视频下载: ") + LearnAudioUnitView::logAddress(m_videoURL)
                                  + QLatin1Char(':') + LearnAudioUnitView::logAddress(m_voiceURL));
}

// State 0 gives a 280 by 40 row with the download button and progress; states 1 and 2 give 280 by
// 80 with the play button. A value outside 0 to 2 is still stored, and the cover and list are
// still refreshed.
void LearnVideoUnitView::setState(int state)
{
    m_state = state;
    if (state >= 0 && state <= 2) {
        setGeometry(0, 0, kWidth, state == 0 ? 40 : 80);
        m_playButton->setVisible(state != 0);
        m_downloadButton->setVisible(state == 0);
        m_progressView->setVisible(state == 0);
    }
    // This follows setGeometry because the cover is requested for the row's current size.
    m_coverImageView->setAspectFillImageWithRemote(m_coverURL, QStringLiteral("videoitem_default"), size());
    // setGeometry above put the row at 0,0, so the list must place it again. A row with another
    // kind of parent stays there.
    if (auto *list = qobject_cast<VideoListView *>(parentWidget()))
        list->updateFrame();
}

void LearnVideoUnitView::resizeEvent(QResizeEvent *)
{
    const QRect all = rect();
    m_coverImageView->setGeometry(all);
    m_shade->setGeometry(all);
    m_progressView->setGeometry(all);
    m_playButton->setGeometry(all);
    m_titleLabel->adjustSize();
    m_titleLabel->move(10, height() - 5 - m_titleLabel->height());
    // The 30 by 30 button sits 5 from the right edge, centred vertically: in a 280 by 40 row that
    // is x 245, y 5.
    m_downloadButton->move(width() - 5 - 30, height() / 2 - 15);
    // The row's rounded corners hold for everything drawn inside it.
    QPainterPath corners;
    corners.addRoundedRect(QRectF(all), 8, 8);
    setMask(QRegion(corners.toFillPolygon().toPolygon()));
}

void LearnVideoUnitView::setTitle(const QString &title)
{
    m_title = title;
    m_titleLabel->setText(title);
    // A new text does not resize the row, so resizeEvent will not run and the label is measured
    // and placed here too.
    m_titleLabel->adjustSize();
    m_titleLabel->move(10, height() - 5 - m_titleLabel->height());
}

void LearnVideoUnitView::setVideoURL(const QString &url)
{
    m_videoURL = url;
    updateLogLabels();
}

void LearnVideoUnitView::setFileURL(const QString &path)
{
    m_fileURL = path;
    updateLogLabels();
}

void LearnVideoUnitView::setVoiceURL(const QString &url)
{
    m_voiceURL = url;
    updateLogLabels();
}

void LearnVideoUnitView::setVoiceFileURL(const QString &path)
{
    m_voiceFileURL = path;
    updateLogLabels();
}

// A press in state 2 marks the row ready and leaves the player window alone; the press after that
// opens a new window.
void LearnVideoUnitView::playClicked()
{
    if (m_state == 1) {
        setState(2);
        playVideo();
    } else if (m_state == 2) {
        setState(1);
    }
}

// The video and its sound file are fetched independently. The video's result alone decides the
// row's state; the sound file's result is just logged.
void LearnVideoUnitView::download()
{
    // Disabled at once so that a second press cannot start the same downloads again.
    m_downloadButton->setEnabled(false);
    if (!m_videoURL.isEmpty()) {
        if (m_fileURL.isEmpty()) {
            // An address whose name cannot be stored under the resource folder has no local path.
            logError(QStringLiteral("视频下载失败: ") + LearnAudioUnitView::logAddress(m_videoURL)
                     + QStringLiteral(":no local path"));
            m_downloadButton->setEnabled(true);
        } else {
            LearnCoursewareDownload::downloadWithFill(
                this, m_downloadService, m_downloadButton, m_progressView, m_videoURL, m_fileURL,
                [this](const std::optional<HttpError> &error) {
                    const QString address = LearnAudioUnitView::logAddress(m_videoURL);
                    if (error) {
                        logError(QStringLiteral("视频下载失败: ") + address + QLatin1Char(':') + error->description());
                        return;
                    }
                    // Reached on success alone: after an error the row keeps state 0 and its
                    // download layout.
                    setState(1);
                    logInfo(QStringLiteral("视频下载完成: ") + address + QLatin1Char(':') + m_fileURL);
                },
                m_checksum);
        }
    }
    if (!m_voiceURL.isEmpty()) {
        const QString address = LearnAudioUnitView::logAddress(m_voiceURL);
        if (m_voiceFileURL.isEmpty()) {
            logError(QStringLiteral("视频伴随音频下载失败: ") + address + QStringLiteral(":no local path"));
            return;
        }
        // This handler captures its strings by value and not the row, so it logs the address and
        // path the download began with, even if the setters are called meanwhile.
        m_downloadService->downloadFile(
            m_voiceURL, m_voiceFileURL, {},
            [address, path = m_voiceFileURL](const std::optional<QUrl> &, const std::optional<QNetworkRequest> &,
                                             const std::optional<HttpError> &error) {
                if (error)
                    logError(QStringLiteral("视频伴随音频下载失败: ") + address + QLatin1Char(':')
                             + error->description());
                else
                    logInfo(QStringLiteral("视频伴随音频下载完成: ") + address + QLatin1Char(':') + path);
            });
    }
}

// Null when no window was opened or the last one has been destroyed, since the guarded pointer
// clears itself.
LearnVideoPlayController *LearnVideoUnitView::videoController() const
{
    return m_videoWindow ? m_videoWindow->findChild<LearnVideoPlayController *>() : nullptr;
}

void LearnVideoUnitView::playVideo()
{
    if (m_fileURL.isEmpty())
        return;
    auto *window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint
                                            | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    window->setWindowTitle(QString());
    auto *controller = new LearnVideoPlayController(m_session, m_fileURL);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller);
    // Sized explicitly from the controller, because the layout would otherwise let the window open
    // at its size hint.
    window->resize(controller->size());
    // Registering the player closes an earlier window now, while m_videoWindow still names it.
    controller->loadViewIfNeeded();
    if (m_videoWindow) {
        // The old window may still be handling its close event here, so it is deleted later, from
        // the event loop, and its remaining events no longer come to this row.
        m_videoWindow->removeEventFilter(this);
        m_videoWindow->deleteLater();
    }
    m_videoWindow = window;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - QPoint(window->width() / 2, window->height() / 2));
    window->show();
    window->installEventFilter(this);
    // Set after loadViewIfNeeded: an earlier window closing in that call runs windowWillClose,
    // which clears this field and would wipe the new path.
    m_session.user().setVideoShareVoiceFileURL(m_voiceFileURL);

    QPointer<QWidget> shared(window);
    // The row is the timer's context object, so the callback is dropped if the row is destroyed
    // first.
    QTimer::singleShot(m_shareDelayMs, this, [this, shared] {
        // A window closed or replaced within the second is not shared.
        if (shared && shared == m_videoWindow && shared->isVisible())
            shareWindow(shared);
        emit shareDelayPassed();
    });
}

void LearnVideoUnitView::shareWindow(QWidget *window)
{
    const auto windowId = static_cast<uint64_t>(window->winId());
    LearnUser *user = &m_session.user();
    // An id of -1 means nothing is shared yet, so the ordinary share call can be used.
    if (user->shareWindowId() == -1) {
        LearnVideoUtil::screenShare(windowId);
        return;
    }
    // The whole screen is shared already: screenShare would refuse, so the row mixes the video's
    // sound itself and moves the share to the window.
    if (!user->videoShareVoiceFileURL().isEmpty())
        LearnAudioUtil::playMixAudio(user->videoShareVoiceFileURL());
    LearnVideoUtil::directScreenShare(windowId);
}

// The filter watches without consuming: it runs before the window handles the close, while the
// controller still exists, and passes the event on so the window still closes.
bool LearnVideoUnitView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close && watched == m_videoWindow)
        windowWillClose();
    return QWidget::eventFilter(watched, event);
}

void LearnVideoUnitView::windowWillClose()
{
    LearnVideoPlayController *controller = videoController();
    if (!controller)
        return;
    controller->player()->pause();
    setState(1);
    LearnUser *user = &m_session.user();
    // Copied first because the field is cleared below, while the last check still needs the path.
    const QString voice = user->videoShareVoiceFileURL();
    if (m_screenShareOn) {
        // The students are told the screen's size, not the closed video's.
        if (const std::optional<QSizeF> screen = LearnVideoPlayController::screenSize()) {
            user->videoWidth = screen->width();
            user->videoHeight = screen->height();
        }
        // Id 0 stands for the whole screen; the size is set before this call so that the share
        // starts with the right one.
        LearnVideoUtil::directScreenShare(0);
    } else {
        LearnVideoUtil::stopScreenShare();
        // With the teacher's camera off the facade keeps the share: it must not stay on a closed window.
        if (user->shareWindowId() != -1) {
            LearnVideoUtil::directStopScreenShare();
            // Back to -1, so the next shareWindow takes the branch for nothing shared.
            user->setShareWindowId(-1);
        }
    }
    // The video's sound ends with its window, whatever else is shared.
    if (!user->videoShareVoiceFileURL().isEmpty())
        user->setVideoShareVoiceFileURL(QString());
    // The mix stops only if it is playing this video's sound: when another audio file has replaced
    // it, the paths differ and that audio goes on.
    if (!voice.isEmpty() && LearnAudioUtil::audioURL() == voice)
        LearnAudioUtil::stopMixAudio();
}
