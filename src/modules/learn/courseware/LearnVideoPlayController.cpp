/*
 * Plays one courseware video locally without sound, with its own control strip, while the mixing
 * and the screen share carry it to the class. The first show registers the player with the
 * session, loads the file and starts playing; the first known picture size then fits the hosting
 * window to the screen. From then on state changes drive the mixing and the share, but only while
 * the widget is visible. Position, duration and state signals all lead to one refresh of the
 * controls. The code expects to sit inside another window: when it is its own top level, the steps
 * that resize, share or close a window are skipped.
 */
#include "modules/learn/courseware/LearnVideoPlayController.h"

#include "general/utils/Localized.h"
#include "general/views/LearnDragWindow.h"
#include "general/views/ViewStyle.h"
#include "modules/learn/courseware/LearnAudioUnitView.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/session/ClassroomSession.h"
#include "modules/learn/util/LearnAudioUtil.h"
#include "modules/learn/util/LearnMediaPlayers.h"
#include "modules/learn/util/LearnVideoUtil.h"
#include "platform/media/SilentVideoPlayer.h"
#include "platform/rtc/AgoraRtcFrameView.h"
#include "platform/rtc/AgoraRtcVideoCanvas.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSlider>
#include <QToolButton>

namespace {

// Stands in for the real screen size while set; screenSize() looks here first.
std::optional<QSizeF> g_screenForTesting;

QToolButton *controlButton(const QString &image, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(QIcon(ViewStyle::namedImage(image, {20, 20})));
    button->setIconSize({20, 20});
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return button;
}

} // namespace

LearnVideoPlayController::LearnVideoPlayController(ClassroomSession &session, const QString &url, QWidget *parent)
    : QWidget(parent)
    , m_session(&session)
    , m_player(new SilentVideoPlayer(this))
    , m_playerView(new QWidget(this))
    , m_frameView(new AgoraRtcFrameView(m_playerView, AgoraRtcRenderModeFit))
    , m_controls(new QWidget(this))
    , m_playButton(controlButton(QStringLiteral("video_player_play"), m_controls))
    , m_playIcon(ViewStyle::namedImage(QStringLiteral("video_player_play"), {20, 20}))
    , m_pauseIcon(ViewStyle::namedImage(QStringLiteral("video_player_pause"), {20, 20}))
    , m_positionBar(new QSlider(Qt::Horizontal, m_controls))
    , m_timeLabel(new QLabel(m_controls))
    , m_fullScreenButton(controlButton(QStringLiteral("video_player_fullscreen"), m_controls))
    , m_coverView(new LearnBlockTouchView(this))
    , m_errorLabel(new QLabel(this))
{
    // Only stored here: the file is opened on the first show, so building the widget has no effect
    // on the session's players.
    m_url = url;
    resize(kRootSize);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    setPalette(black);

    m_controls->setAutoFillBackground(true);
    QPalette bar = m_controls->palette();
    bar.setColor(QPalette::Window, QColor(0x26, 0x26, 0x26));
    bar.setColor(QPalette::WindowText, QColor(0xdd, 0xdd, 0xdd));
    m_controls->setPalette(bar);
    m_positionBar->setFocusPolicy(Qt::NoFocus);
    m_positionBar->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal { height: 4px; background: #555555; border-radius: 2px; }"
        "QSlider::sub-page:horizontal { background: #f06450; border-radius: 2px; }"
        "QSlider::handle:horizontal { width: 10px; margin: -3px 0; background: #ffffff; border-radius: 5px; }"));
    QFont font = m_timeLabel->font();
    font.setPixelSize(12);
    m_timeLabel->setFont(font);
    m_timeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setTextFormat(Qt::PlainText);
    QFont errorFont = m_errorLabel->font();
    errorFont.setPixelSize(16);
    m_errorLabel->setFont(errorFont);
    m_errorLabel->hide();
    // Above the position bar, so that nothing seeks.
    m_coverView->raise();

    // The icon is not touched here; it follows the player's reported state through
    // updateControls(), so it stays right when playback stops by itself.
    connect(m_playButton, &QToolButton::clicked, this, [this] {
        if (m_player->state() == SilentVideoPlayer::State::Playing)
            m_player->pause();
        else
            m_player->play();
    });
    connect(m_fullScreenButton, &QToolButton::clicked, this, &LearnVideoPlayController::toggleFullScreen);
    connect(m_player, &SilentVideoPlayer::positionChanged, this, &LearnVideoPlayController::updateControls);
    connect(m_player, &SilentVideoPlayer::durationChanged, this, &LearnVideoPlayController::updateControls);
    connect(m_player, &SilentVideoPlayer::stateChanged, this, &LearnVideoPlayController::updateControls);
    connect(m_player, &SilentVideoPlayer::failed, this, &LearnVideoPlayController::showError);
    connect(m_player, &SilentVideoPlayer::loaded, this, &LearnVideoPlayController::sayWhenSoundOnly);
    // Pictures go straight to the frame view, which scales them to fit and so keeps their
    // proportions.
    connect(m_player, &SilentVideoPlayer::frameReady, m_frameView, &AgoraRtcFrameView::setFrame);
    updateControls();
}

LearnVideoPlayController::~LearnVideoPlayController()
{
    // The player goes with the children, after this object has stopped being one; its pipeline
    // stops on the players' own thread.
    disconnect(m_player, nullptr, this, nullptr);
    disconnect(m_player, nullptr, m_frameView, nullptr);
}

void LearnVideoPlayController::loadViewIfNeeded()
{
    // Hiding and showing the window again neither registers the player a second time nor reloads
    // the file.
    if (m_loaded)
        return;
    m_loaded = true;
    // Registered before taking the delegate, so the registry tells the previous window, not this one.
    if (m_session) {
        LearnAVManager &registry = m_session->players();
        registry.addVideoPlayer(std::make_shared<LearnMediaVideoPlayer>(m_player));
        registry.videoDelegate = this;
    }
    // Silent: the members and the teacher hear the video's sound file through the mixing.
    m_player->setSource(m_url);
}

void LearnVideoPlayController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    loadViewIfNeeded();
    // Only the first show starts playback; a later one leaves the player in the state it was in.
    if (!m_initial) {
        m_player->play();
        // Must be set before sizeFromMedia() is called below, which does nothing until then.
        m_initial = true;
        connect(m_player, &SilentVideoPlayer::loaded, this, &LearnVideoPlayController::sizeFromMedia);
        connect(m_player, &SilentVideoPlayer::frameReady, this, &LearnVideoPlayController::sizeFromMedia);
        // The size may already be known by now, in which case no later signal is needed.
        sizeFromMedia();
    }
    // Observed only while shown: playing starts before, so the first start is the row's to share.
    if (!m_observation)
        m_observation =
            connect(m_player, &SilentVideoPlayer::stateChanged, this, &LearnVideoPlayController::playbackStateChanged);
}

void LearnVideoPlayController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // While hidden, a state change must alter neither the mixing nor the share. Clearing the
    // handle lets the next showEvent() connect again, and exactly once.
    disconnect(m_observation);
    m_observation = {};
}

void LearnVideoPlayController::resizeEvent(QResizeEvent *)
{
    const int w = width();
    const int h = height();
    const QRect picture(0, 0, w, h - kControlHeight);
    m_playerView->setGeometry(picture);
    m_errorLabel->setGeometry(picture);
    m_controls->setGeometry(0, h - kControlHeight, w, kControlHeight);
    m_playButton->setGeometry(13, 3, 24, 24);
    m_fullScreenButton->setGeometry(w - 37, 3, 24, 24);
    const int timeWidth = 110;
    m_timeLabel->setGeometry(w - kCoverRight - timeWidth - 8, 0, timeWidth, kControlHeight);
    // The 24 is three gaps of 8: before the bar, between the bar and the time, and after the time.
    // A very narrow window gives width 0 instead of a negative one.
    m_positionBar->setGeometry(kCoverLeft + 8, 5, qMax(0, w - kCoverLeft - kCoverRight - timeWidth - 24), 20);
    // Covers the whole strip between the two buttons, bar and time included, so clicks there never
    // reach the slider.
    m_coverView->setGeometry(kCoverLeft, h - kControlHeight, qMax(0, w - kCoverLeft - kCoverRight), kControlHeight);
}

void LearnVideoPlayController::updateControls()
{
    const bool playing = m_player->state() == SilentVideoPlayer::State::Playing;
    // Position signals arrive far more often than the state changes, so the icon is set only when
    // it really differs.
    if (m_showsPause != playing) {
        m_showsPause = playing;
        m_playButton->setIcon(playing ? m_pauseIcon : m_playIcon);
    }
    // A negative length counts as 0, which also keeps the bounds for the position valid: the lower
    // one may not exceed the upper.
    const qint64 duration = qMax<qint64>(0, m_player->duration());
    const qint64 position = qBound<qint64>(0, m_player->position(), duration);
    m_positionBar->setRange(0, int(duration));
    m_positionBar->setValue(int(position));
    // The end reads as the length does (rounded), never a second short of it.
    const int end = LearnAudioUnitView::roundedSeconds(duration);
    // Running time is cut down to whole seconds while the length is rounded. For 5600 ms the end
    // reads 6: at 5599 ms the position still shows 5, and at 5600 ms it jumps to 6 to match.
    const int at = duration > 0 && position >= duration ? end : int(qMin<qint64>(position / 1000, end));
    m_timeLabel->setText(LearnAudioUnitView::formatTimeWithTime(at) + QStringLiteral(" / ")
                         + LearnAudioUnitView::formatTimeWithTime(end));
}

void LearnVideoPlayController::toggleFullScreen()
{
    QWidget *top = window();
    // Full screen belongs to the hosting window; without one there is nothing to switch.
    if (top == this)
        return;
    const bool full = !top->isFullScreen();
    if (full)
        top->showFullScreen();
    else
        top->showNormal();
    // The icon shows what the next click does, not the current mode.
    m_fullScreenButton->setIcon(QIcon(ViewStyle::namedImage(
        full ? QStringLiteral("video_player_exit_fullscreen") : QStringLiteral("video_player_fullscreen"), {20, 20})));
}

void LearnVideoPlayController::showError()
{
    // The picture's place says why nothing plays.
    m_playerView->hide();
    m_errorLabel->setText(Localized(QStringLiteral("Courseware.Video.CannotPlay")));
    m_errorLabel->show();
    m_errorLabel->raise();
    // Raising the label put it above the cover, so the cover is raised again to remain the topmost
    // child.
    m_coverView->raise();
}

void LearnVideoPlayController::sayWhenSoundOnly()
{
    // A file without pictures still plays its sound: the black area says why it stays black.
    if (m_player->hasPictures())
        return;
    // Unlike in showError(), the picture area stays visible, since playback goes on; the text
    // simply lies over it.
    m_errorLabel->setText(Localized(QStringLiteral("Courseware.Video.SoundOnly")));
    m_errorLabel->show();
    m_errorLabel->raise();
    m_coverView->raise();
}

// Connected to both the loaded signal and every picture, so it is called repeatedly until a size
// is found. Once m_sized is set it returns at once, and a window the user has resized since is
// left alone.
void LearnVideoPlayController::sizeFromMedia()
{
    // The pictures' size, known with the first picture (at the latest when the file has loaded).
    if (m_sized || !m_initial || m_player->videoSize().isEmpty())
        return;
    setWindowToNaturalSize({QSizeF(m_player->videoSize())});
}

std::optional<QSizeF> LearnVideoPlayController::fittedVideoSize(const QList<QSizeF> &trackSizes,
                                                                const std::optional<QSizeF> &screen)
{
    double width = 0;
    double height = 0;
    // Width and height are maximised separately: tracks of 640x480 and 1280x360 count as 1280x480,
    // a size neither of them has.
    for (const QSizeF &size : trackSizes) {
        width = qMax(width, size.width());
        height = qMax(height, size.height());
    }
    // Without a usable size the caller changes nothing, so a later picture can try again.
    if (!(width > 0) || !(height > 0))
        return std::nullopt;
    const QSizeF area = screen && screen->width() > 0 && screen->height() > 0 ? *screen : QSizeF(1, 1);
    // The side that would hit the screen first is set to its share, and the other follows from the
    // proportions. On a 1920x1080 screen, 1280x480 (2.67) is wider than the screen (1.78), so the
    // width becomes kScreenShare * 1920 and the height 480 / 1280 of that. A 600x800 video takes
    // the branch below and is bound by the height.
    if (width / height > area.width() / area.height()) {
        const double fitted = kScreenShare * area.width();
        return QSizeF(fitted, fitted * height / width);
    }
    const double fitted = kScreenShare * area.height();
    return QSizeF(fitted * width / height, fitted);
}

void LearnVideoPlayController::setWindowToNaturalSize(const QList<QSizeF> &trackSizes)
{
    const std::optional<QSizeF> size = fittedVideoSize(trackSizes, screenSize());
    if (!size)
        return;
    // Set only after a size was worked out. The per-picture connection has then done its job; the
    // loaded signal stays connected but is stopped by this flag.
    m_sized = true;
    disconnect(m_player, &SilentVideoPlayer::frameReady, this, &LearnVideoPlayController::sizeFromMedia);
    // The picture gets the fitted size and the controls their strip below it. The students are
    // told the size of what the share grabs: the window's whole content, strip included.
    const QSize content(qRound(size->width()), qRound(size->height()) + kControlHeight);
    // Stored before any sharing below, and even when there is no separate window to resize.
    LearnUser *user = classroomUser();
    if (user) {
        user->videoWidth = content.width();
        user->videoHeight = content.height();
    }
    QWidget *top = window();
    if (top == this)
        return;
    // Sized in place; moved only as far as it takes to keep the window and its controls on the
    // screen.
    top->resize(content);
    if (const QScreen *screen = top->screen()) {
        // The fitted size came from the whole primary screen, whereas the position is checked
        // against the usable area of the screen the window is on, without task bars or docks.
        const QRect area = screen->availableGeometry();
        QRect frame = top->frameGeometry();
        // QRect::right() is the last column inside, hence the + 1: with an area from 0 to 1919 and
        // a frame 1000 wide at 1200, the left edge moves to 920 and the right one lands on 1919.
        // If the frame is larger than the area, the outer qMax wins and the left edge stays
        // visible; the next line does the same for the top.
        frame.moveLeft(qMax(area.left(), qMin(frame.left(), area.right() - frame.width() + 1)));
        frame.moveTop(qMax(area.top(), qMin(frame.top(), area.bottom() - frame.height() + 1)));
        if (frame.topLeft() != top->frameGeometry().topLeft())
            top->move(frame.topLeft());
    }
    // Shared before the size was known (a slow start): the students learn the fitted size now.
    if (user && user->shareWindowId() == static_cast<int64_t>(top->winId()))
        LearnVideoUtil::directScreenShare(static_cast<uint64_t>(top->winId()));
}

void LearnVideoPlayController::playbackStateChanged(SilentVideoPlayer::State state)
{
    // Every state other than Playing, whether a pause or the end of the file, pauses the mixing
    // and ends the share, so the class does not go on hearing or seeing a video that stands still
    // here.
    if (state == SilentVideoPlayer::State::Playing) {
        LearnAudioUtil::resumeMixAudio();
        // The share is given the hosting window's id, so the control strip is part of what the
        // students see.
        if (QWidget *top = window(); top != this)
            LearnVideoUtil::directScreenShare(static_cast<uint64_t>(top->winId()));
        return;
    }
    LearnAudioUtil::pauseMixAudio();
    LearnVideoUtil::directStopScreenShare();
}

// Reached through the registry's videoDelegate when another video takes over. Which player it was
// does not matter here: the window showing this one closes, and the hide that follows ends the
// observation of its state.
void LearnVideoPlayController::videoPlay(LearnCoursewareVideoPlayer *)
{
    if (QWidget *top = window(); top != this)
        top->close();
}

std::optional<QSizeF> LearnVideoPlayController::screenSize()
{
    if (g_screenForTesting)
        return g_screenForTesting;
    // The full geometry of the primary screen, whichever screen the window is on; without any
    // screen the result is empty and fittedVideoSize() uses its own fallback.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return QSizeF(screen->geometry().size());
    return std::nullopt;
}

void LearnVideoPlayController::setScreenSizeForTesting(const std::optional<QSizeF> &size)
{
    // An empty value returns to the real screen. The setting is shared by all controllers, so a
    // test has to reset it when done.
    g_screenForTesting = size;
}

LearnUser *LearnVideoPlayController::classroomUser() const
{
    // Null when there is no session, so callers check it before storing sizes or comparing window
    // ids.
    return m_session ? &m_session->user() : nullptr;
}
