/*
 * Runs one download of everything the timetable lists, through the shared MaterialDownloadHelper.
 * The lesson id the helper reports decides whether a click asks, cancels or only shows a busy
 * message; confirming starts a run under allLessonsDownloadId. The callbacks hold this widget
 * weakly, because a run may end after it is gone. The end is first judged from the error, the
 * left-out names and the files on disk, and only then shown.
 */
#include "modules/master/ScheduleDownloadAll.h"

#include "general/http/MaterialDownloadHelper.h"
#include "general/utils/Localized.h"
#include "general/utils/logger/Log.h"
#include "general/views/AlertView.h"
#include "general/views/ViewController.h"
#include "general/views/ViewStyle.h"
#include "modules/master/LogText.h"
#include "modules/master/ScheduleUX.h"
#include "modules/master/ScheduleViewController.h"

#include <QFileInfo>

namespace {

const QString kDownloadQuestion = QStringLiteral(
    "Clicking the \"Ok\" button to download all the resources of classes for both today and tomorrow by "
    "One-Click,  including materials, audios, and videos.\n Please download it at non-classing time for it "
    "may take longer time to download all these resources.");

using DownloadAllEnd = ScheduleDownloadAll::DownloadAllEnd;

// How a run of the download of all ended, logged. Success needs every file of the run on disk and
// no resource left out for want of a safe local place.
DownloadAllEnd judgeDownloadAll(const std::optional<HttpError> &error, const QStringList &destinations,
                                const QStringList &rejected)
{
    // A cancel also arrives as an error, so it is told apart first and is not logged as a failure.
    if (error) {
        if (error->isCancelled())
            return DownloadAllEnd::cancelled;
        logError(QStringLiteral("下載所有資源失敗: %1").arg(error->description()));
        return DownloadAllEnd::failed;
    }
    // Left-out names have no entry among the destinations, so the loop below could not notice
    // them. One such name fails the run even if every file arrived.
    if (!rejected.isEmpty()) {
        logError(
            QStringLiteral("下載所有資源失敗: no safe local path for %1").arg(rejected.join(QStringLiteral(", "))));
        return DownloadAllEnd::failed;
    }
    // An empty list passes, so a run with no files, no error and no left-out names counts as
    // succeeded.
    for (const QString &destination : destinations) {
        if (!QFileInfo::exists(destination)) {
            logError(QStringLiteral("下載所有資源失敗: %1 is missing").arg(QFileInfo(destination).fileName()));
            return DownloadAllEnd::failed;
        }
    }
    logInfo(QStringLiteral("下載所有資源成功"));
    return DownloadAllEnd::succeeded;
}

// A free function, so that success can still be announced once the widget is gone.
void showDownloadAllSuccess()
{
    auto *alert = new AlertView(QStringLiteral("All class resources download successful!"), QStringLiteral("ok"), {});
    alert->open();
}

} // namespace

ScheduleDownloadAll::ScheduleDownloadAll(ScheduleViewController &pane, QWidget *parent) : QWidget(parent), m_pane(pane)
{
    setFixedSize(40, 40);
    m_downResourcesButton = new NSHoverButton(this);
    m_downResourcesButton->setObjectName(QStringLiteral("downResourcesButton"));
    m_downResourcesButton->setGeometry(0, 0, 40, 40);
    m_downResourcesButton->setImage(ViewStyle::namedImage(QStringLiteral("schedule_download")));
    m_downResourcesButton->setToolTip(Localized(QStringLiteral("Schedule.DownloadAll")));
    const QPointer<ScheduleDownloadAll> weak(this);
    m_downResourcesButton->setMouseEnterHandle([weak](QWidget *view) {
        auto *button = qobject_cast<NSHoverButton *>(view);
        // With everything downloaded the button shows "lesson_loaded", which hovering must not
        // replace. The image also stays put while there is no timetable, as isAllDownloaded() is
        // then true.
        if (weak && button && !weak->isAllDownloaded())
            button->setImage(ViewStyle::namedImage(QStringLiteral("schedule_download_hover")));
    });
    m_downResourcesButton->setMouseExitedHandle([weak](QWidget *view) {
        auto *button = qobject_cast<NSHoverButton *>(view);
        if (weak && button && !weak->isAllDownloaded())
            button->setImage(ViewStyle::namedImage(QStringLiteral("schedule_download")));
    });
    connect(m_downResourcesButton, &QPushButton::clicked, this, [this] { downloadHandle(); });
    // Created after the button, so as a later sibling it is stacked above it.
    m_downloadProgressView = new PieChartView(this);
    m_downloadProgressView->setObjectName(QStringLiteral("downloadProgressView"));
    m_downloadProgressView->setGeometry(0, 0, 40, 40);
    // The ring shows the download; clicks go through to the button beneath.
    m_downloadProgressView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_downloadProgressView->hide();
}

void ScheduleDownloadAll::showTextOnly(const QString &text)
{
    // Without a root controller the message is dropped.
    if (QWidget *root = m_pane.rootController())
        ViewController::showHUDTextOnly(root, text, 1);
}

// True without a timetable and for one with no days. updateDownloadButton() then disables the
// button, and downloadAllLessonResources() returns at once.
bool ScheduleDownloadAll::isAllDownloaded() const
{
    const std::optional<QList<ScheduleDate>> &dates = m_pane.dates();
    if (!dates)
        return true;
    for (const ScheduleDate &day : *dates) {
        if (!day.isDownloaded())
            return false;
    }
    return true;
}

void ScheduleDownloadAll::updateDownloadButton()
{
    // Asked once, so the image and the enabled state cannot disagree.
    const bool done = isAllDownloaded();
    m_downResourcesButton->setImage(
        ViewStyle::namedImage(done ? QStringLiteral("lesson_loaded") : QStringLiteral("schedule_download")));
    m_downResourcesButton->setEnabled(!done);
    m_pane.tableView()->reloadData();
}

std::optional<QList<ResourcePair>> ScheduleDownloadAll::resourcePaths() const
{
    const std::optional<QList<ScheduleDate>> &dates = m_pane.dates();
    if (!dates)
        return std::nullopt;
    QList<ResourcePair> pairs;
    for (const ScheduleDate &day : *dates)
        pairs += day.resourcePaths();
    return pairs;
}

void ScheduleDownloadAll::downloadHandle()
{
    logInfo(QStringLiteral("弹框提示是否下载所有教材？"));
    // The id doubles as the busy flag: no value means that no download is running.
    const std::optional<QString> running = MaterialDownloadHelper::shared().lessonId();
    if (!running) {
        const QPointer<ScheduleDownloadAll> weak(this);
        auto *alert =
            new AlertView(kDownloadQuestion, QStringLiteral("Cancel"), QStringLiteral("OK"), [weak](QAbstractButton *) {
                logInfo(QStringLiteral("确认下载"));
                if (weak)
                    weak->downloadAllLessonResources();
            });
        alert->open();
    } else if (*running == QLatin1String(ScheduleUX::allLessonsDownloadId)) {
        // Only the run started by this widget is cancelled here; another lesson's download gets
        // the busy message below.
        MaterialDownloadHelper::shared().cancel();
    } else {
        showTextOnly(QStringLiteral("Downloading, please try again later."));
    }
}

void ScheduleDownloadAll::downloadAllLessonResources()
{
    // Checked again because the files may have arrived between the click and the confirmation.
    if (isAllDownloaded())
        return;
    const std::optional<QList<ResourcePair>> pairs = resourcePaths();
    if (!pairs)
        return;
    // The lesson pane may have started its download while the question was up.
    if (MaterialDownloadHelper::shared().lessonId()) {
        showTextOnly(QStringLiteral("Downloading, please try again later."));
        return;
    }
    const auto [files, destinations, checksums] = DownloadLists::of(*pairs);
    QStringList rejected;
    // The timetable can be dereferenced here because resourcePaths() returned a list above, which
    // it does only when there is one. A day without times adds nothing.
    for (const ScheduleDate &day : *m_pane.dates()) {
        for (const ScheduleTime &slot : day.times.value_or(QList<ScheduleTime>()))
            rejected += AnyLessonResource::unplacedNames(slot.resources);
    }
    logInfo(QStringLiteral("開始下載所有資源"));
    // Shown before the call, so that an end reported from within download() would still find the
    // ring up and hide it.
    m_downloadProgressView->show();
    const QPointer<ScheduleDownloadAll> weak(this);
    // The end callback copies the destinations and left-out names, so the run is judged by what it
    // set out to fetch even if the timetable changes meanwhile.
    MaterialDownloadHelper::shared().download(
        QString::fromLatin1(ScheduleUX::allLessonsDownloadId), files, destinations,
        [weak](float progress) {
            logDebug(QStringLiteral("下載所有資源進度: %1").arg(LogText::floatText(progress)));
            if (weak)
                weak->m_downloadProgressView->setProgress(progress);
        },
        [weak, destinations, rejected](const std::optional<QUrl> &, const std::optional<QNetworkRequest> &,
                                       const std::optional<HttpError> &error) {
            // Judged before the widget is checked, so the outcome is logged either way. Without
            // the widget only a success is still shown; a cancel or failure ends silently.
            const DownloadAllEnd end = judgeDownloadAll(error, destinations, rejected);
            if (weak)
                weak->downloadAllEnded(end);
            else if (end == DownloadAllEnd::succeeded)
                showDownloadAllSuccess();
        },
        checksums);
}

void ScheduleDownloadAll::downloadAllEnded(DownloadAllEnd end)
{
    // Every ending hides the ring. A cancel or failure leaves the button as it was, so another
    // click can ask again.
    m_downloadProgressView->hide();
    switch (end) {
    case DownloadAllEnd::cancelled:
        showTextOnly(QStringLiteral("取消下载"));
        break;
    case DownloadAllEnd::failed:
        showTextOnly(QStringLiteral("下载失败"));
        break;
    case DownloadAllEnd::succeeded:
        // Asks the listed days again instead of relying on this run's success: if the timetable
        // gained a lesson meanwhile that is not downloaded, the button stays enabled.
        updateDownloadButton();
        showDownloadAllSuccess();
        break;
    }
}
