#pragma once
// The video-and-chat column at the classroom's right edge: a tile per participant, the chat
// panel, the media join and the calls to the classroom (PVVideoChatDelegate).
//
// It builds the tiles (PVVideoTiles) and joins the media channel when its view loads (room id, key
// and a numeric teacher id present), opens with the chat panel closed, follows presence passed on
// by the board, rewards, enlarges a video (PVVideoZoom) and reports the chat connection. The media
// room and the signalling layer's own events come in through PVColumnReceivers. Once the class
// has closed ("LearningClassClosed") it observes nothing and its deferred steps do nothing.

#include "models/ScheduleLesson.h"
#include "modules/learn/im/LearnIMLoginRelevantDelegate.h"
#include "modules/learn/im/LearnMessageDelegate.h"
#include "modules/learn/participants/LearnVideoViewDelegate.h"
#include "modules/learn/vendor/LearnWeakDelegate.h"
#include "modules/learn/videochat/PVRewardGate.h"
#include "modules/learn/videochat/PVTextFieldResponderDelegate.h"
#include "modules/learn/videochat/PVVideoChatDelegate.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AlertView;
class ClassroomSession;
class LearnIMUtil;
class PVColumnReceivers;
class PVVideoZoom;
class LearnVideoView;
class VideoListView;
class QResizeEvent;
class QScrollArea;
class LearnUser;
class QAbstractAnimation;
class PVChatPanel;
class QPushButton;

class PVVideoChatController : public QWidget,
                              public LearnIMLoginRelevantDelegate,
                              public LearnMessageDelegate,
                              public LearnVideoViewDelegate
{
    Q_OBJECT
public:
    explicit PVVideoChatController(ClassroomSession &session, QWidget *parent = nullptr);
    ~PVVideoChatController() override;

    std::optional<QString> roomId;
    std::optional<QString> token;
    std::optional<ScheduleLesson> lesson;
    LearnWeakDelegate<PVVideoChatDelegate> delegate;
    LearnWeakDelegate<PVTextFieldResponderDelegate> textfieldDelegate;
    // Runs `step` `seconds` from now unless `context` is gone; the classroom gives its animation
    // clock, a plain timer otherwise.
    using DelayedStep = std::function<void(double seconds, QObject *context, std::function<void()> step)>;
    DelayedStep after;
    void afterSeconds(double seconds, QObject *context, std::function<void()> step);
    // Starts an animation that deletes itself when it stops; the classroom gives its animation
    // clock, the animation's own timer otherwise.
    std::function<void(QAbstractAnimation *)> startAnimation;
    // How far the chat panel is open, 0 (closed) to 1, while it moves and after.
    double panelOpening() const { return m_panelOpening; }

    // Builds the column once and joins the media channel (see above).
    void loadViewIfNeeded();
    bool isViewLoaded() const { return m_loaded; }

    bool isChatOpen() const;
    // Opens a closed chat panel and closes an open one.
    void openChat();
    PVChatPanel *chatPanel() const;

    // Tiles: user id -> tile. Filled once, when the view loads.
    QHash<QString, LearnVideoView *> VideoMap;
    // The tile filed under the classroom user's teacherId, or null.
    LearnVideoView *teacherViewView() const;
    VideoListView *videoList() const { return m_videoList; }
    LearnVideoView *zoomingVideoView() const;
    PVVideoZoom *zoom() const { return m_zoom; }
    PVColumnReceivers *receivers() const { return m_receivers; }

    // Presence, passed on by the board: a joining participant is sent the switches its tile has
    // off, the joined mark follows the participant, and a leaving one's tile says so.
    void checkAndSyncUserControl(const QString &userId);
    void enableUserControl(const QString &userId);
    void disableUserControl(const QString &userId);
    void videoStatusReset(const QString &userId);

    // The settings window closed: the teacher's tile gets a fresh camera view.
    void localVideoNeedReDraw();
    bool isClassClosed() const { return m_classClosed; }

    void executeAnimateToUserId(const QString &uid);
    // LearnVideoViewDelegate: a tile's reward button; the press counts once, here.
    void encourage(QWidget *view) override;
    // LearnVideoViewDelegate: a tile's zoom button.
    void videoZoomIn(QWidget *tile) override;
    // The class enlarges a participant (a highlight message).
    void onZoominingWithUid(const QString &uid);
    void videoZoomOut();

    // LearnIMLoginRelevantDelegate
    void onLoginSuccess() override;
    void onLoginFailed(const QString &errorMsg) override;
    void onChannelJoined() override;
    void onKickout() override;
    void onLogout() override;
    // LearnMessageDelegate
    void onPlainMessageReceiveWithUserId(const QString &userId, const QString &msg) override;
    void onImageMessageReceiveWithUserId(const QString &userId, const QString &url, const QString &backUrl) override;
    void onEncourageMessageWithUserId(const QString &userId, const QString &toUserId) override;

    // The media key expired: a new one from the service goes to the media kit and into `token`.
    void renewMediaKey();
    // The alert after the account signed in elsewhere, while it is open.
    AlertView *kickoutAlert() const;
    // The chat connection dropped: one notice row, and none more until it is back.
    void lostConnectionFromIMServer();
    bool connectedMsgShowFlag() const { return m_connectedMsgShowFlag; }
    // A chat message failed to send with `errorMsg`.
    void messageSendFailed(const QString &errorMsg, int64_t seq = -1);

    LearnIMUtil *signalling() const;
    LearnUser *classroomUser() const;
    PVRewardGate &rewardGate() { return m_rewardGate; }

private:
    void layoutColumn();
    void animatePanel();
    void classClosed();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ClassroomSession &m_session;
    bool m_loaded = false;
    bool m_connectedMsgShowFlag = true;
    bool m_classClosed = false;
    QPointer<QObject> m_kickoutAlert;
    PVColumnReceivers *m_receivers;
    PVVideoZoom *m_zoom;
    QScrollArea *m_videoScroll = nullptr;
    VideoListView *m_videoList = nullptr;
    PVChatPanel *m_chatPanel = nullptr;
    PVRewardGate m_rewardGate;
    double m_panelOpening = 1.0;
    QPointer<QAbstractAnimation> m_panelAnimation;
};
