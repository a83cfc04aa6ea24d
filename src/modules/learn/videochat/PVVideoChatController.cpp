/*
 * Builds the classroom's side column, a scrolling list of video tiles with the chat panel over its
 * foot, and connects it to signalling, media and the server. loadViewIfNeeded() does the building
 * and registers the delegates and observers; classClosed() takes them back. Signalling callbacks
 * end in chat rows, tile changes or reward animations, found through VideoMap by user id. The
 * panel reports back through hooks, and its slide is one fraction, m_panelOpening, which
 * layoutColumn() turns into geometry. Many methods may run before loading, so they test for the
 * panel or the tile first.
 */
#include "modules/learn/videochat/PVVideoChatController.h"

#include "app/shell/AppDelegate.h"
#include "app/shell/MainMenu.h"
#include "general/http/LearnAPIRequestUtil.h"
#include "general/utils/Dictionary.h"
#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/utils/logger/Log.h"
#include "general/views/AlertView.h"
#include "general/views/VideoListView.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/participants/LearnThumbCountView.h"
#include "modules/learn/participants/LearnVideoView.h"
#include "modules/learn/session/ClassroomSession.h"
#include "modules/learn/util/LearnVideoUtil.h"
#include "modules/learn/videochat/PVChatPanel.h"
#include "modules/learn/videochat/PVColumnReceivers.h"
#include "modules/learn/videochat/PVVideoTiles.h"
#include "modules/learn/videochat/PVVideoZoom.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr int kColumnWidth = 280;
constexpr int kColumnHeight = 650;
constexpr int kVideoListInset = 8;
constexpr int kVideoListBottom = 47;
constexpr int kChatPanelTop = 211;
constexpr int kChatButtonHeight = 40;
constexpr int kChatPanelAnimationMs = 400;

} // namespace

// Sets only the frame and its style; tiles, panel and connections wait for loadViewIfNeeded(), so
// a column that is never loaded touches neither the camera nor the room.
PVVideoChatController::PVVideoChatController(ClassroomSession &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_receivers(new PVColumnReceivers(this))
    , m_zoom(new PVVideoZoom(this))
{
    setGeometry(744, 0, kColumnWidth, kColumnHeight);
    setObjectName(QStringLiteral("videoChatColumn"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#videoChatColumn { background: #f7f7f7; border-left: 1px solid #e3e3e3; }"));
}

PVVideoChatController::~PVVideoChatController()
{
    // The slide calls back into this column's layout, so it is stopped before anything is taken
    // down.
    if (m_panelAnimation)
        m_panelAnimation->stop();
    classClosed();
}

// Runs on the class-closed notification and again from the destructor, so it has to bear
// repetition. Each delegate is cleared only while it still points at this column's own object;
// otherwise a column that closes late would disconnect whoever has registered since. Before
// loading nothing was registered, hence the early return.
void PVVideoChatController::classClosed()
{
    m_classClosed = true;
    NotificationCenter::instance().removeObserver(this);
    if (!m_loaded)
        return;
    if (LearnIMUtil *layer = signalling(); layer->imDelegate.get() == m_receivers)
        layer->imDelegate = nullptr;
    if (LearnVideoUtil::instance()->delegate.get() == m_zoom)
        LearnVideoUtil::instance()->delegate = nullptr;
}

// A set `after` replaces the timer entirely and receives even a null context. The timer path drops
// the step when the context is null, and Qt cancels it if the context is destroyed first. Seconds
// become whole milliseconds: 0.4 gives 400.
void PVVideoChatController::afterSeconds(double seconds, QObject *context, std::function<void()> step)
{
    if (after) {
        after(seconds, context, std::move(step));
        return;
    }
    if (context)
        QTimer::singleShot(int(seconds * 1000), context, std::move(step));
}

LearnIMUtil *PVVideoChatController::signalling() const
{
    return &m_session.im();
}

LearnUser *PVVideoChatController::classroomUser() const
{
    return &m_session.user();
}

void PVVideoChatController::loadViewIfNeeded()
{
    if (m_loaded)
        return;
    // Set before the building starts, so a second call returns at once and builds no second set of
    // tiles, panel and observers.
    m_loaded = true;
    // The menu bar's in-class state: no About and no Log Out while the lesson runs.
    if (MainMenu *menu = AppDelegate::shared().mainMenu())
        menu->classAppearance();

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
    // The list keeps the size it is given, so its height can exceed the viewport and scroll.
    m_videoScroll->setWidgetResizable(false);

    const QString teacherId = m_session.signedInTeacherId;
    VideoMap =
        PVVideoTiles::build(m_videoList, signalling(), teacherId, lesson, this, LearnVideoUtil::enableLocalVideo());
    // 280 less an inset of 8 on both sides leaves 264, the width layoutColumn() gives the scroll
    // area in a 280 wide column.
    m_videoList->resize(kColumnWidth - 2 * kVideoListInset, m_videoList->height());
    LearnVideoUtil::openLocalVideo();

    // The hooks and observers hold a guarded pointer, because they are stored by other objects;
    // once the column is gone they do nothing, and the two send hooks return -1.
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
            self->animatePanel();
    };
    m_chatPanel = new PVChatPanel(std::move(hooks), this);
    m_chatPanel->lesson = lesson;
    m_chatPanel->ownAvatar = m_session.signedInTeacherAvatar;
    m_chatPanel->ownNickname = m_session.signedInTeacherNickname;
    // The classroom opens with the chat panel closed, at once.
    m_chatPanel->openChat();
    // The panel is constructed open, so the openChat() call above closes it. A slide begun by the
    // toggled hook is stopped here and the fraction set to 0, which makes the following layout
    // show the closed state without animation.
    if (m_panelAnimation)
        m_panelAnimation->stop();
    m_panelOpening = 0;
    layoutColumn();

    // Both delegates are in place before the room is entered, so events that follow from entering
    // already find their receivers.
    signalling()->imDelegate = m_receivers;
    LearnVideoUtil::instance()->delegate = m_zoom;
    classroomUser()->setTeacherVideoOpened(true);
    // Without a uid the room is not entered, but the rest of the column, chat included, is set up
    // all the same.
    if (const std::optional<uint64_t> uid = PVVideoTiles::mediaJoinUid(roomId, teacherId, token))
        LearnVideoUtil::enterRoom(*roomId, *uid, *token, m_receivers);

    NotificationCenter &centre = NotificationCenter::instance();
    centre.addObserver(NotificationName::SettingViewControllerDidClose, this, [self](const Notification &) {
        if (self)
            self->localVideoNeedReDraw();
    });
    centre.addObserver(NotificationName::LearningClassClosed, this, [self](const Notification &) {
        if (self)
            self->classClosed();
    });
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
    // In a column 280 by 650 the scroll area is 264 by 595: 650 less 8 above and 47 below, the
    // latter keeping the tiles clear of the 40 high chat button.
    m_videoScroll->setGeometry(kVideoListInset, kVideoListInset, width() - 2 * kVideoListInset,
                               std::max(0, height() - kVideoListInset - kVideoListBottom));
    // Closed, the panel is only its button at the column's foot; open, it reaches up to 211.
    const int closedTop = height() - kChatButtonHeight;
    // Interpolates between the closed and the open top. At height 650 closedTop is 610: fraction 0
    // gives top 610 and height 40, fraction 1 gives 211 and 439, and 0.25 gives 510.25, rounded to
    // 510, and 140.
    const int top = qRound(closedTop + (kChatPanelTop - closedTop) * m_panelOpening);
    m_chatPanel->setGeometry(0, top, width(), std::max(kChatButtonHeight, height() - top));
    m_chatPanel->raise();
}

// Called after the panel has toggled, so isChatOpen() is already the state to slide to. The start
// value is the current fraction: closing again at 0.4 runs from 0.4 to 0, without a jump, and
// still takes the full 400 ms.
void PVVideoChatController::animatePanel()
{
    const double target = m_chatPanel->isChatOpen() ? 1.0 : 0.0;
    // A second toggle while one runs goes on from where the first had got to.
    if (m_panelAnimation)
        m_panelAnimation->stop();
    auto *animation = new QVariantAnimation;
    animation->setDuration(kChatPanelAnimationMs);
    animation->setStartValue(m_panelOpening);
    animation->setEndValue(target);
    QPointer<PVVideoChatController> self(this);
    connect(animation, &QVariantAnimation::valueChanged, this, [self](const QVariant &value) {
        if (!self)
            return;
        self->m_panelOpening = value.toDouble();
        self->layoutColumn();
    });
    // Kept so that the next toggle or the destructor can stop it. A set startAnimation launches
    // the animation in place of the self-deleting start below.
    m_panelAnimation = animation;
    if (startAnimation)
        startAnimation(animation);
    else
        animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Null when the teacher has no tile, as for every VideoMap.value() lookup here with an unknown id.
LearnVideoView *PVVideoChatController::teacherViewView() const
{
    return VideoMap.value(classroomUser()->teacherId);
}

// Repeats the tile's switches to the user's client, but only those that are off: a tile with audio
// open and drawing closed sends just the drawing message. With both open nothing is sent.
void PVVideoChatController::checkAndSyncUserControl(const QString &userId)
{
    LearnVideoView *tile = VideoMap.value(userId);
    if (!tile || m_classClosed)
        return;
    if (!tile->isAudioOpen())
        signalling()->sendDisableRemoteAudioMessage(userId);
    if (!tile->isDrawLineOpen())
        signalling()->sendDisableRemoteDrawLineMessage(userId);
}

void PVVideoChatController::enableUserControl(const QString &userId)
{
    if (LearnVideoView *tile = VideoMap.value(userId))
        tile->setUserJoined(true);
}

void PVVideoChatController::disableUserControl(const QString &userId)
{
    if (LearnVideoView *tile = VideoMap.value(userId))
        tile->setUserJoined(false);
}

void PVVideoChatController::videoStatusReset(const QString &userId)
{
    // The delegate below is told whether or not the user has a tile.
    if (LearnVideoView *tile = VideoMap.value(userId))
        tile->setStatusWithTip(QStringLiteral("Student leave"));
    if (delegate)
        delegate->remoteVideoZoomout();
}

void PVVideoChatController::localVideoNeedReDraw()
{
    // Later on the main queue: the settings window may still be switching the camera.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Tile and class state are read when the queued step runs, not when it was posted,
            // since either can change in between. With the column as context, Qt drops the step if
            // the column is destroyed first.
            LearnVideoView *me = VideoMap.value(classroomUser()->learnIMUserId);
            if (m_classClosed || !me)
                return;
            // A null view leaves the tile as it is.
            if (QWidget *view = LearnVideoUtil::enableLocalVideo()) {
                view->setObjectName(QStringLiteral("videoView"));
                me->addVideoViewWithView(view);
            }
        },
        Qt::QueuedConnection);
}

bool PVVideoChatController::isChatOpen() const
{
    // Before loading the answer is true, which matches the panel's own initial state.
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

// ---- rewards and enlarged video ---------------------------------------------------------------

void PVVideoChatController::executeAnimateToUserId(const QString &uid)
{
    LearnVideoView *tile = VideoMap.value(uid);
    // The tile's geometry is in its parent's coordinates, so the delegate needs both to place the
    // animation; a tile without a parent is skipped before it is counted.
    if (!tile || !tile->parentWidget())
        return;
    tile->thumbView()->addCount();
    if (delegate)
        delegate->showEncourageAnimationTo(tile->geometry(), tile->parentWidget());
}

LearnVideoView *PVVideoChatController::zoomingVideoView() const
{
    return m_zoom->zoomingVideoView();
}

void PVVideoChatController::videoZoomIn(QWidget *tile)
{
    if (!m_classClosed)
        m_zoom->videoZoomIn(tile);
}

void PVVideoChatController::onZoominingWithUid(const QString &uid)
{
    if (!m_classClosed)
        m_zoom->onZoominingWithUid(uid);
}

void PVVideoChatController::videoZoomOut()
{
    // Zooming in is refused once the class has closed, but zooming out is not, so an enlarged
    // video can still be put back.
    m_zoom->videoZoomOut();
}

// ---- signalling ------------------------------------------------------------------------------

void PVVideoChatController::onLoginSuccess()
{
    // The flag allows the next failure one notice. Success, failure, failure gives one "Connected"
    // and one "Lost connection" row, because the first failure clears the flag.
    m_connectedMsgShowFlag = true;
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
    // One notice for a run of failed attempts.
    if (m_connectedMsgShowFlag)
        lostConnectionFromIMServer();
}

void PVVideoChatController::onChannelJoined() {}

AlertView *PVVideoChatController::kickoutAlert() const
{
    return qobject_cast<AlertView *>(m_kickoutAlert.data());
}

void PVVideoChatController::onKickout()
{
    // A further kickout while the alert exists adds no second one.
    if (m_kickoutAlert)
        return;
    // Modal for the application, without a loop of its own: class events go on meanwhile. However
    // it is dismissed (OK, its close box, Escape), the class ends: its signalling is gone.
    QPointer<PVVideoChatController> self(this);
    // The alert is not given this column as its parent, so the handler checks that the column
    // still exists before closing its window.
    const AlertView::Handler endClass = [self](QAbstractButton *) {
        if (self)
            self->window()->close();
    };
    auto *alert = new AlertView(QStringLiteral("Your account is logined in another device."), QStringLiteral("OK"),
                                endClass, endClass);
    m_kickoutAlert = alert;
    alert->open();
}

void PVVideoChatController::onLogout()
{
    // Adds the notice whatever the flag says and clears it, so login failures after a logout stay
    // silent until the next success.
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
    // Own messages have returned above and use up none of the allowance. The gate counts by
    // sender, not by receiver: a sixth reward within one window is dropped even if it is meant for
    // another student.
    if (!m_rewardGate.admit(userId))
        return;
    executeAnimateToUserId(toUserId);
}

// The tile is counted and animated first and the server told afterwards; a failed request is only
// logged, and the count on the tile stays. The request object belongs to the panel, so without a
// panel nothing is sent. A widget that is not a LearnVideoView is ignored.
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
    // The panel takes every failure while it exists and has its own reconnect hook to the same
    // delegate call. Without it, only errors that ask for a reconnect have any effect.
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
            // A reply without media_key changes nothing, so the key in use stays.
            if (!key)
                return;
            // The reply may arrive after the column is gone: only the stored token depends on the
            // column, while the media layer gets the new key either way.
            if (self)
                self->token = *key;
            LearnVideoUtil::renewChannelKey(*key);
        })
        .errorWithHandler([](const QString &error) { logError(QStringLiteral("sdk token update error: ") + error); });
}
