/*
 * Lays the schedule and lesson panes side by side and runs the checks that go with the main
 * window. Construction builds the panes, sends the version request and then subscribes to
 * reachability changes; the device test waits until the widget is shown. The version answer comes
 * back through the two delegate methods, where a newer version leads to an alert and a failure is
 * just logged. Reachability notifications put the no-network canvas over this widget or take it
 * away.
 */
#include "modules/login/controllers/SplitViewController.h"

#include "app/shell/AppDelegate.h"
#include "app/shell/MainMenu.h"
#include "general/http/HttpErrorCode.h"
#include "general/http/VersionHttpService.h"
#include "general/utils/App.h"
#include "general/utils/Localized.h"
#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/utils/Preferences.h"
#include "general/utils/Reachability.h"
#include "general/utils/logger/Log.h"
#include "general/views/Storyboard.h"
#include "general/views/ViewController.h"
#include "models/AppVersion.h"
#include "modules/login/controllers/SettingPresenter.h"

#include <QAction>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QSplitter>

SplitViewController::SplitViewController(QWidget *parent)
    : QWidget(parent)
    , m_appUpdateHttpService(new VersionHttpService(this))
{
    setObjectName(QStringLiteral("SplitViewController"));
    configureUI();
    addNotificationObserver();
}

SplitViewController::~SplitViewController()
{
    // The observer's lambda captures this object, so it has to be gone before the object is.
    NotificationCenter::instance().removeObserver(this);
}

void SplitViewController::configureUI()
{
    if (MainMenu *menu = AppDelegate::shared().mainMenu())
        menu->masterAppearance();
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    configureSubController();
    getAppNewerVersion();
}

void SplitViewController::configureSubController()
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    m_splitter->setStyleSheet(QStringLiteral("QSplitter::handle { background: #e5e5e5; }"));
    layout->addWidget(m_splitter);

    m_schedulePane =
        Storyboard::instantiateController(QStringLiteral("Master"), QStringLiteral("schedule_view_controller"));
    m_lessonPane =
        Storyboard::instantiateController(QStringLiteral("Master"), QStringLiteral("lesson_view_controller"));
    // The order of this list is the order on screen, schedule on the left. A pane that could not
    // be made is skipped and the other still appears.
    for (QWidget *pane : {m_schedulePane.data(), m_lessonPane.data()}) {
        if (!pane)
            continue;
        // Panes show their progress overlay over the whole window content.
        pane->setProperty("rootController", QVariant::fromValue(static_cast<QObject *>(this)));
        m_splitter->addWidget(pane);
    }
    // The two widths add up to 1024, the content width of the main window. QSplitter treats them
    // as proportions, so the one-pixel handle is taken out of the panes.
    m_splitter->setSizes({420, 604});
}

void SplitViewController::addNotificationObserver()
{
    NotificationCenter::instance().addObserver(
        NotificationName::ReachabilityChanged, this,
        [this](const Notification &notification) { reachabilityDidChange(notification.object.value<QObject *>()); });
}

void SplitViewController::reachabilityDidChange(QObject *monitor)
{
    Reachability *global = Reachability::global();
    // Notifications from a monitor other than the global one are ignored. The null test matters
    // when there is no global monitor either, as two null pointers would compare equal and global
    // would be dereferenced below.
    if (!monitor || monitor != global)
        return;
    if (global->isReachable())
        ViewController::dismissNoNetworkCanvasView(this);
    else
        ViewController::showNoNetworkCanvasViewWithAnimated(this, true);
}

void SplitViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // This runs at every show, not just the first, so configureDeviceTesting itself decides
    // whether there is anything to do.
    configureDeviceTesting();
}

bool SplitViewController::shouldTestDevice() const
{
    MainMenu *menu = AppDelegate::shared().mainMenu();
    // A checked menu item wins over the stored preference, so clearing the preference does not
    // stop the test while the item stays checked.
    if (menu && menu->deviceTestingMenuItem()->isChecked())
        return true;
    return Preferences::shouldTestingDevice();
}

void SplitViewController::configureDeviceTesting()
{
    if (!shouldTestDevice())
        return;
    logInfo(QStringLiteral("自动开启设备调试"));
    // Stored before the window opens, so the automatic test is offered once whatever happens.
    Preferences::setShouldTestingDevice(false);
    QWidget *sheet = Storyboard::instantiateInitialController(QStringLiteral("Device"));
    if (!sheet)
        return;
    // The window is looked up at show time, not in the constructor, which runs while the main
    // window is still being built. Without one the sheet has nothing to hang on and is deleted.
    QWidget *parentWindow = AppDelegate::shared().window();
    if (!parentWindow) {
        delete sheet;
        return;
    }
    // The sheet keeps its own look (a frameless, rounded window stays so) and becomes a dialog
    // over the main window.
    sheet->setParent(parentWindow, (sheet->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->show();
}

void SplitViewController::getAppNewerVersion()
{
    logInfo(QStringLiteral("获取最新版本"));
    // The delegate is set before the request goes out, so the answer has a receiver.
    m_appUpdateHttpService->setDelegate(this);
    m_appUpdateHttpService->requestNewVersion();
}

void SplitViewController::httpServiceSuccessedWithResponseData(HttpService *, const std::optional<QNetworkRequest> &,
                                                               const std::optional<QJsonValue> &data)
{
    // A missing body and a JSON value that is not an object, such as an array, both become
    // nullopt, so AppVersion is given no dictionary instead of an empty one.
    const std::optional<QJsonObject> dictionary =
        data && data->isObject() ? std::optional<QJsonObject>(data->toObject()) : std::nullopt;
    const AppVersion version(dictionary);
    if (!version.hasNewerVersion(App::version())) {
        logInfo(QStringLiteral("当前已是最新版本"));
        return;
    }
    logInfo(QStringLiteral("获取到最新版本，version = %1").arg(version.lastVersion.value_or(QString())));
    SettingPresenter::showNewerVersionAlert(version, QStringLiteral("点击下载最新版本"));
}

void SplitViewController::httpServiceFailedWithError(HttpService *, const std::optional<QNetworkRequest> &,
                                                     const HttpError &error)
{
    const HttpDataError *dataError = error.dataError();
    // The notFound code means that no version has been published, which is a normal answer and is
    // logged as information. dataError is null for other kinds of failure, so it is tested first;
    // those, and other codes, are logged as errors.
    if (dataError && dataError->code == HttpErrorCode::Version::notFound) {
        logInfo(QStringLiteral("暂无新版本发布"));
        return;
    }
    logError(QStringLiteral("获取版本失败, error = Optional(\"%1\")").arg(error.description()));
}
