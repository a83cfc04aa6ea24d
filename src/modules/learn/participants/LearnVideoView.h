#pragma once
// The video tile of one participant: the render view under a black cover that carries a tip or a
// status notice, the nickname top-right, the reward counter top-left, and, while the pointer is
// over a joined participant's tile, a row of 34-point controls along the bottom (audio switch,
// drawing switch, reward, zoom). The owner tells the tile what to show; the controls log, tell
// the delegates and send the permission and reward messages for the tile's user.

#include "general/utils/WeakDelegate.h"
#include "general/views/LearnDragWindow.h"
#include "modules/learn/participants/LearnVideoViewDelegate.h"

#include <QLabel>
#include <QList>
#include <QPointer>

class LearnIMUtil;
class LearnImageButton;
class LearnThumbCountView;
class NSImageView;

class LearnVideoView : public LearnDraggaleView
{
    Q_OBJECT
public:
    static constexpr int kControlSize = 34;
    static constexpr int kMargin = 10;

    explicit LearnVideoView(QWidget *parent = nullptr);
    explicit LearnVideoView(const QRect &frame, QWidget *parent = nullptr);

    // ---- controls and labels ----
    NSImageView *audioSwitch() const { return m_audioSwitch; }
    NSImageView *drawlineSwitch() const { return m_drawlineSwitch; }
    LearnImageButton *encourageBtn() const { return m_encourageBtn; }
    LearnImageButton *zoomBtn() const { return m_zoomBtn; }
    QLabel *nicknameLabel() const { return m_nicknameLabel; }
    QWidget *coverView() const { return m_coverView; }
    QLabel *tipLabel() const { return m_tipLabel; }
    QLabel *statusLabel() const { return m_statusLabel; }
    LearnThumbCountView *thumbView() const { return m_thumbView; }
    // The current render view, if any.
    QWidget *videoView() const { return m_videoView; }

    // ---- state ----
    bool isDrawLineOpen() const { return m_isDrawLineOpen; }
    void setIsDrawLineOpen(bool open) { m_isDrawLineOpen = open; }
    bool isAudioOpen() const { return m_isAudioOpen; }
    void setIsAudioOpen(bool open) { m_isAudioOpen = open; }
    QString userId() const { return m_userId; }
    // The teacher's own id takes the reward counter away for good.
    void setUserId(const QString &userId);
    bool userJoined() const { return m_userJoined; }
    void setUserJoined(bool joined);
    bool isMouseEntered() const { return m_isMouseEntered; }
    void setIsMouseEntered(bool entered) { m_isMouseEntered = entered; }
    bool screenShare() const { return m_screenShare; }
    void setScreenShare(bool share);

    // ---- delegates ----
    // The last assigned delegate; every assignment (none included) also appends to `delegates`.
    LearnVideoViewDelegate *videoViewDelegate() const { return m_videoViewDelegate.get(); }
    void setVideoViewDelegate(LearnVideoViewDelegate *delegate);
    // Held weakly: a receiver that is gone reads as an empty entry and is skipped.
    const QList<WeakDelegate<LearnVideoViewDelegate>> &delegates() const { return m_delegates; }

    // The signalling layer of the class the controls send through; without one they send nothing.
    // Set before the user id: the lesson teacher's tile shows no reward count.
    LearnIMUtil *imUtil() const;
    void setIMUtil(LearnIMUtil *util);

    // ---- what to show ----
    void setNicknameWithName(const QString &name);
    void setTipWithTip(const QString &tip);
    void setStatusWithTip(const QString &tip);
    void cameralControl();
    void cameraLoadFaild();
    void setSelfVideo();
    bool isSelfVideo() const { return m_selfVideo; }
    void setVideoHidden(bool hidden);
    void setVideoShare(bool share);
    void disableVideoLayout();
    void enableVideoLayout();
    void addVideoViewWithView(QWidget *view);

    // ---- control actions ----
    void encourageEvent();
    void zoomInEvent();
    void audioSwitchClick();
    void drawlineSwitchClick();

    // The pointer crossing the tile (only while the application is active).
    void mouseEntered();
    void mouseExited();

    // Whether `control` is still one of the tile's own subviews (the own tile drops three).
    bool holds(const QWidget *control) const;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    template <typename Message> void deliver(Message message);
    void layoutContent();
    void layoutLabels();
    void setAllControlsVisible(bool visible);

    NSImageView *m_audioSwitch = nullptr;
    NSImageView *m_drawlineSwitch = nullptr;
    LearnImageButton *m_encourageBtn = nullptr;
    LearnImageButton *m_zoomBtn = nullptr;
    QLabel *m_nicknameLabel = nullptr;
    QWidget *m_coverView = nullptr;
    QLabel *m_tipLabel = nullptr;
    QLabel *m_statusLabel = nullptr;
    LearnThumbCountView *m_thumbView = nullptr;
    // Holds what the tile has taken out of itself: never shown, so shows and hides reach its
    // children without a visible effect.
    QWidget *m_removed = nullptr;
    QPointer<QWidget> m_videoView;

    bool m_isDrawLineOpen = true;
    bool m_isAudioOpen = true;
    QString m_userId;
    bool m_userJoined = false;
    bool m_isMouseEntered = false;
    bool m_screenShare = false;
    bool m_selfVideo = false;

    WeakDelegate<LearnVideoViewDelegate> m_videoViewDelegate;
    QList<WeakDelegate<LearnVideoViewDelegate>> m_delegates;
    QPointer<LearnIMUtil> m_imUtil;
};
