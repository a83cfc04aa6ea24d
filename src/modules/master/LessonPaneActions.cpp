/*
 * Carries out the lesson pane's actions and handles the answers to their requests.
 * startClassHandle() records the id being checked and sends the check; checkSucceeded() or
 * checkFailed() clears that id, and a usable answer goes on to showLearnWindow(). The recorded id
 * and the classroom pointer together form the gate: while either is set, no new check starts. The
 * memo takes a similar path from request to answer, ending in the system's browser instead of a
 * window here.
 */
#include "modules/master/LessonPaneActions.h"

#include "general/http/KeyFeatureHttpService.h"
#include "general/http/MaterialDownloadHelper.h"
#include "general/http/ValidateLessonHttpService.h"
#include "general/http/WebURLHttpService.h"
#include "general/utils/Localized.h"
#include "general/utils/logger/Log.h"
#include "general/views/AlertView.h"
#include "general/views/ViewController.h"
#include "modules/learn/classroom/PVLearnController.h"
#include "modules/master/JsonShape.h"
#include "modules/master/LogText.h"
#include "modules/master/WebAddress.h"

#include <QDesktopServices>
#include <QJsonObject>

namespace {

// An object whose values are all texts, with a web address under "url".
std::optional<QUrl> webAddressIn(const std::optional<QJsonValue> &data)
{
    if (!data || !data->isObject())
        return std::nullopt;
    const QJsonObject object = data->toObject();
    // One value that is not text rejects the whole answer: {"url": "...", "n": 1} gives no address
    // even though its url is a text.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
    }
    // A missing key yields an undefined value, which is not a string, so an empty object that
    // passed the loop stops here.
    if (!object.value(QStringLiteral("url")).isString())
        return std::nullopt;
    return WebAddress::webURL(object.value(QStringLiteral("url")).toString());
}

} // namespace

// The services are kept as plain pointers and used without a null check, so all three must be
// given and stay alive while actions can be called.
LessonPaneActions::LessonPaneActions(LessonPaneReaders pane, ValidateLessonHttpService *validateLessonHttpService,
                                     WebURLHttpService *webURLHttpService, KeyFeatureHttpService *featureHttpService,
                                     QObject *parent)
    : QObject(parent)
    , m_pane(std::move(pane))
    , m_validateLessonHttpService(validateLessonHttpService)
    , m_webURLHttpService(webURLHttpService)
    , m_featureHttpService(featureHttpService)
{
}

// The controller is created without a parent, so it is released here. deleteLater() leaves that to
// the event loop, in case this object is destroyed during one of the controller's own calls.
LessonPaneActions::~LessonPaneActions()
{
    if (m_learnWindowController)
        m_learnWindowController->deleteLater();
}

// The owner is the service that was passed to showHUD(), so each answer names the HUD of its own
// request. Without a main window there is nothing to dismiss.
void LessonPaneActions::dismissHUD(QObject *owner)
{
    if (QWidget *root = m_pane.rootController())
        ViewController::dismissHUDWithAnimated(root, owner, false);
}

// --- entering the class --------------------------------------------------------------------------

void LessonPaneActions::startClassHandle()
{
    const std::optional<QString> &lessonId = m_pane.lessonId();
    if (!lessonId) {
        logError(QStringLiteral("进入课程验证失败，lessonId = nil"));
        return;
    }
    logInfo(QStringLiteral("进入课堂，lessonid = %1").arg(*lessonId));
    // With a classroom open for lesson "7", pressing Start Class on "7" raises its window, while
    // on "8" it shows the warning. A classroom whose lesson has no id compares unequal and also
    // gets the warning.
    if (m_learnWindowController) {
        if (classroomLessonId() == lessonId)
            bringClassroomToFront();
        else
            showInClassWarning();
        return;
    }
    // One check at a time: a second press would open a second classroom.
    if (m_checkingLessonId)
        return;
    // The id is copied before the request goes out, because the pane may show another lesson by
    // the time the answer arrives.
    m_checkingLessonId = lessonId;
    if (QWidget *root = m_pane.rootController())
        ViewController::showHUD(root, m_validateLessonHttpService);
    m_validateLessonHttpService->validateLessonBy(*lessonId);
}

// Gives none when no classroom is open, when it has no lesson, or when that lesson has no id.
std::optional<QString> LessonPaneActions::classroomLessonId() const
{
    if (!m_learnWindowController)
        return std::nullopt;
    const std::optional<ScheduleLesson> lesson = m_learnWindowController->learnController()->lesson();
    return lesson ? lesson->id : std::nullopt;
}

void LessonPaneActions::bringClassroomToFront()
{
    if (!m_learnWindowController)
        return;
    if (QWidget *window = m_learnWindowController->window()) {
        // Raising changes only the stacking order; activating also asks for keyboard focus.
        window->raise();
        window->activateWindow();
    }
}

void LessonPaneActions::showInClassWarning()
{
    // The alert's callback may run after this object is gone, so it holds a weak pointer and
    // checks it.
    const QPointer<LessonPaneActions> weak(this);
    auto *alert = new AlertView(Localized(QStringLiteral("Lesson.InClass.Warning")),
                                Localized(QStringLiteral("Lesson.InClass.Ok")), [weak](QAbstractButton *) {
                                    if (weak)
                                        weak->bringClassroomToFront();
                                });
    alert->open();
}

void LessonPaneActions::showLearnWindow(const ScheduleLesson &lesson, const QString &checkedLessonId)
{
    // The report uses the id that was checked, since the id inside the answered lesson is
    // optional.
    m_featureHttpService->makePointWhenEnterClassWithLessonid(checkedLessonId);
    m_learnWindowController = new LearnWindowController(lesson, ClassroomServices::process());
    m_learnWindowController->showWindow();
    // A material download still under way is cancelled once the classroom opens.
    if (MaterialDownloadHelper::shared().lessonId())
        MaterialDownloadHelper::shared().cancel();
}

void LessonPaneActions::learnWindowControllerDidClosed()
{
    // The pane owns the classroom's controller; it goes once its window has closed (later: the
    // notification comes from inside that window's closing).
    if (m_learnWindowController)
        m_learnWindowController->deleteLater();
    // Clearing now makes startClassHandle() and windowShouldClose() see the classroom as gone at
    // once; the QPointer would otherwise empty only when the deferred deletion happens.
    m_learnWindowController.clear();
}

// Returns false while a classroom is open, so that the main window stays, and shows the warning
// that leads back to the classroom.
bool LessonPaneActions::windowShouldClose()
{
    if (!m_learnWindowController)
        return true;
    showInClassWarning();
    return false;
}

void LessonPaneActions::checkSucceeded(const std::optional<QJsonValue> &data)
{
    logInfo(QStringLiteral("进入课堂验证成功!"));
    dismissHUD(m_validateLessonHttpService);
    const std::optional<QString> checked = m_checkingLessonId;
    // The id is reset before any return below, otherwise an unusable answer would block every
    // later press of Start Class. The copy above keeps it for the report.
    m_checkingLessonId.reset();
    if (!data || !data->isObject()) {
        logError(
            QStringLiteral("进入课堂验证失败, error = %1")
                .arg(LogText::optional(QStringLiteral("the answer is no lesson: %1").arg(JsonShape::describe(data)))));
        return;
    }
    // A classroom opened meanwhile stays the only one.
    if (m_learnWindowController || !checked)
        return;
    showLearnWindow(ScheduleLesson(*data), *checked);
}

void LessonPaneActions::checkFailed(const HttpError &error)
{
    // Clearing the id lets the user try again after a failure.
    m_checkingLessonId.reset();
    dismissHUD(m_validateLessonHttpService);
    logError(QStringLiteral("进入课堂验证失败, error = %1").arg(LogText::optional(error.description())));
}

void LessonPaneActions::featureSucceeded()
{
    logInfo(QStringLiteral("老师进入课堂记录日志成功"));
}

// A failed report is only logged; the classroom it concerns was opened without waiting for it.
void LessonPaneActions::featureFailed(const HttpError &error)
{
    logError(QStringLiteral("老师进入课堂记录日志失败, error = %1").arg(error.description()));
}

// --- memo and teaching plan ------------------------------------------------------------------------

void LessonPaneActions::showMemoHandle()
{
    const std::optional<QString> &lessonId = m_pane.lessonId();
    if (!lessonId) {
        logError(QStringLiteral("获取 memo url 失败，lessonId = nil"));
        return;
    }
    logInfo(QStringLiteral("前往memo，id = %1").arg(*lessonId));
    // The HUD goes up before the request is sent, and both memoSucceeded() and memoFailed() take
    // it down.
    if (QWidget *root = m_pane.rootController())
        ViewController::showHUD(root, m_webURLHttpService);
    m_webURLHttpService->getMemoURLWithLessonid(*lessonId);
}

void LessonPaneActions::openTeacherPDF()
{
    const std::optional<ScheduleLesson> &lesson = m_pane.lesson();
    if (!lesson || !lesson->materials || !lesson->materials->pdf_tch)
        return;
    // Only a web page opens; any other kind of address is left alone.
    if (const std::optional<QUrl> url = WebAddress::webURL(*lesson->materials->pdf_tch))
        QDesktopServices::openUrl(*url);
}

void LessonPaneActions::memoSucceeded(const std::optional<QJsonValue> &data)
{
    logInfo(QStringLiteral("获取 memo 地址成功!"));
    // The HUD is dismissed before the answer is examined, so an unusable answer does not leave it
    // on screen.
    dismissHUD(m_webURLHttpService);
    const std::optional<QUrl> url = webAddressIn(data);
    if (!url) {
        logError(QStringLiteral("无法解析数据 data = %1").arg(JsonShape::describe(data)));
        return;
    }
    logInfo(QStringLiteral("跳转到memo"));
    QDesktopServices::openUrl(*url);
}

void LessonPaneActions::memoFailed(const HttpError &error)
{
    dismissHUD(m_webURLHttpService);
    logError(QStringLiteral("获取 memo 地址失败!, error = %1").arg(LogText::optional(error.description())));
}
