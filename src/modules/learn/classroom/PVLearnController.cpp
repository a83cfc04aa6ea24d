/*
 * Composes one classroom and routes calls between its panels and helpers. loadViewIfNeeded() runs
 * viewDidLoad() once: it opens the session, fills in the user, builds the video column, the
 * courseware and the board, links them, and starts the signalling login if the identity is
 * complete. Afterwards the panels, the session and the device test call in here, and the calls go
 * on to the helper concerned if it exists. layoutPanels() places everything, and the destructor
 * takes helpers, panels and session down in that order.
 */
#include "modules/learn/classroom/PVLearnController.h"

#include "general/utils/logger/Log.h"
#include "modules/learn/board/PVInteractiveController.h"
#include "modules/learn/board/PVPDFController.h"
#include "modules/learn/classroom/LearnAnimationClock.h"
#include "modules/learn/classroom/LearnClassroomIdentity.h"
#include "modules/learn/classroom/LearnCupView.h"
#include "modules/learn/classroom/LearnDeviceFollower.h"
#include "modules/learn/classroom/LearnMessageBanners.h"
#include "modules/learn/classroom/LearnNetworkWatch.h"
#include "modules/learn/classroom/LearnRewardAnimation.h"
#include "modules/learn/classroom/LearnVideoZoomer.h"
#include "modules/learn/classroom/LearnWindowTitleBar.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/participants/LearnVideoView.h"
#include "modules/learn/session/ClassroomSession.h"
#include "modules/learn/util/LearnGlobalInfo.h"
#include "modules/learn/util/LearnTestUtil.h"
#include "modules/learn/vendor/LearnVendorKit.h"
#include "modules/learn/videochat/PVVideoChatController.h"
#include "modules/login/manager/UserProfile.h"

#include <QLabel>

// The title bar starts without a parent and joins the controller only when the view loads. If that
// never happens, the destructor has to delete it by hand.
PVLearnController::PVLearnController(ClassroomServices services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_titleBar(new LearnWindowTitleBar)
{
    setObjectName(QStringLiteral("learnController"));
    setGeometry(0, 0, kWidth, kHeight);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#learnController { background: white; }"));
}

PVLearnController::~PVLearnController()
{
    // Helpers first: they hold views of this controller.
    m_zoomer.reset();
    m_banners.reset();
    m_reward.reset();
    m_networkWatch.reset();
    // The panels read the class's session until they go: they go first.
    delete m_interactController;
    delete m_pdfController.data();
    delete m_videoController.data();
    // Cleared only while it still points here: another classroom may have registered itself since,
    // and its registration must stay.
    if (m_services.gateway && m_services.gateway->testDelegate.get() == this)
        m_services.gateway->testDelegate = nullptr;
    if (!m_titleBar->parent())
        delete m_titleBar;
}

PVVideoChatController *PVLearnController::videoController() const
{
    return m_videoController.data();
}

PVPDFController *PVLearnController::pdfController() const
{
    return m_pdfController.data();
}

PVInteractiveController *PVLearnController::interactController() const
{
    return m_interactController;
}

LearnCupView *PVLearnController::imageView() const
{
    return m_reward ? m_reward->imageView() : nullptr;
}

void PVLearnController::loadViewIfNeeded()
{
    if (m_loaded)
        return;
    // Set before the work starts, so a call that comes back in while the view is being composed
    // returns at once instead of building a second classroom.
    m_loaded = true;
    viewDidLoad();
}

// Needs the signalling layer and the gateway in m_services, as both are used directly. The order
// matters: the session comes first because the panels take a reference to it, and the links
// between panels are made before the panels they concern are loaded.
void PVLearnController::viewDidLoad()
{
    // The class opens: everything of it lives in its session.
    m_session = std::make_unique<ClassroomSession>(*m_services.im);
    // A profile without an id gives an empty string here.
    m_session->signedInTeacherId = UserProfile::shared().id().value_or(QString());
    m_session->signedInTeacherAvatar = UserProfile::shared().avatar();
    m_session->signedInTeacherNickname = UserProfile::shared().nickname();
    LearnUser *user = &m_session->user();
    m_titleBar->setParent(this);
    m_titleBar->show();

    // The returned list decides twice below: only when it is empty do the media credentials come
    // from the signalling identity, and only then does login() run. With a single entry missing
    // the classroom still opens, but with a warning and empty credentials.
    const QStringList missing = LearnClassroomIdentity::apply(*user, m_lesson, UserProfile::shared());
    m_services.im->openClass(m_session.get());
    if (!missing.isEmpty())
        logWarning(QStringLiteral("classroom opened without the signalling login: no ")
                   + missing.join(QStringLiteral(", no ")));
    // The broker knows one password per account: the media membership signs in with the
    // signalling identity when there is one.
    m_services.gateway->setMediaBrokerCredentials(missing.isEmpty() ? user->learnIMUserId : QString(),
                                                  missing.isEmpty() ? user->imToken : QString());

    auto *column = new PVVideoChatController(*m_session);
    m_videoController = column;
    // Without a lesson the column gets neither room nor token. The lesson, the delegate and the
    // timing hooks are all in place before loadViewIfNeeded() below.
    column->roomId = m_lesson ? m_lesson->classId : std::nullopt;
    column->token = m_lesson ? m_lesson->media_key : std::nullopt;
    column->lesson = m_lesson;
    column->delegate = this;
    // Both hooks hold the clock itself and not this controller, so using them does not depend on
    // the controller's members.
    column->after = [clock = m_services.clock](double seconds, QObject *context, std::function<void()> step) {
        clock->after(seconds, context, std::move(step));
    };
    column->startAnimation = [clock = m_services.clock](QAbstractAnimation *animation) { clock->start(animation); };
    column->setParent(this);
    column->loadViewIfNeeded();
    column->show();

    std::optional<AnyLessonResource> coursewarePdf;
    // A gap anywhere in this chain leaves coursewarePdf empty; the courseware panel is built all
    // the same.
    if (m_lesson && m_lesson->materials && m_lesson->materials->mainurlResource)
        coursewarePdf = AnyLessonResource(*m_lesson->materials->mainurlResource);
    m_pdfController = new PVPDFController(*m_session, coursewarePdf, this);
    m_pdfController->setObjectName(QStringLiteral("courseware"));
    m_coursewareView = m_pdfController;

    // Created after the courseware, so as a later child it is stacked above it; layoutPanels()
    // gives both the same rectangle.
    m_interactController = new PVInteractiveController(*m_session, this);
    m_interactController->lesson = m_lesson;
    m_interactController->pdfController = m_pdfController;
    m_interactController->videoController = column;
    // The board receives the ready and page reports, so it is linked before the courseware loads
    // and no early report is lost.
    m_pdfController->pdfReadyDelegate = m_interactController;
    m_pdfController->pageChangeDelegate = m_interactController;
    column->textfieldDelegate = m_interactController;
    m_pdfController->loadViewIfNeeded();
    m_pdfController->show();
    m_interactController->loadViewIfNeeded();
    m_interactController->show();
    connectClassEvents();

    // Comes after the panels are loaded and the session's signals connected, so that the first
    // events of the login find their receivers.
    if (missing.isEmpty())
        m_services.im->login(column, column, m_pdfController, m_interactController);

    configureDevice();

    m_networkWatch =
        std::make_unique<LearnNetworkWatch>(this, m_services.sharedReachability, [this] { reconnectIM(); });

    // i runs from 1 to 9, which gives the nine names petal1 to petal9.
    for (int i = 1; i < 10; ++i)
        m_petals.append(QStringLiteral("petal") + QString::number(i));
    // The speaker is passed as a function, so it can be asked for when it is needed and follows a
    // change of device. Without a gateway the name is empty.
    m_reward = std::make_unique<LearnRewardAnimation>(this, m_services.clock, m_services.uniform, [this] {
        return m_services.gateway ? m_services.gateway->playableSpeaker() : QString();
    });
    m_reward->setPetals(m_petals);
    m_reward->createCupView();

    m_banners = std::make_unique<LearnMessageBanners>(this, m_services.clock, [this] {
        if (m_videoController)
            m_videoController->openChat();
    });
    QPointer<PVLearnController> self(this);
    // The callback goes through guarded pointers: if the controller or the column has gone by the
    // time it runs, it does nothing.
    m_zoomer = std::make_unique<LearnVideoZoomer>(m_services.im, [self] {
        if (self && self->m_videoController)
            self->m_videoController->videoZoomOut();
    });

    // Earlier calls could place only the title bar; this one gives the new panels and the banners
    // their positions.
    layoutPanels();
}

void PVLearnController::connectClassEvents()
{
    // The members' comings and goings that the board hears reach the video column; the class being
    // left ends an enlarged video.
    PVVideoChatController *column = m_videoController;
    ClassroomSession *session = m_session.get();
    // The column is the connection's context, so Qt drops the connection when the column is
    // deleted and the captured pointer is not used after that.
    connect(session, &ClassroomSession::memberJoined, column, [column](const QString &userId) {
        column->checkAndSyncUserControl(userId);
        column->enableUserControl(userId);
    });
    connect(session, &ClassroomSession::memberLeft, column, [column](const QString &userId) {
        column->disableUserControl(userId);
        column->videoStatusReset(userId);
    });
    connect(session, &ClassroomSession::membersPresent, column, [column](const QStringList &userIds) {
        for (const QString &userId : userIds)
            column->enableUserControl(userId);
    });
    connect(session, &ClassroomSession::classLeaving, this, &PVLearnController::remoteVideoZoomout);
}

void PVLearnController::setTitleBarHeight(int height)
{
    m_titleBarHeight = height;
    layoutPanels();
}

// Can run at any time, since parts not yet made are skipped. At 1024 x 690 with a bar of 40, the
// column gets x = 744, y = 40 and 280 x 650, and the courseware and the board share 744 x 650 on
// the left. With a bar of 0 the panels take the full height.
void PVLearnController::layoutPanels()
{
    const int w = width();
    const int h = height();
    const int top = m_titleBarHeight;
    m_titleBar->setGeometry(0, 0, w, top);
    if (m_videoController)
        m_videoController->setGeometry(w - kColumnWidth, top, kColumnWidth, h - top);
    const QRect left(0, top, w - kColumnWidth, h - top);
    if (m_coursewareView)
        m_coursewareView->setGeometry(left);
    if (m_interactController)
        m_interactController->setGeometry(left);
    if (m_banners)
        m_banners->relayout();
}

void PVLearnController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPanels();
}

// Qt can send this again, for instance when a hidden window is shown once more, so
// viewWillAppear() must bear repeated calls.
void PVLearnController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    viewWillAppear();
}

void PVLearnController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    viewWillDisappear();
}

void PVLearnController::viewWillAppear()
{
    // The teacher's own tile reports to the board as well; each appearance adds it once more.
    LearnVideoView *tile = m_videoController ? m_videoController->teacherViewView() : nullptr;
    if (tile && m_interactController)
        tile->setVideoViewDelegate(m_interactController);
}

void PVLearnController::viewWillDisappear()
{
    // The device test's stop: no test runs, the classroom hears no more device changes.
    LearnTestUtil::stopTest();
}

void PVLearnController::configureDevice()
{
    // Registered before the follower exists; a device change reported in between is dropped by the
    // null checks in the handlers below.
    m_services.gateway->testDelegate = this;
    m_devices = std::make_unique<LearnDeviceFollower>(LearnDeviceFollower::facadeDevices());
    LearnTestUtil::setDefaultConfiguration();
}

void PVLearnController::reconnectIM()
{
    m_services.im->reconnectIM();
}

// ---- PVVideoChatDelegate ----------------------------------------------------------------------

void PVLearnController::newMessageComing()
{
    // The helpers are null before the view loads and again during destruction, where they go
    // before the panels. A last call from a panel is then ignored, which is why these handlers
    // test for them.
    if (m_banners)
        m_banners->newMessageNotification();
}

void PVLearnController::videoZoomInView(QWidget *view, const QString &uid)
{
    if (m_zoomer)
        m_zoomer->videoZoomInView(view, uid);
}

void PVLearnController::remoteVideoZoomout()
{
    if (m_zoomer)
        m_zoomer->remoteVideoZoomout();
}

void PVLearnController::sendMessage400Error()
{
    // Answers a refused message with a new signalling connection, the same step the network watch
    // takes; the message itself is not repeated here.
    reconnectIM();
}

void PVLearnController::showEncourageAnimationTo(const QRect &rect, QWidget *superview)
{
    if (m_reward)
        m_reward->showEncourageAnimationTo(rect, superview);
}

// ---- LearnTestDelegate ------------------------------------------------------------------------

void PVLearnController::microphoneDevicesChanged()
{
    if (m_devices)
        m_devices->devicesChanged(DeviceType::Microphone);
}

void PVLearnController::speakerDevicesChanged()
{
    if (m_devices)
        m_devices->devicesChanged(DeviceType::Speaker);
}

void PVLearnController::cameraDevicesChanged()
{
    if (m_devices)
        m_devices->devicesChanged(DeviceType::Camera);
}
