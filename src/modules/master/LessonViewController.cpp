/*
 * Keeps one lesson on screen: an id comes in from a notification or setLessonId, loadLesson
 * requests it, and the answer goes through setLesson to the details view. A timer repeats the load
 * in the background. The id and the lesson live here, and the actions and downloads parts read
 * them through readers(). Answers from the four services arrive in two delegate methods, which
 * route them by sender. viewDidLoad must have run before answers, notifications or timer ticks
 * reach the pane, and the first show event sees to that.
 */
#include "modules/master/LessonViewController.h"

#include "general/http/HttpErrorCode.h"
#include "general/http/KeyFeatureHttpService.h"
#include "general/http/LessonHttpService.h"
#include "general/http/ValidateLessonHttpService.h"
#include "general/http/WebURLHttpService.h"
#include "general/utils/DispatchTimer.h"
#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/utils/logger/Log.h"
#include "general/views/Storyboard.h"
#include "general/views/ViewController.h"
#include "modules/master/JsonShape.h"

#include <QEvent>
#include <QVBoxLayout>

// Members are initialised in the order the header declares them, so the services and m_details
// exist before the parts that receive them. The readers are made before m_lesson and m_lessonId
// are constructed, which works because they only capture the pane here and read it when called.
LessonViewController::LessonViewController(QWidget *parent)
    : QWidget(parent)
    , m_validateLessonHttpService(new ValidateLessonHttpService(this))
    , m_lessonHttpService(new LessonHttpService(this))
    , m_webURLHttpService(new WebURLHttpService(this))
    , m_featureHttpService(new KeyFeatureHttpService(this))
    , m_details(new LessonPaneDetails(this))
    , m_actions(new LessonPaneActions(readers(), m_validateLessonHttpService, m_webURLHttpService, m_featureHttpService,
                                      this))
    , m_downloads(new LessonPaneDownloads(readers(), m_details, this))
{
    setObjectName(QString::fromLatin1(LessonConstant::storyboardIdentifier));
    setMinimumWidth(480);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(36, 30, 36, 28);
    outer->addWidget(m_details);
    connect(m_details, &LessonPaneDetails::startClicked, this, [this] { startClassHandle(); });
    connect(m_details, &LessonPaneDetails::memoClicked, this, [this] { showMemoHandle(); });
    connect(m_details, &LessonPaneDetails::pictureClicked, this, [this] { openTeacherPDF(); });
    connect(m_details, &LessonPaneDetails::downloadClicked, this, [this] { downResourcesHandle(); });
}

LessonPaneReaders LessonViewController::readers() const
{
    // The return types are written out because a lambda would otherwise return a copy, and the
    // reference handed on would point to a temporary. The references stay good only as long as the
    // pane lives.
    return {[this]() -> const std::optional<ScheduleLesson> & { return m_lesson; },
            [this]() -> const std::optional<QString> & { return m_lessonId; },
            [this]() -> QWidget * { return m_rootController; }};
}

LessonViewController::~LessonViewController()
{
    // The observers capture the bare pane pointer, so they must be gone before the pane is.
    NotificationCenter::instance().removeObserver(this);
    if (m_guardedWindow)
        m_guardedWindow->removeEventFilter(this);
    logDebug(QStringLiteral("LessonViewController deinit"));
}

LessonViewController *LessonViewController::loadFromStoryboard()
{
    QWidget *made = Storyboard::instantiateController(QStringLiteral("Master"),
                                                      QString::fromLatin1(LessonConstant::storyboardIdentifier));
    // The storyboard may build some other widget under this name; that one is deleted here and the
    // caller gets null. Deleting null does nothing.
    if (auto *controller = qobject_cast<LessonViewController *>(made))
        return controller;
    delete made;
    return nullptr;
}

void LessonViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    viewDidLoad();
    // Delegate of the window it is shown in: the close guard follows the pane.
    QWidget *host = window();
    // Show events repeat, so a window already guarded is skipped. A pane that is its own window is
    // not guarded. When the pane has moved to another window, the old one loses the filter first,
    // so only one window is held back.
    if (host && host != this && host != m_guardedWindow) {
        if (m_guardedWindow)
            m_guardedWindow->removeEventFilter(this);
        m_guardedWindow = host;
        host->installEventFilter(this);
    }
}

bool LessonViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The window is asked last, so other events never reach windowShouldClose(). Both steps inside
    // are needed: a close event starts out accepted, so ignore() refuses it, and returning true
    // keeps the window's own handler from accepting it again.
    if (watched == m_guardedWindow && event->type() == QEvent::Close && !windowShouldClose()) {
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void LessonViewController::viewDidLoad()
{
    // Runs on every show, so the flag keeps observers and timer from being set up twice.
    if (m_viewLoaded)
        return;
    m_viewLoaded = true;
    // The delegates are set before the timer starts, so the answers to its loads have somewhere to
    // go.
    m_lessonHttpService->setDelegate(this);
    m_validateLessonHttpService->setDelegate(this);
    m_webURLHttpService->setDelegate(this);
    m_featureHttpService->setDelegate(this);
    addNotificationObserver();
    ViewController::showNoDataView(this, ViewController::EmptyDataType::normal);
    const QPointer<LessonViewController> weak(this);
    // The timer's block holds the pane weakly, so a tick after the pane is gone does nothing. It
    // loads in the background, which shows no overlay.
    m_timer = DispatchTimer::create(LessonConstant::lessonRefreshInterval, true, [weak](DispatchTimer &) {
        if (weak)
            weak->loadLesson(true);
    });
    m_timer->start();
}

void LessonViewController::addNotificationObserver()
{
    NotificationCenter &centre = NotificationCenter::instance();
    centre.addObserver(NotificationName::SelectedScheduleTimeChanged, this,
                       [this](const Notification &notification) { lessonDidChanged(notification.object); });
    centre.addObserver(NotificationName::LearningClassClosed, this,
                       [this](const Notification &) { learnWindowControllerDidClosed(); });
}

// --- the lesson ----------------------------------------------------------------------------------

void LessonViewController::lessonDidChanged(const QVariant &object)
{
    // The id stays unset unless the object is a map whose values are all texts and which holds the
    // lesson key. A map with a good id and one number beside it therefore counts as no selection,
    // and setLessonId then clears the pane's id and brings up the placeholder.
    std::optional<QString> id;
    if (object.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = object.toMap();
        bool allTexts = true;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            allTexts = allTexts && it.value().typeId() == QMetaType::QString;
        if (allTexts && map.contains(QString(kSelectedScheduleLessonID)))
            id = map.value(QString(kSelectedScheduleLessonID)).toString();
    }
    setLessonId(id);
}

void LessonViewController::setLessonId(const std::optional<QString> &lessonId)
{
    m_lessonId = lessonId;
    loadLesson(false);
}

void LessonViewController::loadLesson(bool isBackground)
{
    // Cancelled even when no new request follows, so an old lesson's load does not run on after
    // the selection is cleared.
    m_lessonHttpService->cancel();
    // An empty id counts as none. Resetting the requested id makes lessonAnswer drop an answer
    // that still comes in.
    if (!m_lessonId || m_lessonId->isEmpty()) {
        m_requestedLessonId.reset();
        // The cancelled request's overlay goes with it.
        if (m_rootController)
            ViewController::dismissHUDWithAnimated(m_rootController, m_lessonHttpService, false);
        logError(QStringLiteral("lessonId = nil, 课程未被预约"));
        ViewController::showNoDataView(this, ViewController::EmptyDataType::normal);
        return;
    }
    if (!isBackground && m_rootController)
        ViewController::showHUD(m_rootController, m_lessonHttpService);
    // Recorded before the request goes out, so whenever the answer comes it is compared with the
    // id it was asked for.
    m_requestedLessonId = m_lessonId;
    m_lessonHttpService->getLessonBy(*m_lessonId);
}

void LessonViewController::setLesson(const std::optional<ScheduleLesson> &lesson)
{
    m_lesson = lesson;
    updateLessonView();
}

void LessonViewController::updateLessonView()
{
    // The placeholder is settled first; the details view then gets the lesson even when there is
    // none, so that it forgets the previous one.
    if (m_lesson)
        ViewController::dismissNoDataView(this);
    else
        ViewController::showNoDataView(this, ViewController::EmptyDataType::normal);
    m_details->showLesson(m_lesson, m_lessonId);
}

// --- answers: each service's to the part that sent its request ------------------------------------

void LessonViewController::httpServiceSuccessedWithResponseData(HttpService *service,
                                                                const std::optional<QNetworkRequest> &,
                                                                const std::optional<QJsonValue> &data)
{
    // The four services share this delegate, so only the sender's pointer tells which request was
    // answered.
    if (service == m_featureHttpService)
        m_actions->featureSucceeded();
    else if (service == m_webURLHttpService)
        m_actions->memoSucceeded(data);
    else if (service == m_validateLessonHttpService)
        m_actions->checkSucceeded(data);
    else if (service == m_lessonHttpService)
        lessonAnswer(data);
    else
        logWarning(QStringLiteral("未处理 Http Service successed 回调..."));
}

void LessonViewController::httpServiceFailedWithError(HttpService *service, const std::optional<QNetworkRequest> &,
                                                      const HttpError &error)
{
    if (service == m_featureHttpService)
        m_actions->featureFailed(error);
    else if (service == m_webURLHttpService)
        m_actions->memoFailed(error);
    else if (service == m_validateLessonHttpService)
        m_actions->checkFailed(error);
    else if (service == m_lessonHttpService)
        lessonFailure(error);
    else
        logWarning(QStringLiteral("未处理 Http Service failedWithError 回调..."));
}

void LessonViewController::lessonAnswer(const std::optional<QJsonValue> &data)
{
    logInfo(QStringLiteral("刷新课程详情成功!"));
    // An answer for a lesson the pane no longer shows changes nothing.
    if (!m_requestedLessonId || m_requestedLessonId != m_lessonId)
        return;
    if (m_rootController)
        ViewController::dismissHUDWithAnimated(m_rootController, m_lessonHttpService, false);
    if (!data || !data->isObject()) {
        logError(
            QStringLiteral("刷新课程详情失败, error = the answer is no lesson: %1").arg(JsonShape::describe(data)));
        ViewController::showNoDataView(this, ViewController::EmptyDataType::normal);
        return;
    }
    ViewController::dismissNoDataView(this);
    setLesson(ScheduleLesson(*data));
}

void LessonViewController::lessonFailure(const HttpError &error)
{
    // A request replaced by a newer one: the newer one owns the screen.
    if (!error.isDataError() && error.isCancelled())
        return;
    if (m_rootController)
        ViewController::dismissHUDWithAnimated(m_rootController, m_lessonHttpService, false);
    // An answer that came but could not be used has no network code to look at, so it ends here
    // with the plain placeholder.
    if (const HttpDataError *dataError = error.dataError()) {
        logError(QStringLiteral("刷新课程详情失败, error = %1").arg(dataError->description()));
        ViewController::showNoDataView(this, ViewController::EmptyDataType::normal);
        return;
    }
    logError(QStringLiteral("刷新课程详情失败, NSError = %1").arg(error.description()));
    // Only a lost connection gets the placeholder with a retry. The retry is a foreground load, so
    // it shows the overlay, and the weak pointer covers a pane that is gone by then.
    if (error.code() == HttpErrorCode::Login::notConnected) {
        const QPointer<LessonViewController> weak(this);
        ViewController::showNoDataView(this, ViewController::EmptyDataType::noNetwork, {}, std::nullopt, std::nullopt,
                                       [weak] {
                                           if (weak)
                                               weak->loadLesson(false);
                                       });
        return;
    }
    ViewController::showNoDataView(this, ViewController::EmptyDataType::normal);
}
