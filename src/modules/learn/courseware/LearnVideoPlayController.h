#pragma once
// The content of the courseware video window: a silent player (the call hears the video's sound
// file, which the row has mixed in; the video's own sound track is decoded and dropped) whose
// pictures are drawn as the members' are, with play, position and full-screen controls. It registers its
// player with the courseware registry, so a newer video window closes this one; on its first
// showing it plays and fits the window to the video on the screen; while shown it pauses the mix
// and the share when playback stops, and resumes both when it plays again.
//
// The position bar lies under an undrawn strip that swallows presses: the students see playback
// only through the shared window, so the teacher cannot seek.

#include "modules/learn/util/LearnAVManager.h"
#include "platform/media/SilentVideoPlayer.h"

#include <QIcon>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <optional>

class AgoraRtcFrameView;
class ClassroomSession;
class LearnBlockTouchView;
class LearnUser;
class QLabel;
class QSlider;
class QToolButton;

class LearnVideoPlayController : public QWidget, public LearnAVManagerVideoPlayerDelegate
{
    Q_OBJECT
public:
    // The root view's first size, which becomes the window's until the video is fitted.
    static constexpr QSize kRootSize{1000, 500};
    static constexpr int kControlHeight = 30;
    // The strip over the controls: in from the left and the right edges.
    static constexpr int kCoverLeft = 50;
    static constexpr int kCoverRight = 100;
    static constexpr double kScreenShare = 0.8;

    // A player window of the given class; it may outlive the class, which then reads as gone.
    LearnVideoPlayController(ClassroomSession &session, const QString &url, QWidget *parent = nullptr);
    ~LearnVideoPlayController() override;

    // The local file; read once, when the view loads.
    QString url() const { return m_url; }
    void setUrl(const QString &url) { m_url = url; }
    bool initial() const { return m_initial; }
    void setInitial(bool initial) { m_initial = initial; }

    SilentVideoPlayer *player() const { return m_player; }
    // The picture's place, and the frames drawn in it (fitted, the aspect kept).
    QWidget *playerView() const { return m_playerView; }
    AgoraRtcFrameView *frameView() const { return m_frameView; }
    LearnBlockTouchView *coverView() const { return m_coverView; }
    QToolButton *playButton() const { return m_playButton; }
    QSlider *positionBar() const { return m_positionBar; }
    QLabel *timeLabel() const { return m_timeLabel; }
    QToolButton *fullScreenButton() const { return m_fullScreenButton; }
    // Shown over the picture when the file cannot be played.
    QLabel *errorLabel() const { return m_errorLabel; }

    // Registers the player (a previous video window closes now), takes the registry's video
    // delegate and opens the file. Runs once; the first showing runs it when nobody has.
    void loadViewIfNeeded();

    // The video's size fitted to 0.8 of the screen's width or height, keeping its ratio: the
    // largest width and the largest height of the tracks (each on its own). None without a
    // positive width and height; no screen counts as 1 by 1.
    static std::optional<QSizeF> fittedVideoSize(const QList<QSizeF> &trackSizes, const std::optional<QSizeF> &screen);
    // Fits the picture to these track sizes (the window grows by the controls below it) and
    // tells the classroom user the shared size.
    void setWindowToNaturalSize(const QList<QSizeF> &trackSizes);

    // The screen the video is fitted to: the primary screen's full frame, unless a test set one.
    static std::optional<QSizeF> screenSize();
    static void setScreenSizeForTesting(const std::optional<QSizeF> &size);
    // The open class's user record the share facade works on; null while no class is open.
    LearnUser *classroomUser() const;

    // LearnAVManagerVideoPlayerDelegate: a newer video window takes over; this one closes.
    void videoPlay(LearnCoursewareVideoPlayer *player) override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<ClassroomSession> m_session;
    void sizeFromMedia();
    void playbackStateChanged(SilentVideoPlayer::State state);
    void updateControls();
    void toggleFullScreen();
    void showError();
    void sayWhenSoundOnly();

    QString m_url;
    SilentVideoPlayer *m_player;
    QWidget *m_playerView;
    AgoraRtcFrameView *m_frameView;
    QWidget *m_controls;
    QToolButton *m_playButton;
    // Made once: the position ticks ten times a second.
    const QIcon m_playIcon;
    const QIcon m_pauseIcon;
    std::optional<bool> m_showsPause;
    QSlider *m_positionBar;
    QLabel *m_timeLabel;
    QToolButton *m_fullScreenButton;
    LearnBlockTouchView *m_coverView;
    QLabel *m_errorLabel;
    bool m_initial = false;
    bool m_loaded = false;
    bool m_sized = false;
    QMetaObject::Connection m_observation;
};
