#pragma once
// The video-and-chat column at the classroom's right edge: a tile per participant, a small chat
// list, the media join and the calls to the classroom (PVVideoChatDelegate).
//
// It builds the tiles (PVVideoTiles) and joins the media channel when its view loads (room id, key
// and a numeric teacher id present), passes chat arriving while its panel is closed on as
// newMessageComing and a "400" send error as sendMessage400Error, marks a participant from
// presence, starts the reward celebration for a tile and hands a tile's render view to the
// classroom for enlarging.

#include "models/ScheduleLesson.h"
#include "modules/learn/im/LearnIMLoginRelevantDelegate.h"
#include "modules/learn/im/LearnMessageDelegate.h"
#include "modules/learn/participants/LearnVideoViewDelegate.h"
#include "modules/learn/vendor/LearnWeakDelegate.h"
#include "modules/learn/videochat/PVTextFieldResponderDelegate.h"
#include "modules/learn/videochat/PVVideoChatDelegate.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class AlertView;
class LearnIMUtil;
class LearnVideoView;
class VideoListView;
class QResizeEvent;
class QScrollArea;
class LearnUser;
class QLabel;
class PVChatPanel;
class QPushButton;

class PVVideoChatController : public QWidget,
                              public LearnIMLoginRelevantDelegate,
                              public LearnMessageDelegate,
                              public LearnVideoViewDelegate
{
    Q_OBJECT
public:
    explicit PVVideoChatController(QWidget *parent = nullptr);
    ~PVVideoChatController() override;

    std::optional<QString> roomId;
    std::optional<QString> token;
    std::optional<ScheduleLesson> lesson;
    LearnWeakDelegate<PVVideoChatDelegate> delegate;
    LearnWeakDelegate<PVTextFieldResponderDelegate> textfieldDelegate;
    // The signalling layer and classroom user it works with; the process's own unless set.
    LearnIMUtil *im = nullptr;
    LearnUser *user = nullptr;

    // Builds the column once and joins the media channel (see above).
    void loadViewIfNeeded();
    bool isViewLoaded() const { return m_loaded; }

    bool isChatOpen() const;
    // Opens a closed chat panel and closes an open one.
    void openChat();
    PVChatPanel *chatPanel() const;

    // Tiles: user id -> tile; the tile's render view is its child "videoView". Filled once, when
    // the view loads.
    QHash<QString, LearnVideoView *> VideoMap;
    // The tile filed under the classroom user's teacherId, or null.
    LearnVideoView *teacherViewView() const;
    VideoListView *videoList() const { return m_videoList; }
    QWidget *zoomingVideoView() const { return m_zoomingTile; }
    // A participant arrived or left (presence, passed on by the board).
    void userJoined(const QString &userId);
    void userLeft(const QString &userId);

    void executeAnimateToUserId(const QString &uid);
    // LearnVideoViewDelegate: a tile's reward button; the press counts once, here.
    void encourage(QWidget *view) override;
    // LearnVideoViewDelegate: a tile's zoom button.
    void videoZoomIn(QWidget *tile) override;
    void onZoominingWithUid(const QString &uid);
    void onZoomoutWithUid(const QString &) {}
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
    // The connection line under the tiles ("Connecting...", "In class", ...).
    QString statusText() const;

private:
    class Receivers;
    LearnIMUtil *signalling() const;
    LearnUser *classroomUser() const;
    void layoutColumn();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_loaded = false;
    bool m_connectedMsgShowFlag = true;
    bool m_localVideoLoaded = false;
    QPointer<QObject> m_kickoutAlert;
    std::unique_ptr<Receivers> m_receivers;
    QPointer<QWidget> m_zoomingTile;
    QPointer<QWidget> m_zoomingVideo;
    QScrollArea *m_videoScroll = nullptr;
    VideoListView *m_videoList = nullptr;
    PVChatPanel *m_chatPanel = nullptr;
    QLabel *m_status = nullptr;
};
