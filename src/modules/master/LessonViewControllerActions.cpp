// The lesson pane's actions and the answers of its four services.
#include "modules/master/LessonViewController.h"

#include "general/http/HttpErrorCode.h"
#include "general/http/KeyFeatureHttpService.h"
#include "general/http/LessonHttpService.h"
#include "general/http/MaterialDownloadHelper.h"
#include "general/http/ValidateLessonHttpService.h"
#include "general/http/WebURLHttpService.h"
#include "general/utils/FolderTask.h"
#include "general/utils/Localized.h"
#include "general/utils/logger/Log.h"
#include "general/views/AlertView.h"
#include "general/views/NSHoverButton.h"
#include "general/views/PieChartView.h"
#include "general/views/ViewController.h"
#include "general/views/ViewStyle.h"
#include "modules/learn/classroom/LearnWindowController.h"
#include "modules/learn/classroom/PVLearnController.h"
#include "modules/master/JsonShape.h"
#include "modules/master/LogText.h"
#include "modules/master/WebAddress.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QJsonObject>

namespace {

// An object whose values are all texts, with a web address under "url".
std::optional<QUrl> webAddressIn(const std::optional<QJsonValue> &data)
{
    // A missing answer and one that is not an object both count as no address.
    if (!data || !data->isObject())
        return std::nullopt;
    const QJsonObject object = data->toObject();
    // One value of another kind rejects the whole answer: a good "url" beside "code": 0 gives no
    // address.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
    }
    // An absent key reads as undefined, which is no text, so an empty object, which passes the
    // loop above, ends here.
    if (!object.value(QStringLiteral("url")).isString())
        return std::nullopt;
    return WebAddress::webURL(object.value(QStringLiteral("url")).toString());
}

} // namespace

// --- entering the class --------------------------------------------------------------------------

void LessonViewController::startClassHandle()
{
    // A press passes three gates before a check is sent: the pane has an id, no classroom is open,
    // and no check is under way.
    if (!m_lessonId) {
        logError(QStringLiteral("进入课程验证失败，lessonId = nil"));
        return;
    }
    logInfo(QStringLiteral("进入课堂，lessonid = %1").arg(*m_lessonId));
    // With the classroom on lesson "7", a press on "7" brings its window forward and a press on
    // "9" shows the warning. Neither sends a check.
    if (m_learnWindowController) {
        if (classroomLessonId() == m_lessonId)
            bringClassroomToFront();
        else
            showInClassWarning();
        return;
    }
    // One check at a time: a second press would open a second classroom.
    if (m_checkingLessonId)
        return;
    // Set before the request and cleared by its answer or failure; left set, it would block every
    // later press. It also keeps the id that was checked, since the pane may show another lesson
    // when the answer comes.
    m_checkingLessonId = m_lessonId;
    if (m_rootController)
        ViewController::showHUD(m_rootController, m_validateLessonHttpService);
    m_validateLessonHttpService->validateLessonBy(*m_lessonId);
}

std::optional<QString> LessonViewController::classroomLessonId() const
{
    // Unset when there is no classroom, when the classroom has no lesson, or when that lesson has
    // no id. startClassHandle compares it with an id that is set, so an unknown classroom lesson
    // leads to the warning and not to the front.
    if (!m_learnWindowController)
        return std::nullopt;
    const std::optional<ScheduleLesson> lesson = m_learnWindowController->learnController()->lesson();
    return lesson ? lesson->id : std::nullopt;
}

void LessonViewController::bringClassroomToFront()
{
    if (!m_learnWindowController)
        return;
    // raise() only changes the stacking; activateWindow() is what asks for the keyboard focus.
    if (QWidget *window = m_learnWindowController->window()) {
        window->raise();
        window->activateWindow();
    }
}

void LessonViewController::showInClassWarning()
{
    // The button may be pressed much later. The weak pointer covers a pane that is gone by then,
    // and bringClassroomToFront checks again for a classroom that has closed.
    const QPointer<LessonViewController> weak(this);
    auto *alert = new AlertView(Localized(QStringLiteral("Lesson.InClass.Warning")),
                                Localized(QStringLiteral("Lesson.InClass.Ok")), [weak](QAbstractButton *) {
                                    if (weak)
                                        weak->bringClassroomToFront();
                                });
    alert->open();
}

void LessonViewController::showLearnWindow(const ScheduleLesson &lesson, const QString &checkedLessonId)
{
    // Entry is recorded under the id the check was sent for, not the one in the answer. The reply
    // to this request is only logged, so a failure does not keep the teacher out.
    m_featureHttpService->makePointWhenEnterClassWithLessonid(checkedLessonId);
    // Stored before the window shows, so from then on a press or a close of the main window finds
    // the classroom open.
    m_learnWindowController = new LearnWindowController(lesson, ClassroomServices::process());
    m_learnWindowController->showWindow();
    // Entering a class stops the running download whichever lesson it belongs to, not just the one
    // being entered.
    if (MaterialDownloadHelper::shared().lessonId())
        MaterialDownloadHelper::shared().cancel();
}

void LessonViewController::learnWindowControllerDidClosed()
{
    // The pane owns the classroom's controller; it goes once its window has closed (later: the
    // notification comes from inside that window's closing).
    if (m_learnWindowController)
        m_learnWindowController->deleteLater();
    // deleteLater() leaves the object alive until the event loop runs, so the pointer would not go
    // null by itself yet. Cleared now, the main window can close and a new class can start at
    // once.
    m_learnWindowController.clear();
}

bool LessonViewController::windowShouldClose()
{
    // Asking has a side effect: a refusal also shows the warning, so this should be called only
    // for a real attempt to close.
    if (!m_learnWindowController)
        return true;
    showInClassWarning();
    return false;
}

bool LessonViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The order of the tests matters: windowShouldClose() can raise an alert, so it is reached
    // only for a close event of the guarded window.
    if (watched == m_guardedWindow && event->type() == QEvent::Close && !windowShouldClose()) {
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// --- memo and teaching plan ------------------------------------------------------------------------

void LessonViewController::showMemoHandle()
{
    if (!m_lessonId) {
        logError(QStringLiteral("获取 memo url 失败，lessonId = nil"));
        return;
    }
    logInfo(QStringLiteral("前往memo，id = %1").arg(*m_lessonId));
    // The overlay is shown for the memo service, and the answers name the same service when they
    // dismiss it, so it stays apart from the overlays of the lesson load and the class check.
    if (m_rootController)
        ViewController::showHUD(m_rootController, m_webURLHttpService);
    m_webURLHttpService->getMemoURLWithLessonid(*m_lessonId);
}

void LessonViewController::openTeacherPDF()
{
    // The lesson, its materials and the plan's address may each be missing; they are tested from
    // the outside in, because each is reached through the one before.
    if (!m_lesson || !m_lesson->materials || !m_lesson->materials->pdf_tch)
        return;
    // Only a web page opens; any other kind of address is left alone.
    if (const std::optional<QUrl> url = WebAddress::webURL(*m_lesson->materials->pdf_tch))
        QDesktopServices::openUrl(*url);
}

// --- courseware --------------------------------------------------------------------------------------

void LessonViewController::downResourcesHandle()
{
    logInfo(QStringLiteral("下载资源"));
    // Both are needed: the lesson says which files there are, the id says whose download is
    // running.
    if (!m_lesson || !m_lessonId)
        return;
    const ScheduleLesson lesson = *m_lesson;
    // A lesson with all its files never gets as far as the helper, so a press on it can neither
    // start nor cancel a download.
    if (lesson.isResourcesDownloaded()) {
        logInfo(QStringLiteral("已下载资源就打开课程资源路径"));
        // Only the first resource's folder is opened, and the list may be unset or empty, so both
        // are tested before first() is called.
        if (lesson.resources && !lesson.resources->isEmpty())
            FolderTask::openFolder(lesson.resources->first()->localFolder());
        return;
    }
    // The helper's id gives three cases: none running starts this lesson's download, this lesson's
    // own is cancelled, and another lesson's is left running with a message.
    const std::optional<QString> running = MaterialDownloadHelper::shared().lessonId();
    if (!running) {
        downloadLessonResources();
    } else if (*running == *m_lessonId) {
        logInfo(QStringLiteral("取消下载"));
        MaterialDownloadHelper::shared().cancel();
    } else if (m_rootController) {
        ViewController::showHUDTextOnly(m_rootController, QStringLiteral("Downloading, please try again later."), 1);
    }
}

std::optional<QList<ResourcePair>> LessonViewController::lessonResourcePaths() const
{
    // No lesson is told apart from a lesson with nothing to fetch: the first gives no list and
    // stops downloadLessonResources, the second may give an empty list and does not.
    if (!m_lesson)
        return std::nullopt;
    return m_lesson->resourcePaths();
}

void LessonViewController::downloadLessonResources()
{
    const std::optional<QList<ResourcePair>> pairs = lessonResourcePaths();
    if (!pairs || !m_lessonId)
        return;
    // Three parallel lists: the entries at one index describe one file, so all three are appended
    // together. With two pairs, files[1], destinations[1] and checksums[1] belong to the second.
    QStringList files, destinations, checksums, rejected;
    for (const ResourcePair &pair : *pairs) {
        files.append(pair.path);
        destinations.append(pair.local);
        checksums.append(pair.md5);
    }
    for (const AnyLessonResource &resource : m_lesson->resources.value_or(QList<AnyLessonResource>())) {
        // A resource that has a remote path but yields no pair is not in the lists above, so the
        // helper cannot report it. It is noted by name, else by id, else as "?", and turns an
        // otherwise good download into a failed one.
        if (resource.hasRemotePath() && !resource.downloadPair())
            rejected.append(resource->name().value_or(resource->id().value_or(QStringLiteral("?"))));
    }
    // The download belongs to this lesson: its lines name it, whatever the pane shows later.
    const QString startedFor = *m_lessonId;
    const QString idText = LogText::optional(startedFor);
    logInfo(QStringLiteral("開始下載 lessonid = %1 所有資源").arg(idText));
    // Shown without comparing ids, because the download starts for the lesson the pane shows right
    // now.
    m_downloadProgressView->show();
    // The helper is shared by the process and may outlive the pane, so the callbacks hold the pane
    // weakly and take copies of the texts they log.
    const QPointer<LessonViewController> weak(this);
    MaterialDownloadHelper::shared().download(
        startedFor, files, destinations,
        [weak, startedFor, idText](float progress) {
            logDebug(QStringLiteral("下載 lessonid = %1 所有資源進度: %2").arg(idText, LogText::floatText(progress)));
            // Progress is logged throughout, but the ring moves only while the pane shows the
            // lesson the download started for. Switching to "9" while "7" downloads leaves the
            // ring alone.
            if (weak && weak->m_lessonId == startedFor)
                weak->m_downloadProgressView->setProgress(progress);
        },
        [weak, startedFor, idText, destinations, rejected](const std::optional<QUrl> &,
                                                           const std::optional<QNetworkRequest> &,
                                                           const std::optional<HttpError> &error) {
            // Success is assumed and then ruled out step by step: cancelled, failed with an error,
            // resources that had no local place, and files missing on disk.
            DownloadEnd end = DownloadEnd::succeeded;
            if (error && error->isCancelled()) {
                end = DownloadEnd::cancelled;
            } else if (error) {
                logError(QStringLiteral("下載 lessonid = %1 所有資源失敗: %2").arg(idText, error->description()));
                end = DownloadEnd::failed;
            } else if (!rejected.isEmpty()) {
                logError(QStringLiteral("下載 lessonid = %1 所有資源失敗: no safe local path for %2")
                             .arg(idText, rejected.join(QStringLiteral(", "))));
                end = DownloadEnd::failed;
            } else {
                // The files are looked up even when no error came. Of three destinations with the
                // second missing, that one is logged and the third is not looked at.
                for (const QString &destination : destinations) {
                    if (!QFileInfo::exists(destination)) {
                        logError(QStringLiteral("下載 lessonid = %1 所有資源失敗: %2 is missing")
                                     .arg(idText, QFileInfo(destination).fileName()));
                        end = DownloadEnd::failed;
                        break;
                    }
                }
                if (end == DownloadEnd::succeeded)
                    logInfo(QStringLiteral("下載 lessonid = %1 所有資源成功").arg(idText));
            }
            // The outcome is already logged at this point; only the display needs the pane.
            if (weak)
                weak->downloadEnded(startedFor, end);
        },
        checksums);
}

void LessonViewController::downloadEnded(const QString &startedFor, DownloadEnd end)
{
    // Worked out once for both uses below. A pane with no id compares unequal to any text, so it
    // counts as showing another lesson.
    const bool showsThatLesson = m_lessonId == startedFor;
    if (showsThatLesson)
        m_downloadProgressView->hide();
    QString text;
    switch (end) {
    case DownloadEnd::cancelled:
        text = QStringLiteral("取消下载");
        break;
    case DownloadEnd::failed:
        text = QStringLiteral("下载失败");
        break;
    case DownloadEnd::succeeded:
        text = QStringLiteral("Class resources download successful!");
        // The image belongs to the lesson on screen, so it changes only when that is the one that
        // finished. The success message shows either way.
        if (showsThatLesson)
            m_downResourcesButton->setImage(ViewStyle::namedImage(QStringLiteral("lesson_loaded")));
        break;
    }
    if (m_rootController)
        ViewController::showHUDTextOnly(m_rootController, text, 1);
}

// --- answers ---------------------------------------------------------------------------------------

void LessonViewController::httpServiceSuccessedWithResponseData(HttpService *service,
                                                                const std::optional<QNetworkRequest> &,
                                                                const std::optional<QJsonValue> &data)
{
    // This answer only leaves a log line, since the classroom opens without waiting for it.
    if (service == m_featureHttpService) {
        logInfo(QStringLiteral("老师进入课堂记录日志成功"));
    } else if (service == m_webURLHttpService) {
        logInfo(QStringLiteral("获取 memo 地址成功!"));
        // The overlay goes before the answer is looked at, so an unusable answer does not leave it
        // standing.
        if (m_rootController)
            ViewController::dismissHUDWithAnimated(m_rootController, m_webURLHttpService, false);
        memoAnswer(data);
    } else if (service == m_validateLessonHttpService) {
        logInfo(QStringLiteral("进入课堂验证成功!"));
        if (m_rootController)
            ViewController::dismissHUDWithAnimated(m_rootController, m_validateLessonHttpService, false);
        checkAnswer(data);
    } else if (service == m_lessonHttpService) {
        // The overlay is left to lessonAnswer, unlike in the two branches above, because an answer
        // that is out of date must not hide the overlay of a newer load.
        logInfo(QStringLiteral("刷新课程详情成功!"));
        lessonAnswer(data);
    } else {
        logWarning(QStringLiteral("未处理 Http Service successed 回调..."));
    }
}

void LessonViewController::memoAnswer(const std::optional<QJsonValue> &data)
{
    // Nothing opens unless the whole answer passes webAddressIn.
    const std::optional<QUrl> url = webAddressIn(data);
    if (!url) {
        logError(QStringLiteral("无法解析数据 data = %1").arg(JsonShape::describe(data)));
        return;
    }
    logInfo(QStringLiteral("跳转到memo"));
    QDesktopServices::openUrl(*url);
}

void LessonViewController::checkAnswer(const std::optional<QJsonValue> &data)
{
    // Taken out and cleared before anything can return, so after an unusable answer the next press
    // can send a new check.
    const std::optional<QString> checked = m_checkingLessonId;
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
    // The lesson comes from the answer, the id from the press that asked. The pane's current id
    // plays no part, so changing the selection during the check does not change which class opens.
    showLearnWindow(ScheduleLesson(*data), *checked);
}

void LessonViewController::lessonAnswer(const std::optional<QJsonValue> &data)
{
    // An answer for a lesson the pane no longer shows changes nothing.
    if (!m_requestedLessonId || m_requestedLessonId != m_lessonId)
        return;
    if (m_rootController)
        ViewController::dismissHUDWithAnimated(m_rootController, m_lessonHttpService, false);
    // The overlay is already gone here, so an unusable answer ends in the placeholder and not in
    // an endless wait.
    if (!data || !data->isObject()) {
        logError(
            QStringLiteral("刷新课程详情失败, error = the answer is no lesson: %1").arg(JsonShape::describe(data)));
        ViewController::showNoDataView(this, ViewController::EmptyDataType::normal);
        return;
    }
    ViewController::dismissNoDataView(this);
    setLesson(ScheduleLesson(*data));
}

void LessonViewController::httpServiceFailedWithError(HttpService *service, const std::optional<QNetworkRequest> &,
                                                      const HttpError &error)
{
    if (service == m_featureHttpService) {
        logError(QStringLiteral("老师进入课堂记录日志失败, error = %1").arg(error.description()));
    } else if (service == m_webURLHttpService) {
        if (m_rootController)
            ViewController::dismissHUDWithAnimated(m_rootController, m_webURLHttpService, false);
        logError(QStringLiteral("获取 memo 地址失败!, error = %1").arg(LogText::optional(error.description())));
    } else if (service == m_validateLessonHttpService) {
        // A failed check must free the button too; otherwise the first failure would block
        // entering any class from this pane.
        m_checkingLessonId.reset();
        if (m_rootController)
            ViewController::dismissHUDWithAnimated(m_rootController, m_validateLessonHttpService, false);
        logError(QStringLiteral("进入课堂验证失败, error = %1").arg(LogText::optional(error.description())));
    } else if (service == m_lessonHttpService) {
        // No overlay is dismissed here, because lessonFailure must first rule out a cancelled
        // request.
        lessonFailure(error);
    } else {
        logWarning(QStringLiteral("未处理 Http Service failedWithError 回调..."));
    }
}

void LessonViewController::lessonFailure(const HttpError &error)
{
    // A request replaced by a newer one: the newer one owns the screen.
    if (!error.isDataError() && error.isCancelled())
        return;
    if (m_rootController)
        ViewController::dismissHUDWithAnimated(m_rootController, m_lessonHttpService, false);
    // Returns before the code is compared below, so an unusable answer never offers the network
    // retry.
    if (const HttpDataError *dataError = error.dataError()) {
        logError(QStringLiteral("刷新课程详情失败, error = %1").arg(dataError->description()));
        ViewController::showNoDataView(this, ViewController::EmptyDataType::normal);
        return;
    }
    logError(QStringLiteral("刷新课程详情失败, NSError = %1").arg(error.description()));
    // The retry runs loadLesson in the foreground, which asks for the lesson the pane has at that
    // moment, not the one that failed.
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
