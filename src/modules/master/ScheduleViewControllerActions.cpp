// The timetable pane's actions, the answers of its two services and the download of all courseware.
#include "modules/master/ScheduleViewController.h"

#include "general/http/HttpErrorCode.h"
#include "general/http/MaterialDownloadHelper.h"
#include "general/http/ScheduleHttpServices.h"
#include "general/http/SynchDownloadService.h"
#include "general/http/WebURLHttpService.h"
#include "general/utils/Color.h"
#include "general/utils/DispatchTimer.h"
#include "general/utils/Localized.h"
#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/utils/logger/Log.h"
#include "general/views/AlertView.h"
#include "general/views/NSHoverButton.h"
#include "general/views/NSImageView.h"
#include "general/views/PieChartView.h"
#include "general/views/Storyboard.h"
#include "general/views/ViewController.h"
#include "general/views/ViewDecorations.h"
#include "general/views/ViewStyle.h"
#include "modules/login/controllers/SettingPresenter.h"
#include "modules/login/manager/UserProfile.h"
#include "modules/master/EmptyScheduleCell.h"
#include "modules/master/JsonShape.h"
#include "modules/master/LogText.h"
#include "modules/master/ScheduleDateCell.h"
#include "modules/master/ScheduleTableView.h"
#include "modules/master/ScheduleTableViewDataSource.h"
#include "modules/master/ScheduleTableViewDelegate.h"
#include "modules/master/ScheduleTimeCell.h"
#include "modules/master/WebAddress.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// The question downloadHandle() puts up before a run of all courseware starts; nothing is fetched
// until the teacher confirms it.
const QString kDownloadQuestion = QStringLiteral(
    "Clicking the \"Ok\" button to download all the resources of classes for both today and tomorrow by "
    "One-Click,  including materials, audios, and videos.\n Please download it at non-classing time for it "
    "may take longer time to download all these resources.");

using DownloadAllEnd = ScheduleViewController::DownloadAllEnd;

// How a run of the download of all ended, logged. Success needs every file of the run on disk and
// no resource left out for want of a safe local place.
DownloadAllEnd judgeDownloadAll(const std::optional<HttpError> &error, const QStringList &destinations,
                                const QStringList &rejected)
{
    // The error comes first, because the files on disk say little about a run that broke off. A
    // cancelled run is told apart before the log call, so stopping on purpose leaves no error in
    // the log.
    if (error) {
        if (error->isCancelled())
            return DownloadAllEnd::cancelled;
        logError(QStringLiteral("下載所有資源失敗: %1").arg(error->description()));
        return DownloadAllEnd::failed;
    }
    // A rejected resource never entered the destinations, so the disk check below cannot notice
    // it. With five resources and one rejected, all four destinations may exist and the run still
    // counts as failed.
    if (!rejected.isEmpty()) {
        logError(
            QStringLiteral("下載所有資源失敗: no safe local path for %1").arg(rejected.join(QStringLiteral(", "))));
        return DownloadAllEnd::failed;
    }
    // A run that ended without an error still has to show its files: the first missing destination
    // makes it a failure. Only the file name is logged, not the full path. With no destinations
    // and nothing rejected the loop is skipped and the run counts as a success.
    for (const QString &destination : destinations) {
        if (!QFileInfo::exists(destination)) {
            logError(QStringLiteral("下載所有資源失敗: %1 is missing").arg(QFileInfo(destination).fileName()));
            return DownloadAllEnd::failed;
        }
    }
    logInfo(QStringLiteral("下載所有資源成功"));
    return DownloadAllEnd::succeeded;
}

// A free function that needs no pane, because the download's completion also calls it when the
// pane is already gone.
void showDownloadAllSuccess()
{
    auto *alert = new AlertView(QStringLiteral("All class resources download successful!"), QStringLiteral("ok"), {});
    alert->open();
}

} // namespace

// --- actions -----------------------------------------------------------------------------------

void ScheduleViewController::settingHandle()
{
    logInfo(QStringLiteral("前往设置页面"));
    presentSettings(std::nullopt);
}

void ScheduleViewController::showSettingAboutView()
{
    // The About page, not the first one: that is the device test, which turns camera and
    // microphone on.
    presentSettings(2);
}

// Shared by the settings button, which passes no row, and showSettingAboutView(), which passes row
// 2.
void ScheduleViewController::presentSettings(std::optional<int> selectedRow)
{
    SettingPresenter::presentSettingViewController(this, selectedRow, false);
}

void ScheduleViewController::avatarButtonHandle()
{
    logInfo(QStringLiteral("前往个人中心"));
    // The overlay is registered under the service that will answer, and both answer handlers take
    // it away with that same service as the key. Without a root the request still goes out, only
    // with no overlay.
    if (m_rootController)
        ViewController::showHUD(m_rootController, m_webURLHttpService);
    m_webURLHttpService->getTeacherCenterURL();
}

void ScheduleViewController::reloadButtonHandle()
{
    logInfo(QStringLiteral("刷新schedule列表"));
    reload(false);
}

// Entry point of the reload button, the retry on the no-network placeholder and quiet refreshes.
// The answer arrives later in one of the two httpService... handlers, which tell the services
// apart by pointer.
void ScheduleViewController::reload(bool isBackground)
{
    // A quiet reload never replaces a pending query: that one may be a foreground load whose
    // answer still has to choose the slot.
    if (isBackground && m_scheduleHttpService->request())
        return;
    // A foreground load goes on even while a query is pending. If that makes the older query end
    // as cancelled, the failure handler ignores it and leaves this overlay up.
    if (!isBackground && m_rootController)
        ViewController::showHUD(m_rootController, m_scheduleHttpService);
    // Set only after the early return above, so a skipped quiet reload does not relabel the
    // pending query, and before the request, so the flag already fits when the answer comes.
    m_isBackgroundRefresh = isBackground;
    m_scheduleHttpService->getSchedule();
}

// --- answers -----------------------------------------------------------------------------------

void ScheduleViewController::httpServiceSuccessedWithResponseData(HttpService *service,
                                                                  const std::optional<QNetworkRequest> &,
                                                                  const std::optional<QJsonValue> &data)
{
    // One delegate serves two services. An answer that is not from the web address service is
    // handled as the timetable's.
    if (service == m_webURLHttpService) {
        logInfo(QStringLiteral("获取个人中心地址成功!"));
        if (m_rootController)
            ViewController::dismissHUDWithAnimated(m_rootController, m_webURLHttpService, false);
        personalCentreAnswer(data);
        return;
    }
    logInfo(QStringLiteral("刷新课表成功!"));
    if (m_rootController) {
        // Done before the data is looked at, so an answer that cannot be parsed does not leave the
        // overlay standing. The placeholder removed next may come from an earlier load that failed
        // without a network.
        ViewController::dismissHUDWithAnimated(m_rootController, m_scheduleHttpService, false);
        ViewController::dismissNoDataView(m_rootController);
    }
    // An empty array still counts as an answer and gives an empty list of days, whereas a body
    // that is missing or not an array gives no days at all. setDates() receives the two as
    // different values.
    if (data && data->isArray()) {
        QList<ScheduleDate> days;
        for (const QJsonValue &element : data->toArray())
            days.append(ScheduleDate(element));
        setDates(days);
    } else {
        logError(QStringLiteral("无法解析课表数据"));
        setDates(std::nullopt);
    }
}

void ScheduleViewController::personalCentreAnswer(const std::optional<QJsonValue> &data)
{
    // The address may carry a token: an unusable answer is logged by its shape only.
    std::optional<QUrl> url;
    if (data && data->isObject()) {
        const QJsonObject object = data->toObject();
        // One value that is not text spoils the whole object: a text "url" beside a numeric "id"
        // is refused just like a missing "url".
        bool allTexts = true;
        for (auto it = object.begin(); it != object.end(); ++it)
            allTexts = allTexts && it.value().isString();
        if (allTexts && object.value(QStringLiteral("url")).isString())
            url = WebAddress::webURL(object.value(QStringLiteral("url")).toString());
    }
    // Reached without an address in each of these cases: no object, a value that is not text, no
    // "url", or an address WebAddress::webURL() turns down. Nothing opens then, and the teacher
    // sees only the overlay go.
    if (!url) {
        logError(QStringLiteral("无法解析数据 data = %1").arg(JsonShape::describe(data)));
        return;
    }
    logInfo(QStringLiteral("跳转到个人中心"));
    QDesktopServices::openUrl(*url);
}

void ScheduleViewController::httpServiceFailedWithError(HttpService *service, const std::optional<QNetworkRequest> &,
                                                        const HttpError &error)
{
    // A failed address lookup ends here, so it never touches the timetable or its placeholder.
    if (service == m_webURLHttpService) {
        if (m_rootController)
            ViewController::dismissHUDWithAnimated(m_rootController, m_webURLHttpService, false);
        logError(QStringLiteral("获取个人中心地址失败!, error = %1").arg(error.description()));
        return;
    }
    logError(QStringLiteral("刷新课表失败, error = %1").arg(error.description()));
    // A query cancelled by a newer one: the newer one owns the screen.
    if (!error.isDataError() && error.code() == HttpErrorCode::Login::cancelled)
        return;
    // Must stay below the cancelled check: the overlay is keyed by the service, not by the single
    // query, so dismissing it for a cancelled query would remove the one the newer query still
    // needs.
    if (m_rootController)
        ViewController::dismissHUDWithAnimated(m_rootController, m_scheduleHttpService, false);
    const HttpDataError *dataError = error.dataError();
    // The service answered that there is no timetable, so the old days are dropped, unlike in the
    // failures further down, which leave m_dates as it is.
    if (dataError && dataError->code == HttpErrorCode::Schedule::notFound) {
        setDates(std::nullopt);
        if (m_rootController) {
            ViewController::dismissNoDataView(m_rootController);
            // The HTTP layer reads a missing message as an empty one.
            const QString message = dataError->message.value_or(QString());
            ViewController::showHUDTextOnly(m_rootController,
                                            message.isEmpty() ? QStringLiteral("暂无预约数据") : message, 1);
        }
        return;
    }
    // Data errors are excluded first, so a code from the service's own answer is not read as a
    // connection code.
    if (!dataError && error.code() == HttpErrorCode::Login::notConnected) {
        logInfo(QStringLiteral("无网络导致获取预约课程失败"));
        if (m_rootController) {
            // The placeholder sits on the root, not on this pane, so it may outlive the pane; the
            // weak pointer turns a late retry into a no-op. The retry is a foreground load and so
            // shows the overlay again.
            const QPointer<ScheduleViewController> weak(this);
            ViewController::showNoDataView(m_rootController, ViewController::EmptyDataType::noNetwork, {}, std::nullopt,
                                           std::nullopt, [weak] {
                                               if (weak)
                                                   weak->reload(false);
                                           });
        }
        return;
    }
    // Other failures keep the days already listed and show no message; the log line above is their
    // only trace.
    if (m_rootController)
        ViewController::dismissNoDataView(m_rootController);
}

// --- download of all courseware -----------------------------------------------------------------

void ScheduleViewController::downloadHandle()
{
    logInfo(QStringLiteral("弹框提示是否下载所有教材？"));
    // The id of the run in progress decides what a click does: with none it asks, with the id of
    // this pane's own run it cancels, and with another id it only says that a download is busy.
    const std::optional<QString> running = MaterialDownloadHelper::shared().lessonId();
    if (!running) {
        const QPointer<ScheduleViewController> weak(this);
        auto *alert =
            new AlertView(kDownloadQuestion, QStringLiteral("Cancel"), QStringLiteral("OK"), [weak](QAbstractButton *) {
                logInfo(QStringLiteral("确认下载"));
                if (weak)
                    weak->downloadAllLessonResources();
            });
        alert->open();
    } else if (*running == QLatin1String(ScheduleUX::allLessonsDownloadId)) {
        MaterialDownloadHelper::shared().cancel();
    } else if (m_rootController) {
        ViewController::showHUDTextOnly(m_rootController, QStringLiteral("Downloading, please try again later."), 1);
    }
}

void ScheduleViewController::downloadAllLessonResources()
{
    // Checked again because this runs after the question was confirmed, and the state may have
    // changed while it was open.
    if (isAllDownloaded())
        return;
    const std::optional<QList<ResourcePair>> pairs = resourcePaths();
    if (!pairs)
        return;
    // The lesson pane may have started its download while the question was up.
    if (MaterialDownloadHelper::shared().lessonId()) {
        if (m_rootController)
            ViewController::showHUDTextOnly(m_rootController, QStringLiteral("Downloading, please try again later."),
                                            1);
        return;
    }
    // The first three lists run in parallel: index i in each describes the same resource, so they
    // must be filled together. The names in rejected stand apart and only feed the final verdict.
    QStringList files, destinations, checksums, rejected;
    for (const ResourcePair &pair : *pairs) {
        files.append(pair.path);
        destinations.append(pair.local);
        checksums.append(pair.md5);
    }
    // Precondition: m_dates holds a value whenever resourcePaths() gave pairs. Days without times
    // and slots without resources count as empty lists.
    for (const ScheduleDate &day : *m_dates) {
        for (const ScheduleTime &slot : day.times.value_or(QList<ScheduleTime>())) {
            for (const AnyLessonResource &resource : slot.resources.value_or(QList<AnyLessonResource>())) {
                // Has something to fetch but no pair to fetch it into. It is listed by name, else
                // by id, else as "?", so each one still makes the run fail in judgeDownloadAll().
                if (resource.hasRemotePath() && !resource.downloadPair())
                    rejected.append(resource->name().value_or(resource->id().value_or(QStringLiteral("?"))));
            }
        }
    }
    logInfo(QStringLiteral("開始下載所有資源"));
    // The ring appears before the run starts; downloadAllEnded() hides it however the run ends.
    m_downloadProgressView->show();
    const QPointer<ScheduleViewController> weak(this);
    // The run carries the id that downloadHandle() compares, which is how the next click on the
    // same button becomes a cancel. The helper is shared and can outlive this pane, so the
    // callbacks hold it weakly.
    MaterialDownloadHelper::shared().download(
        QString::fromLatin1(ScheduleUX::allLessonsDownloadId), files, destinations,
        [weak](float progress) {
            logDebug(QStringLiteral("下載所有資源進度: %1").arg(LogText::floatText(progress)));
            if (weak)
                weak->m_downloadProgressView->setProgress(progress);
        },
        [weak, destinations, rejected](const std::optional<QUrl> &, const std::optional<QNetworkRequest> &,
                                       const std::optional<HttpError> &error) {
            // Works on captured copies of the lists, so the verdict is reached and logged even
            // without the pane. In that case only a success is still announced; a failed or
            // cancelled run stays in the log.
            const DownloadAllEnd end = judgeDownloadAll(error, destinations, rejected);
            if (weak)
                weak->downloadAllEnded(end);
            else if (end == DownloadAllEnd::succeeded)
                showDownloadAllSuccess();
        },
        checksums);
}

void ScheduleViewController::downloadAllEnded(DownloadAllEnd end)
{
    m_downloadProgressView->hide();
    switch (end) {
    case DownloadAllEnd::cancelled:
        if (m_rootController)
            ViewController::showHUDTextOnly(m_rootController, QStringLiteral("取消下载"), 1);
        break;
    case DownloadAllEnd::failed:
        if (m_rootController)
            ViewController::showHUDTextOnly(m_rootController, QStringLiteral("下载失败"), 1);
        break;
    case DownloadAllEnd::succeeded:
        // The button is brought up to date before the alert opens, so it already matches the files
        // on disk behind it.
        updateDownloadButton();
        showDownloadAllSuccess();
        break;
    }
}
