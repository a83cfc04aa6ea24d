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

QGraphicsDropShadowEffect *shadow(QWidget *owner, qreal blur)
{
    auto *effect = new QGraphicsDropShadowEffect(owner);
    effect->setOffset(0, 0);
    effect->setColor(Color::initWithRgb(ScheduleUX::shadowColor, ScheduleUX::shadowAlpha));
    effect->setBlurRadius(blur);
    return effect;
}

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
    if (error) {
        if (error->isCancelled())
            return DownloadAllEnd::cancelled;
        logError(QStringLiteral("下載所有資源失敗: %1").arg(error->description()));
        return DownloadAllEnd::failed;
    }
    if (!rejected.isEmpty()) {
        logError(QStringLiteral("下載所有資源失敗: no safe local path for %1").arg(rejected.join(QStringLiteral(", "))));
        return DownloadAllEnd::failed;
    }
    for (const QString &destination : destinations) {
        if (!QFileInfo::exists(destination)) {
            logError(QStringLiteral("下載所有資源失敗: %1 is missing").arg(QFileInfo(destination).fileName()));
            return DownloadAllEnd::failed;
        }
    }
    logInfo(QStringLiteral("下載所有資源成功"));
    return DownloadAllEnd::succeeded;
}

void showDownloadAllSuccess()
{
    auto *alert = new AlertView(QStringLiteral("All class resources download successful!"), QStringLiteral("ok"), {});
    alert->open();
}

} // namespace

ScheduleViewController::ScheduleViewController(QWidget *parent)
    : QWidget(parent),
      m_dataSource(new ScheduleTableViewDataSource(this)),
      m_delegate(new ScheduleTableViewDelegate(this)),
      m_scheduleHttpService(new ScheduleHttpServices(this)),
      m_downloadService(new SynchDownloadService(this)),
      m_webURLHttpService(new WebURLHttpService(this))
{
    setObjectName(QString::fromLatin1(ScheduleUX::storyboardIdentifier));
    setMinimumWidth(300);
    configureOutlets();
}

ScheduleViewController::~ScheduleViewController()
{
    logDebug(QStringLiteral("ScheduleViewController deinit"));
    NotificationCenter::instance().removeObserver(this);
}

ScheduleViewController *ScheduleViewController::loadFromStoryboard()
{
    QWidget *made = Storyboard::instantiateController(QStringLiteral("Master"),
                                                      QString::fromLatin1(ScheduleUX::storyboardIdentifier));
    if (auto *controller = qobject_cast<ScheduleViewController *>(made))
        return controller;
    delete made;
    return nullptr;
}

// --- outlets and look -------------------------------------------------------------------------

void ScheduleViewController::configureOutlets()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(28, 24, 20, 18);
    headerLayout->setSpacing(14);
    const int side = ScheduleUX::avatarSide;
    m_avatarImageView = new NSImageView(header);
    m_avatarImageView->setObjectName(QStringLiteral("avatarImageView"));
    m_avatarImageView->setFixedSize(side, side);
    m_avatarImageView->setCornerRadius(side / 2.0);
    m_avatarImageView->setCursor(Qt::PointingHandCursor);
    m_avatarImageView->setAspectFillImageWithRemote(UserProfile::shared().avatar(),
                                                    QStringLiteral("schedule_defaultAvatar"), QSize(side, side));
    m_avatarImageView->installEventFilter(this);
    headerLayout->addWidget(m_avatarImageView);

    m_nameLabel = new QLabel(header);
    m_nameLabel->setObjectName(QStringLiteral("nameLabel"));
    m_nameLabel->setTextFormat(Qt::PlainText);
    m_nameLabel->setFont(ViewStyle::pingFang(18));
    m_nameLabel->setStyleSheet(QStringLiteral("color: #2f3244;"));
    m_nameLabel->setText(UserProfile::shared().nickname());
    headerLayout->addWidget(m_nameLabel, 1);

    m_settingButton = new NSHoverButton(header);
    m_settingButton->setObjectName(QStringLiteral("settingButton"));
    m_settingButton->setFixedSize(32, 32);
    m_settingButton->setImage(ViewStyle::namedImage(QStringLiteral("schedule_setting")));
    m_settingButton->setToolTip(Localized(QStringLiteral("Schedule.Setting")));
    m_settingButton->setMouseEnterHandle([](QWidget *view) {
        if (auto *button = qobject_cast<NSHoverButton *>(view))
            button->setImage(ViewStyle::namedImage(QStringLiteral("schedule_setting_hover")));
    });
    m_settingButton->setMouseExitedHandle([](QWidget *view) {
        if (auto *button = qobject_cast<NSHoverButton *>(view))
            button->setImage(ViewStyle::namedImage(QStringLiteral("schedule_setting")));
    });
    connect(m_settingButton, &QPushButton::clicked, this, [this] { settingHandle(); });
    headerLayout->addWidget(m_settingButton, 0, Qt::AlignTop);
    layout->addWidget(header);

    m_tableView = new ScheduleTableView(this);
    m_tableView->registerCell(QString::fromLatin1(ScheduleDateCell::identifier), [] { return new ScheduleDateCell; });
    m_tableView->registerCell(QString::fromLatin1(ScheduleTimeCell::identifier), [] { return new ScheduleTimeCell; });
    m_tableView->registerCell(QString::fromLatin1(EmptyScheduleCell::identifier), [] { return new EmptyScheduleCell; });
    layout->addWidget(m_tableView, 1);

    auto *footer = new QWidget(this);
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(28, 14, 28, 22);
    m_reloadButton = new NSHoverButton(footer);
    m_reloadButton->setObjectName(QStringLiteral("reloadButton"));
    m_reloadButton->setFixedSize(140, 40);
    m_reloadButton->setBackgroundColor(Qt::white);
    m_reloadButton->setCornerRadius(ScheduleUX::reloadCornerRadius);
    ViewDecorations::setTitle(m_reloadButton, Localized(QStringLiteral("Schedule.Reload")),
                              Color::initWithRgb(0x2f3244), ViewStyle::pingFang(14));
    m_reloadButton->setGraphicsEffect(shadow(m_reloadButton, ScheduleUX::restingShadowBlur));
    m_reloadButton->setMouseEnterHandle([](QWidget *view) {
        auto *button = qobject_cast<NSHoverButton *>(view);
        if (!button)
            return;
        button->setBackgroundColor(Color::initWithRgb(ScheduleUX::reloadHoverColor));
        button->setGraphicsEffect(shadow(button, ScheduleUX::hoverShadowBlur));
    });
    m_reloadButton->setMouseExitedHandle([](QWidget *view) {
        auto *button = qobject_cast<NSHoverButton *>(view);
        if (!button)
            return;
        button->setBackgroundColor(Qt::white);
        button->setGraphicsEffect(shadow(button, ScheduleUX::restingShadowBlur));
    });
    connect(m_reloadButton, &QPushButton::clicked, this, [this] { reloadButtonHandle(); });
    footerLayout->addWidget(m_reloadButton);
    footerLayout->addStretch(1);

    auto *downloadBox = new QWidget(footer);
    downloadBox->setFixedSize(40, 40);
    m_downResourcesButton = new NSHoverButton(downloadBox);
    m_downResourcesButton->setObjectName(QStringLiteral("downResourcesButton"));
    m_downResourcesButton->setGeometry(0, 0, 40, 40);
    m_downResourcesButton->setImage(ViewStyle::namedImage(QStringLiteral("schedule_download")));
    m_downResourcesButton->setToolTip(Localized(QStringLiteral("Schedule.DownloadAll")));
    const QPointer<ScheduleViewController> weak(this);
    m_downResourcesButton->setMouseEnterHandle([weak](QWidget *view) {
        auto *button = qobject_cast<NSHoverButton *>(view);
        if (weak && button && !weak->isAllDownloaded())
            button->setImage(ViewStyle::namedImage(QStringLiteral("schedule_download_hover")));
    });
    m_downResourcesButton->setMouseExitedHandle([weak](QWidget *view) {
        auto *button = qobject_cast<NSHoverButton *>(view);
        if (weak && button && !weak->isAllDownloaded())
            button->setImage(ViewStyle::namedImage(QStringLiteral("schedule_download")));
    });
    connect(m_downResourcesButton, &QPushButton::clicked, this, [this] { downloadHandle(); });
    m_downloadProgressView = new PieChartView(downloadBox);
    m_downloadProgressView->setObjectName(QStringLiteral("downloadProgressView"));
    m_downloadProgressView->setGeometry(0, 0, 40, 40);
    // The ring shows the download; clicks go through to the button beneath.
    m_downloadProgressView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_downloadProgressView->hide();
    footerLayout->addWidget(downloadBox);
    layout->addWidget(footer);
}

void ScheduleViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    viewDidLoad();
}

void ScheduleViewController::viewDidLoad()
{
    if (m_viewLoaded)
        return;
    m_viewLoaded = true;
    m_scheduleHttpService->setDelegate(this);
    m_webURLHttpService->setDelegate(this);
    configureUI();
    addNotificationObserver();
}

void ScheduleViewController::configureUI()
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Color::initWithRgb(0xf5f5f5, 0.9f));
    setPalette(palette);
    m_tableView->setTableDelegate(m_delegate);
    m_tableView->setDataSource(m_dataSource);
    reload(false);
    const QPointer<ScheduleViewController> weak(this);
    m_timer = DispatchTimer::create(ScheduleUX::refreshInterval, true, [weak](DispatchTimer &) {
        logInfo(QStringLiteral("定时刷新schedule列表"));
        if (weak)
            weak->reload(true);
    });
    m_timer->start();
}

void ScheduleViewController::addNotificationObserver()
{
    NotificationCenter::instance().addObserver(NotificationName::ShowSettingViewControllerWithAboutTag, this,
                                               [this](const Notification &) { showSettingAboutView(); });
}

bool ScheduleViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_avatarImageView && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && m_avatarImageView->rect().contains(mouse->position().toPoint())) {
            avatarButtonHandle();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- the timetable and its selection ------------------------------------------------------------

int ScheduleViewController::flatRow(const NSIndexPath &indexPath) const
{
    qint64 row = 0;
    for (qint64 section = 0; section < indexPath.section; ++section)
        row += m_dataSource->numberOfRowsInSection(section);
    if (indexPath.row >= m_dataSource->numberOfRowsInSection(indexPath.section))
        return -1;
    return int(row + indexPath.row);
}

std::optional<NSIndexPath> ScheduleViewController::findSlot(const std::optional<QString> &lessonId,
                                                            const std::optional<NSIndexPath> &previous) const
{
    if (!m_dates)
        return std::nullopt;
    if (lessonId && !lessonId->isEmpty()) {
        for (qint64 section = 0; section < m_dates->size(); ++section) {
            const std::optional<QList<ScheduleTime>> &times = m_dates->at(section).times;
            for (qint64 index = 0; times && index < times->size(); ++index) {
                if (times->at(index).id == lessonId)
                    return NSIndexPath{section, index + 1};
            }
        }
        return std::nullopt;
    }
    // A slot without id can only be recognised by its place.
    if (previous) {
        const std::optional<ScheduleTime> slot = m_delegate->slotAt(*previous);
        if (slot && slot->id.value_or(QString()).isEmpty())
            return previous;
    }
    return std::nullopt;
}

void ScheduleViewController::setDates(const std::optional<QList<ScheduleDate>> &dates)
{
    const std::optional<NSIndexPath> previous = m_delegate->selectedIndexPath();
    std::optional<QString> previousLesson;
    bool hadSlot = false;
    if (previous) {
        if (const std::optional<ScheduleTime> slot = m_delegate->slotAt(*previous)) {
            previousLesson = slot->id.value_or(QString());
            hadSlot = true;
        }
    }

    m_dates = dates;
    m_dataSource->setDates(dates);
    m_delegate->setDates(dates);
    const std::optional<NSIndexPath> followed = hadSlot ? findSlot(previousLesson, previous) : std::nullopt;
    if (!m_isBackgroundRefresh && m_dates && !m_dates->isEmpty()) {
        if (followed) {
            m_delegate->setSelectedIndexPath(followed);
        } else {
            const qint64 index = m_dates->first().firstBookedIndex().value_or(0);
            m_delegate->setSelectedIndexPath(NSIndexPath{0, index + 1});
        }
    } else {
        m_delegate->setSelectedIndexPathQuietly(followed);
    }
    const std::optional<NSIndexPath> &selected = m_delegate->selectedIndexPath();
    m_tableView->selectRow(selected ? flatRow(*selected) : -1);
    updateDownloadButton();
}

bool ScheduleViewController::isAllDownloaded() const
{
    if (!m_dates)
        return true;
    for (const ScheduleDate &day : *m_dates) {
        if (!day.isDownloaded())
            return false;
    }
    return true;
}

void ScheduleViewController::updateDownloadButton()
{
    const bool done = isAllDownloaded();
    m_downResourcesButton->setImage(
        ViewStyle::namedImage(done ? QStringLiteral("lesson_loaded") : QStringLiteral("schedule_download")));
    m_downResourcesButton->setEnabled(!done);
    m_tableView->reloadData();
}

std::optional<QList<ResourcePair>> ScheduleViewController::resourcePaths() const
{
    if (!m_dates)
        return std::nullopt;
    QList<ResourcePair> pairs;
    for (const ScheduleDate &day : *m_dates)
        pairs += day.resourcePaths();
    return pairs;
}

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

void ScheduleViewController::presentSettings(std::optional<int> selectedRow)
{
    QWidget *sheet = Storyboard::instantiateController(QStringLiteral("Setting"), QStringLiteral("setting_controller"));
    if (!sheet) {
        logError(QStringLiteral("Load SettingViewController error!"));
        return;
    }
    // The sheet's view is built by now, so this row is not overwritten by its loading.
    if (selectedRow)
        sheet->setProperty("selectedRow", *selectedRow);
    sheet->setParent(window(), Qt::Sheet | Qt::Dialog);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->show();
}

void ScheduleViewController::avatarButtonHandle()
{
    logInfo(QStringLiteral("前往个人中心"));
    if (m_rootController)
        ViewController::showHUD(m_rootController, m_webURLHttpService);
    m_webURLHttpService->getTeacherCenterURL();
}

void ScheduleViewController::reloadButtonHandle()
{
    logInfo(QStringLiteral("刷新schedule列表"));
    reload(false);
}

void ScheduleViewController::reload(bool isBackground)
{
    // A quiet reload never replaces a pending query: that one may be a foreground load whose
    // answer still has to choose the slot.
    if (isBackground && m_scheduleHttpService->request())
        return;
    if (!isBackground && m_rootController)
        ViewController::showHUD(m_rootController, m_scheduleHttpService);
    m_isBackgroundRefresh = isBackground;
    m_scheduleHttpService->getSchedule();
}

// --- answers -----------------------------------------------------------------------------------

void ScheduleViewController::httpServiceSuccessedWithResponseData(HttpService *service,
                                                                  const std::optional<QNetworkRequest> &,
                                                                  const std::optional<QJsonValue> &data)
{
    if (service == m_webURLHttpService) {
        logInfo(QStringLiteral("获取个人中心地址成功!"));
        if (m_rootController)
            ViewController::dismissHUDWithAnimated(m_rootController, m_webURLHttpService, false);
        personalCentreAnswer(data);
        return;
    }
    logInfo(QStringLiteral("刷新课表成功!"));
    if (m_rootController) {
        ViewController::dismissHUDWithAnimated(m_rootController, m_scheduleHttpService, false);
        ViewController::dismissNoDataView(m_rootController);
    }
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
        bool allTexts = true;
        for (auto it = object.begin(); it != object.end(); ++it)
            allTexts = allTexts && it.value().isString();
        if (allTexts && object.value(QStringLiteral("url")).isString())
            url = WebAddress::webURL(object.value(QStringLiteral("url")).toString());
    }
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
    if (m_rootController)
        ViewController::dismissHUDWithAnimated(m_rootController, m_scheduleHttpService, false);
    const HttpDataError *dataError = error.dataError();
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
    if (!dataError && error.code() == HttpErrorCode::Login::notConnected) {
        logInfo(QStringLiteral("无网络导致获取预约课程失败"));
        if (m_rootController) {
            const QPointer<ScheduleViewController> weak(this);
            ViewController::showNoDataView(m_rootController, ViewController::EmptyDataType::noNetwork, {},
                                           std::nullopt, std::nullopt, [weak] {
                                               if (weak)
                                                   weak->reload(false);
                                           });
        }
        return;
    }
    if (m_rootController)
        ViewController::dismissNoDataView(m_rootController);
}

// --- download of all courseware -----------------------------------------------------------------

void ScheduleViewController::downloadHandle()
{
    logInfo(QStringLiteral("弹框提示是否下载所有教材？"));
    const std::optional<QString> running = MaterialDownloadHelper::shared().lessonId();
    if (!running) {
        const QPointer<ScheduleViewController> weak(this);
        auto *alert = new AlertView(kDownloadQuestion, QStringLiteral("Cancel"), QStringLiteral("OK"),
                                    [weak](QAbstractButton *) {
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
    if (isAllDownloaded())
        return;
    const std::optional<QList<ResourcePair>> pairs = resourcePaths();
    if (!pairs)
        return;
    // The lesson pane may have started its download while the question was up.
    if (MaterialDownloadHelper::shared().lessonId()) {
        if (m_rootController)
            ViewController::showHUDTextOnly(m_rootController, QStringLiteral("Downloading, please try again later."), 1);
        return;
    }
    QStringList files, destinations, rejected;
    for (const ResourcePair &pair : *pairs) {
        files.append(pair.path);
        destinations.append(pair.local);
    }
    for (const ScheduleDate &day : *m_dates) {
        for (const ScheduleTime &slot : day.times.value_or(QList<ScheduleTime>())) {
            for (const AnyLessonResource &resource : slot.resources.value_or(QList<AnyLessonResource>())) {
                if (resource.hasRemotePath() && !resource.downloadPair())
                    rejected.append(resource->name().value_or(resource->id().value_or(QStringLiteral("?"))));
            }
        }
    }
    logInfo(QStringLiteral("開始下載所有資源"));
    m_downloadProgressView->show();
    const QPointer<ScheduleViewController> weak(this);
    MaterialDownloadHelper::shared().download(
        QString::fromLatin1(ScheduleUX::allLessonsDownloadId), files, destinations,
        [weak](float progress) {
            logDebug(QStringLiteral("下載所有資源進度: %1").arg(LogText::floatText(progress)));
            if (weak)
                weak->m_downloadProgressView->setProgress(progress);
        },
        [weak, destinations, rejected](const std::optional<QUrl> &, const std::optional<QNetworkRequest> &,
                                       const std::optional<HttpError> &error) {
            const DownloadAllEnd end = judgeDownloadAll(error, destinations, rejected);
            if (weak)
                weak->downloadAllEnded(end);
            else if (end == DownloadAllEnd::succeeded)
                showDownloadAllSuccess();
        });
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
        updateDownloadButton();
        showDownloadAllSuccess();
        break;
    }
}
