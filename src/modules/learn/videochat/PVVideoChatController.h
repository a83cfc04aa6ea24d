#pragma once
// The video-and-chat column at the classroom's right edge: a tile per participant, a small chat
// list, the media join and the calls to the classroom (PVVideoChatDelegate).
//
// This edition carries what the classroom relies on: it joins the media channel when its view
// loads (room id, key and a numeric teacher id present), passes chat arriving while its panel is
// closed on as newMessageComing and a "400" send error as sendMessage400Error, shows a participant
// from presence, starts the reward celebration for a tile and hands a tile's render view to the
// classroom for enlarging.

#include "models/ScheduleLesson.h"
#include "modules/learn/im/LearnIMLoginRelevantDelegate.h"
#include "modules/learn/im/LearnMessageDelegate.h"
#include "modules/learn/vendor/LearnWeakDelegate.h"
#include "modules/learn/videochat/PVTextFieldResponderDelegate.h"
#include "modules/learn/videochat/PVVideoChatDelegate.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class LearnIMUtil;
class LearnUser;
class QLabel;
class QListWidget;
class QPushButton;
class QVBoxLayout;

class PVVideoChatController : public QWidget, public LearnIMLoginRelevantDelegate, public LearnMessageDelegate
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

    bool isChatOpen() const { return m_chatOpen; }
    void openChat();

    // Tiles: user id -> tile; the tile's render view is its child "videoView".
    QHash<QString, QWidget *> VideoMap;
    QWidget *teacherViewView() const;
    QWidget *zoomingVideoView() const { return m_zoomingTile; }
    // A participant arrived or left (presence, passed on by the board).
    void userJoined(const QString &userId);
    void userLeft(const QString &userId);

    void executeAnimateToUserId(const QString &uid);
    void videoZoomIn(QWidget *tile);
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

    // A chat message failed to send with `errorMsg`.
    void messageSendFailed(const QString &errorMsg);
    // The connection line under the tiles ("Connecting...", "In class", ...).
    QString statusText() const;

private:
    class Receivers;
    LearnIMUtil *signalling() const;
    LearnUser *classroomUser() const;
    QWidget *addTile(const QString &userId, const QString &name);
    void setTileState(QWidget *tile, const QString &state);
    void addChatRow(const QString &userId, const QString &text);
    QString nameOf(const QString &userId) const;

    bool m_loaded = false;
    bool m_chatOpen = true;
    std::unique_ptr<Receivers> m_receivers;
    QPointer<QWidget> m_zoomingTile;
    QPointer<QWidget> m_zoomingVideo;
    QVBoxLayout *m_tiles = nullptr;
    QLabel *m_status = nullptr;
    QListWidget *m_chat = nullptr;
    QPushButton *m_chatButton = nullptr;
};
