#include "modules/learn/videochat/PVVideoChatController.h"

#include "general/http/LearnAPIRequestUtil.h"
#include "general/utils/Dictionary.h"
#include "general/utils/logger/Log.h"
#include "general/views/AlertView.h"
#include "general/views/VideoListView.h"
#include "modules/learn/im/LearnIMDelegate.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/participants/LearnThumbCountView.h"
#include "modules/learn/participants/LearnVideoView.h"
#include "modules/learn/util/LearnVideoUtil.h"
#include "modules/learn/vendor/LearnRoomRelevant.h"
#include "modules/learn/vendor/LearnVendorKit.h"
#include "modules/learn/videochat/PVChatPanel.h"
#include "modules/learn/videochat/PVVideoTiles.h"
#include "modules/login/manager/UserProfile.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int kColumnWidth = 280;
constexpr int kColumnHeight = 650;
constexpr int kVideoListInset = 8;
constexpr int kVideoListBottom = 47;
constexpr int kChatPanelTop = 211;
constexpr int kChatButtonHeight = 40;
constexpr int kStatusHeight = 20;

} // namespace

// The column's receivers of the media room and of the signalling layer's own events.
class PVVideoChatController::Receivers : public QObject, public LearnRoomRelevant, public LearnIMDelegate
{
public:
    explicit Receivers(PVVideoChatController *owner) : m_owner(owner) {}

    void tokenExpired() override { m_owner->renewMediaKey(); }
    void enterRoomSuccess() override
    {
        logInfo(QStringLiteral("----success"));
        if (m_owner->lesson && m_owner->lesson->media_key)
            LearnVideoUtil::instance()->startRecording(*m_owner->lesson->media_key);
    }
    void enterRoomFailedWithMsg(const QString &) override { logError(QStringLiteral("----enterFailed")); }
    void localVideoReady() override
    {
        if (m_owner->m_localVideoLoaded)
            return;
        m_owner->m_localVideoLoaded = true;
        if (LearnVideoView *me = m_owner->VideoMap.value(m_owner->classroomUser()->learnIMUserId))
            me->enableVideoLayout();
    }
    void remoteVideoReadyWithView(QWidget *view, const QString &userId) override
    {
        LearnVideoView *tile = m_owner->VideoMap.value(userId);
        if (!tile) {
            logInfo(QStringLiteral("视频窗口不存在"));
            return;
        }
        // The tile lets go of its previous view; the media layer owns it.
        view->setObjectName(QStringLiteral("videoView"));
        tile->addVideoViewWithView(view);
        tile->setVideoHidden(false);
        logInfo(QStringLiteral("更新视频窗口"));
    }
    void remoteVideoLeaveWithUserId(const QString &userId) override
    {
        if (LearnVideoView *tile = m_owner->VideoMap.value(userId))
            tile->setVideoHidden(true);
    }

    void onZoominingWithUid(const QString &uid) override { m_owner->onZoominingWithUid(uid); }
    void onZoomoutWithUid(const QString &uid) override { m_owner->onZoomoutWithUid(uid); }
    void onMessageSendErrorWithErrorMsg(const QString &errorMsg, int64_t seq) override
    {
        m_owner->messageSendFailed(errorMsg, seq);
    }
    void onMessageSendSuccessWithSeq(int64_t seq) override
    {
        if (m_owner->m_chatPanel)
            m_owner->m_chatPanel->messageSent(seq);
    }

private:
    PVVideoChatController *m_owner;
};

PVVideoChatController::PVVideoChatController(QWidget *parent)
    : QWidget(parent)
    , m_receivers(std::make_unique<Receivers>(this))
{
    setGeometry(744, 0, kColumnWidth, kColumnHeight);
    setObjectName(QStringLiteral("videoChatColumn"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#videoChatColumn { background: #f7f7f7; border-left: 1px solid #e3e3e3; }"));
}

PVVideoChatController::~PVVideoChatController()
{
    if (LearnIMUtil *layer = im ? im : (m_loaded ? LearnIMUtil::instance() : nullptr);
        layer && layer->imDelegate.get() == m_receivers.get())
        layer->imDelegate = nullptr;
}

LearnIMUtil *PVVideoChatController::signalling() const
{
    return im ? im : LearnIMUtil::instance();
}

LearnUser *PVVideoChatController::classroomUser() const
{
    return user ? user : LearnUser::instance();
}

void PVVideoChatController::loadViewIfNeeded()
{
    if (m_loaded)
        return;
    m_loaded = true;

    m_videoScroll = new QScrollArea(this);
    m_videoScroll->setObjectName(QStringLiteral("videoScroll"));
    m_videoScroll->setFrameShape(QFrame::NoFrame);
    m_videoScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_videoScroll->verticalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar { width: 0px; }"));
    m_videoScroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_videoList = new VideoListView;
    m_videoList->setObjectName(QStringLiteral("videoList"));
    m_videoList->setGeometry(0, 0, kColumnWidth, 0);
    m_videoScroll->setWidget(m_videoList);
    m_videoScroll->setWidgetResizable(false);

    const QString teacherId = UserProfile::shared().id().value_or(QString());
    VideoMap = PVVideoTiles::build(m_videoList, teacherId, lesson, this, LearnVideoUtil::enableLocalVideo());
    m_videoList->resize(kColumnWidth - 2 * kVideoListInset, m_videoList->height());
    for (LearnVideoView *tile : m_videoList->findChildren<LearnVideoView *>(Qt::FindDirectChildrenOnly))
        tile->setIMUtil(signalling());
    LearnVideoUtil::openLocalVideo();

    QPointer<PVVideoChatController> self(this);
    PVChatPanel::Hooks hooks;
    hooks.sendText = [self](const QString &text) { return self ? self->signalling()->sendPlainMessage(text) : -1; };
    hooks.sendPicture = [self](const QString &url) {
        return self ? self->signalling()->sendImageMessage(url, QString()) : -1;
    };
    hooks.newMessageWhileClosed = [self] {
        if (self && self->delegate)
            self->delegate->newMessageComing();
    };
    hooks.reconnect = [self] {
        if (self && self->delegate)
            self->delegate->sendMessage400Error();
    };
    hooks.inputFocus = [self](bool focused) {
        if (!self || !self->textfieldDelegate)
            return;
        if (focused)
            self->textfieldDelegate->textFieldOnFocus();
        else
            self->textfieldDelegate->textFieldLoseFocus();
    };
    hooks.toggled = [self] {
        if (self)
            self->layoutColumn();
    };
    m_chatPanel = new PVChatPanel(std::move(hooks), this);
    m_chatPanel->lesson = lesson;
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("chatStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setStyleSheet(QStringLiteral("color: #8a8f99; font-size: 12px;"));
    m_status->setText(QStringLiteral("Connecting..."));
    layoutColumn();

    signalling()->imDelegate = m_receivers.get();
    classroomUser()->setTeacherVideoOpened(true);
    if (const std::optional<uint64_t> uid = PVVideoTiles::mediaJoinUid(roomId, teacherId, token))
        LearnVideoUtil::enterRoom(*roomId, *uid, *token, m_receivers.get());
}

void PVVideoChatController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutColumn();
}

void PVVideoChatController::layoutColumn()
{
    if (!m_loaded)
        return;
    m_videoScroll->setGeometry(kVideoListInset, kVideoListInset, width() - 2 * kVideoListInset,
                               std::max(0, height() - kVideoListInset - kVideoListBottom));
    // Closed, the panel is only its button at the column's foot.
    const int top = m_chatPanel->isChatOpen() ? kChatPanelTop : height() - kChatButtonHeight;
    m_chatPanel->setGeometry(0, top, width(), std::max(kChatButtonHeight, height() - top));
    m_chatPanel->raise();
    // The open panel lists the connection notices itself; the line shows above the closed one.
    m_status->setGeometry(0, top - kStatusHeight, width(), kStatusHeight);
    m_status->setVisible(!m_chatPanel->isChatOpen());
    m_status->raise();
}

LearnVideoView *PVVideoChatController::teacherViewView() const
{
    return VideoMap.value(classroomUser()->teacherId);
}

void PVVideoChatController::userJoined(const QString &userId)
{
    if (LearnVideoView *tile = VideoMap.value(userId)) {
        tile->setUserJoined(true);
        tile->setStatusWithTip(QString());
    }
}

void PVVideoChatController::userLeft(const QString &userId)
{
    LearnVideoView *tile = VideoMap.value(userId);
    if (!tile || tile->isSelfVideo())
        return;
    tile->setUserJoined(false);
    tile->setStatusWithTip(QStringLiteral("Student absent"));
    tile->setVideoHidden(true);
}

bool PVVideoChatController::isChatOpen() const
{
    return m_chatPanel ? m_chatPanel->isChatOpen() : true;
}

void PVVideoChatController::openChat()
{
    if (m_chatPanel)
        m_chatPanel->openChat();
}

PVChatPanel *PVVideoChatController::chatPanel() const
{
    return m_chatPanel;
}

QString PVVideoChatController::statusText() const
{
    return m_status ? m_status->text() : QString();
}

// ---- rewards and enlarged video ---------------------------------------------------------------

void PVVideoChatController::executeAnimateToUserId(const QString &uid)
{
    LearnVideoView *tile = VideoMap.value(uid);
    if (!tile || !tile->parentWidget())
        return;
    tile->thumbView()->addCount();
    if (delegate)
        delegate->showEncourageAnimationTo(tile->geometry(), tile->parentWidget());
}

void PVVideoChatController::videoZoomIn(QWidget *tile)
{
    auto *videoTile = qobject_cast<LearnVideoView *>(tile);
    if (!videoTile || !PVVideoTiles::renderViewOf(videoTile))
        return;
    const QString userId = videoTile->userId();
    onZoominingWithUid(userId);
    signalling()->sendHighlightUserMessage(userId);
}

void PVVideoChatController::onZoominingWithUid(const QString &uid)
{
    LearnVideoView *tile = VideoMap.value(uid);
    QWidget *videoView = PVVideoTiles::renderViewOf(tile);
    if (!videoView)
        return;
    videoZoomOut();
    m_zoomingTile = tile;
    m_zoomingVideo = videoView;
    tile->setStatusWithTip(QStringLiteral("Video zoomining..."));
    videoView->setParent(nullptr);
    if (delegate)
        delegate->videoZoomInView(videoView, uid);
}

void PVVideoChatController::videoZoomOut()
{
    if (delegate)
        delegate->remoteVideoZoomout();
    // The render view goes back into its tile, below the tile's text.
    if (auto *tile = qobject_cast<LearnVideoView *>(m_zoomingTile.data())) {
        if (QWidget *videoView = m_zoomingVideo)
            tile->addVideoViewWithView(videoView);
        tile->setStatusWithTip(tile->userJoined() || tile->isSelfVideo() ? QString()
                                                                         : QStringLiteral("Student absent"));
    }
    m_zoomingVideo = nullptr;
    m_zoomingTile = nullptr;
}

// ---- signalling ------------------------------------------------------------------------------

void PVVideoChatController::onLoginSuccess()
{
    m_connectedMsgShowFlag = true;
    if (m_status)
        m_status->setText(QStringLiteral("Signed in"));
    if (m_chatPanel)
        m_chatPanel->appendNotice(QStringLiteral("Connected to chat server."));
}

void PVVideoChatController::lostConnectionFromIMServer()
{
    m_connectedMsgShowFlag = false;
    if (m_chatPanel)
        m_chatPanel->appendNotice(QStringLiteral("Lost connection to chat server."));
}

void PVVideoChatController::onLoginFailed(const QString &)
{
    if (m_status)
        m_status->setText(QStringLiteral("Chat connection failed"));
    // One notice for a run of failed attempts.
    if (m_connectedMsgShowFlag)
        lostConnectionFromIMServer();
}

void PVVideoChatController::onChannelJoined()
{
    if (m_status)
        m_status->setText(QStringLiteral("In class"));
}

AlertView *PVVideoChatController::kickoutAlert() const
{
    return qobject_cast<AlertView *>(m_kickoutAlert.data());
}

void PVVideoChatController::onKickout()
{
    if (m_status)
        m_status->setText(QStringLiteral("Signed in elsewhere"));
    if (m_kickoutAlert)
        return;
    // Modal for the application, without a loop of its own: class events go on meanwhile.
    QPointer<PVVideoChatController> self(this);
    auto *alert = new AlertView(QStringLiteral("Your account is logined in another device."), QStringLiteral("OK"),
                                [self](QAbstractButton *) {
                                    if (self)
                                        self->window()->close();
                                });
    m_kickoutAlert = alert;
    alert->open();
}

void PVVideoChatController::onLogout()
{
    if (m_status)
        m_status->setText(QStringLiteral("Chat disconnected"));
    lostConnectionFromIMServer();
}

void PVVideoChatController::onPlainMessageReceiveWithUserId(const QString &userId, const QString &msg)
{
    if (m_chatPanel)
        m_chatPanel->received(userId, msg, MessageType::Text);
}

void PVVideoChatController::onImageMessageReceiveWithUserId(const QString &userId, const QString &url, const QString &)
{
    if (m_chatPanel)
        m_chatPanel->received(userId, url, MessageType::Image);
}

void PVVideoChatController::onEncourageMessageWithUserId(const QString &userId, const QString &toUserId)
{
    // The press on this side has already counted it.
    if (userId == classroomUser()->learnIMUserId)
        return;
    executeAnimateToUserId(toUserId);
}

void PVVideoChatController::encourage(QWidget *view)
{
    auto *tile = qobject_cast<LearnVideoView *>(view);
    if (!tile)
        return;
    executeAnimateToUserId(tile->userId());
    if (!m_chatPanel)
        return;
    m_chatPanel->apiRequest()->addEncourageCount().errorWithHandler([](const QString &error) { logError(error); });
}

void PVVideoChatController::messageSendFailed(const QString &errorMsg, int64_t seq)
{
    if (m_chatPanel)
        m_chatPanel->messageFailed(errorMsg, seq);
    else if (PVChatDelivery::asksForReconnect(errorMsg) && delegate)
        delegate->sendMessage400Error();
}

// ---- media key ---------------------------------------------------------------------------------

void PVVideoChatController::renewMediaKey()
{
    if (!m_chatPanel)
        return;
    QPointer<PVVideoChatController> self(this);
    m_chatPanel->apiRequest()
        ->updateToken()
        .successWithHandler([self](const QJsonObject &data) {
            const std::optional<QString> key = Dictionary::string(data, QStringLiteral("media_key"));
            if (!key)
                return;
            if (self)
                self->token = *key;
            LearnVideoUtil::renewChannelKey(*key);
        })
        .errorWithHandler([](const QString &error) { logError(QStringLiteral("sdk token update error: ") + error); });
}
