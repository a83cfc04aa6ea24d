#include "modules/learn/videochat/PVVideoChatController.h"

#include "general/utils/logger/Log.h"
#include "modules/learn/im/LearnIMDelegate.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/util/LearnVideoUtil.h"
#include "modules/learn/vendor/LearnRoomRelevant.h"
#include "modules/learn/vendor/LearnVendorKit.h"
#include "modules/login/manager/UserProfile.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kColumnWidth = 280;
constexpr int kColumnHeight = 650;
constexpr int kTileHeight = 150;

} // namespace

// The column's receivers of the media room and of the signalling layer's own events.
class PVVideoChatController::Receivers : public QObject, public LearnRoomRelevant, public LearnIMDelegate
{
public:
    explicit Receivers(PVVideoChatController *owner) : m_owner(owner) {}

    void tokenExpired() override {}
    void enterRoomSuccess() override { m_owner->setTileState(m_owner->teacherViewView(), QString()); }
    void enterRoomFailedWithMsg(const QString &msg) override { logError(msg); }
    void remoteVideoReadyWithView(QWidget *view, const QString &userId) override
    {
        QWidget *tile = m_owner->VideoMap.value(userId);
        if (!tile) {
            delete view;
            return;
        }
        delete tile->findChild<QWidget *>(QStringLiteral("videoView"));
        view->setObjectName(QStringLiteral("videoView"));
        view->setParent(tile);
        view->setGeometry(tile->rect());
        view->lower();
        view->show();
    }
    void remoteVideoLeaveWithUserId(const QString &userId) override { m_owner->userLeft(userId); }

    void onZoominingWithUid(const QString &uid) override { m_owner->onZoominingWithUid(uid); }
    void onZoomoutWithUid(const QString &uid) override { m_owner->onZoomoutWithUid(uid); }
    void onMessageSendErrorWithErrorMsg(const QString &errorMsg, int64_t) override
    {
        m_owner->messageSendFailed(errorMsg);
    }

private:
    PVVideoChatController *m_owner;
};

PVVideoChatController::PVVideoChatController(QWidget *parent)
    : QWidget(parent), m_receivers(std::make_unique<Receivers>(this))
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

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    m_tiles = new QVBoxLayout;
    m_tiles->setSpacing(8);
    column->addLayout(m_tiles);
    m_status = new QLabel(this);
    m_status->setStyleSheet(QStringLiteral("color: #999999; font-size: 12px;"));
    column->addWidget(m_status);
    m_chat = new QListWidget(this);
    m_chat->setObjectName(QStringLiteral("chatList"));
    m_chat->setWordWrap(true);
    m_chat->setStyleSheet(QStringLiteral("QListWidget { border: 1px solid #e3e3e3; background: white; }"));
    column->addWidget(m_chat, 1);
    m_chatButton = new QPushButton(QStringLiteral("Hide chat box"), this);
    m_chatButton->setObjectName(QStringLiteral("chatButton"));
    connect(m_chatButton, &QPushButton::clicked, this, &PVVideoChatController::openChat);
    column->addWidget(m_chatButton);
    column->addStretch(0);

    const QString teacherId = classroomUser()->teacherId;
    addTile(teacherId, QStringLiteral("Me"));
    if (lesson && lesson->students) {
        for (const Student &student : *lesson->students) {
            if (student.sid && !student.sid->isEmpty())
                setTileState(addTile(*student.sid, student.nickname.value_or(*student.sid)),
                             QStringLiteral("Student absent"));
        }
    }
    m_status->setText(QStringLiteral("Connecting..."));

    signalling()->imDelegate = m_receivers.get();
    // The media channel: the class's room, the lesson's key and the teacher's numeric id.
    const std::optional<QString> profileId = UserProfile::shared().id();
    const std::optional<uint64_t> uid = profileId ? LearnVendorKit::parseUid(*profileId) : std::nullopt;
    if (roomId && !roomId->isEmpty() && token && !token->isEmpty() && uid)
        LearnVideoUtil::enterRoom(*roomId, *uid, *token, m_receivers.get());
}

QWidget *PVVideoChatController::addTile(const QString &userId, const QString &name)
{
    auto *tile = new QLabel(this);
    tile->setObjectName(QStringLiteral("tile"));
    tile->setProperty("userId", userId);
    tile->setProperty("name", name);
    tile->setFixedHeight(kTileHeight);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("QLabel#tile { background: #3a3a3a; color: white; border-radius: 4px; font-size: 14px; }"));
    tile->setText(name);
    m_tiles->addWidget(tile);
    VideoMap.insert(userId, tile);
    return tile;
}

void PVVideoChatController::setTileState(QWidget *tile, const QString &state)
{
    auto *label = qobject_cast<QLabel *>(tile);
    if (!label)
        return;
    const QString name = label->property("name").toString();
    label->setText(state.isEmpty() ? name : name + QLatin1Char('\n') + state);
}

QWidget *PVVideoChatController::teacherViewView() const
{
    return VideoMap.value(classroomUser()->teacherId);
}

void PVVideoChatController::userJoined(const QString &userId)
{
    if (QWidget *tile = VideoMap.value(userId)) {
        setTileState(tile, QString());
        return;
    }
    if (m_loaded && userId != classroomUser()->teacherId)
        addTile(userId, nameOf(userId));
}

void PVVideoChatController::userLeft(const QString &userId)
{
    if (QWidget *tile = VideoMap.value(userId); tile && userId != classroomUser()->teacherId)
        setTileState(tile, QStringLiteral("Student absent"));
}

QString PVVideoChatController::nameOf(const QString &userId) const
{
    if (lesson && lesson->students) {
        for (const Student &student : *lesson->students) {
            if (student.sid == userId && student.nickname)
                return *student.nickname;
        }
    }
    return userId;
}

void PVVideoChatController::openChat()
{
    m_chatOpen = !m_chatOpen;
    logInfo(m_chatOpen ? QStringLiteral("open chat window") : QStringLiteral("close chat window"));
    if (m_chatButton)
        m_chatButton->setText(m_chatOpen ? QStringLiteral("Hide chat box") : QStringLiteral("Open chat box"));
    if (m_chat)
        m_chat->setVisible(m_chatOpen);
}

void PVVideoChatController::addChatRow(const QString &userId, const QString &text)
{
    if (m_chat)
        m_chat->addItem(nameOf(userId) + QStringLiteral(": ") + text);
    if (!m_chatOpen && delegate)
        delegate->newMessageComing();
}

QString PVVideoChatController::statusText() const
{
    return m_status ? m_status->text() : QString();
}

// ---- rewards and enlarged video ---------------------------------------------------------------

void PVVideoChatController::executeAnimateToUserId(const QString &uid)
{
    QWidget *tile = VideoMap.value(uid);
    if (!tile || !tile->parentWidget())
        return;
    if (delegate)
        delegate->showEncourageAnimationTo(tile->geometry(), tile->parentWidget());
}

void PVVideoChatController::videoZoomIn(QWidget *tile)
{
    auto *videoView = tile ? tile->findChild<QWidget *>(QStringLiteral("videoView")) : nullptr;
    if (!videoView)
        return;
    const QString userId = tile->property("userId").toString();
    onZoominingWithUid(userId);
    signalling()->sendHighlightUserMessage(userId);
}

void PVVideoChatController::onZoominingWithUid(const QString &uid)
{
    QWidget *tile = VideoMap.value(uid);
    auto *videoView = tile ? tile->findChild<QWidget *>(QStringLiteral("videoView")) : nullptr;
    if (!videoView)
        return;
    videoZoomOut();
    m_zoomingTile = tile;
    m_zoomingVideo = videoView;
    setTileState(tile, QStringLiteral("Video zoomining..."));
    videoView->setParent(nullptr);
    if (delegate)
        delegate->videoZoomInView(videoView, uid);
}

void PVVideoChatController::videoZoomOut()
{
    if (delegate)
        delegate->remoteVideoZoomout();
    // The render view goes back into its tile, below the tile's text.
    if (QWidget *tile = m_zoomingTile) {
        if (QWidget *videoView = m_zoomingVideo) {
            videoView->setParent(tile);
            videoView->setGeometry(tile->rect());
            videoView->lower();
            videoView->show();
        }
        setTileState(tile, QString());
    }
    m_zoomingVideo = nullptr;
    m_zoomingTile = nullptr;
}

// ---- signalling ------------------------------------------------------------------------------

void PVVideoChatController::onLoginSuccess()
{
    if (m_status)
        m_status->setText(QStringLiteral("Signed in"));
}

void PVVideoChatController::onLoginFailed(const QString &)
{
    if (m_status)
        m_status->setText(QStringLiteral("Chat connection failed"));
}

void PVVideoChatController::onChannelJoined()
{
    if (m_status)
        m_status->setText(QStringLiteral("In class"));
}

void PVVideoChatController::onKickout()
{
    if (m_status)
        m_status->setText(QStringLiteral("Signed in elsewhere"));
}

void PVVideoChatController::onLogout()
{
    if (m_status)
        m_status->setText(QStringLiteral("Chat disconnected"));
}

void PVVideoChatController::onPlainMessageReceiveWithUserId(const QString &userId, const QString &msg)
{
    addChatRow(userId, msg);
}

void PVVideoChatController::onImageMessageReceiveWithUserId(const QString &userId, const QString &, const QString &)
{
    addChatRow(userId, QStringLiteral("[picture]"));
}

void PVVideoChatController::onEncourageMessageWithUserId(const QString &, const QString &toUserId)
{
    executeAnimateToUserId(toUserId);
}

void PVVideoChatController::messageSendFailed(const QString &errorMsg)
{
    if (errorMsg == QLatin1String("400") && delegate)
        delegate->sendMessage400Error();
}
