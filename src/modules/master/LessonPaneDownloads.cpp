/*
 * Decides from the lesson's files and the shared MaterialDownloadHelper what a press of the
 * download button does, and follows a started download to its end. The helper's running lesson id
 * is the state a press turns on. A start hands the helper the file lists with two callbacks, which
 * carry the id the download began with, as the pane may show another lesson by the time they run.
 * The completion callback settles on one outcome, and downloadEnded turns that into the ring, the
 * button image and a message.
 */
#include "modules/master/LessonPaneDownloads.h"

#include "general/http/MaterialDownloadHelper.h"
#include "general/utils/FolderTask.h"
#include "general/utils/logger/Log.h"
#include "general/views/NSHoverButton.h"
#include "general/views/PieChartView.h"
#include "general/views/ViewController.h"
#include "general/views/ViewStyle.h"
#include "modules/master/LessonPaneDetails.h"
#include "modules/master/LogText.h"

#include <QFileInfo>
#include <QPointer>

LessonPaneDownloads::LessonPaneDownloads(LessonPaneReaders pane, LessonPaneDetails *details, QObject *parent)
    : QObject(parent)
    , m_pane(std::move(pane))
    , m_details(details)
{
}

void LessonPaneDownloads::downResourcesHandle()
{
    logInfo(QStringLiteral("下载资源"));
    const std::optional<QString> &lessonId = m_pane.lessonId();
    if (!m_pane.lesson() || !lessonId)
        return;
    // A copy, so the steps below work on one lesson even if the pane replaces its own meanwhile.
    const ScheduleLesson lesson = *m_pane.lesson();
    // Tested before the helper is asked, so a complete lesson opens its folder even while another
    // lesson downloads.
    if (lesson.isResourcesDownloaded()) {
        logInfo(QStringLiteral("已下载资源就打开课程资源路径"));
        // The first resource's folder stands for the whole lesson; a lesson without resources
        // opens nothing.
        if (lesson.resources && !lesson.resources->isEmpty())
            FolderTask::openFolder(lesson.resources->first()->localFolder());
        return;
    }
    // With "7" running, a press on lesson "7" cancels it, while a press on "9" only shows the
    // message and leaves the download alone.
    const std::optional<QString> running = MaterialDownloadHelper::shared().lessonId();
    if (!running) {
        downloadLessonResources();
    } else if (*running == *lessonId) {
        logInfo(QStringLiteral("取消下载"));
        MaterialDownloadHelper::shared().cancel();
    } else if (QWidget *root = m_pane.rootController()) {
        ViewController::showHUDTextOnly(root, QStringLiteral("Downloading, please try again later."), 1);
    }
}

std::optional<QList<ResourcePair>> LessonPaneDownloads::lessonResourcePaths() const
{
    if (!m_pane.lesson())
        return std::nullopt;
    return m_pane.lesson()->resourcePaths();
}

void LessonPaneDownloads::downloadLessonResources()
{
    const std::optional<QList<ResourcePair>> pairs = lessonResourcePaths();
    if (!pairs || !m_pane.lessonId())
        return;
    const auto [files, destinations, checksums] = DownloadLists::of(*pairs);
    // Resources without a local place are noted now, since the completion callback needs them to
    // tell a partial download from a full one. The lesson is set here, because the pairs came from
    // it.
    const QStringList rejected = AnyLessonResource::unplacedNames(m_pane.lesson()->resources);
    // The download belongs to this lesson: its lines name it, whatever the pane shows later.
    const QString startedFor = *m_pane.lessonId();
    const QString idText = LogText::optional(startedFor);
    logInfo(QStringLiteral("開始下載 lessonid = %1 所有資源").arg(idText));
    m_details->downloadProgressView()->show();
    // The callbacks may run after this object is gone. The log lines use captured copies and are
    // still written; what touches the pane goes through the weak pointer.
    const QPointer<LessonPaneDownloads> weak(this);
    MaterialDownloadHelper::shared().download(
        startedFor, files, destinations,
        [weak, startedFor, idText](float progress) {
            logDebug(QStringLiteral("下載 lessonid = %1 所有資源進度: %2").arg(idText, LogText::floatText(progress)));
            if (weak && weak->m_pane.lessonId() == startedFor)
                weak->m_details->downloadProgressView()->setProgress(progress);
        },
        [weak, startedFor, idText, destinations, rejected](const std::optional<QUrl> &,
                                                           const std::optional<QNetworkRequest> &,
                                                           const std::optional<HttpError> &error) {
            // Cancellation is tested before other errors because it also arrives as an error, and
            // it must not be logged as a failure.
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
                // No error is not enough for success: each destination must exist on disk, and the
                // first one missing settles the outcome.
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
            if (weak)
                weak->downloadEnded(startedFor, end);
        },
        checksums);
}

void LessonPaneDownloads::downloadEnded(const QString &startedFor, DownloadEnd end)
{
    // An unset id equals no text, so a pane without a lesson leaves the ring and the button as
    // they are. The message below still shows.
    const bool showsThatLesson = m_pane.lessonId() == startedFor;
    if (showsThatLesson)
        m_details->downloadProgressView()->hide();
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
        if (showsThatLesson)
            m_details->downResourcesButton()->setImage(ViewStyle::namedImage(QStringLiteral("lesson_loaded")));
        break;
    }
    if (QWidget *root = m_pane.rootController())
        ViewController::showHUDTextOnly(root, text, 1);
}
