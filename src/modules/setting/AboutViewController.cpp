/*
 * Builds the About page in code and runs its update check. A click goes through
 * checkUpdateHandle() to the version service, whose answer comes back to this object as its
 * delegate. A newer version leads to the shared alert of SettingPresenter; an answer without one,
 * or a "not found" from the service, leads to the page's own up-to-date alert. Other failures are
 * only logged. The delegate is set at the end of the constructor, so it is in place before a click
 * can start a request.
 */
#include "modules/setting/AboutViewController.h"

#include "general/http/HttpDataError.h"
#include "general/http/HttpErrorCode.h"
#include "general/http/VersionHttpService.h"
#include "general/utils/App.h"
#include "general/utils/Localized.h"
#include "general/utils/logger/Log.h"
#include "general/views/AlertView.h"
#include "general/views/Storyboard.h"
#include "general/views/ViewStyle.h"
#include "models/AppVersion.h"
#include "modules/login/controllers/SettingPresenter.h"

#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The labels, the button and the service are created with this page as their parent, so Qt deletes
// them with it and the destructor only logs.
AboutViewController::AboutViewController(QWidget *parent)
    : QWidget(parent)
    , m_versionLabel(new QLabel(QStringLiteral("Version: ") + App::version(), this))
    , m_updateButton(new QPushButton(Localized(QStringLiteral("Setting.CheckUpdate")), this))
    , m_versionService(new VersionHttpService(this))
{
    setObjectName(QStringLiteral("AboutViewController"));
    auto *logo = new QLabel(this);
    logo->setPixmap(ViewStyle::namedImage(QStringLiteral("login_avatar"), QSize(72, 72)));
    logo->setAlignment(Qt::AlignCenter);
    auto *name = new QLabel(Localized(QStringLiteral("App.Name")), this);
    // Plain text keeps Qt from guessing the format, so markup-like characters in the name would be
    // shown as they are.
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignCenter);
    name->setFont(ViewStyle::pingFang(20));
    name->setStyleSheet(QStringLiteral("color: #2f3244;"));
    m_versionLabel->setTextFormat(Qt::PlainText);
    m_versionLabel->setAlignment(Qt::AlignCenter);
    m_versionLabel->setFont(ViewStyle::pingFang(14));
    m_versionLabel->setStyleSheet(QStringLiteral("color: #666666;"));
    m_updateButton->setObjectName(QStringLiteral("updateButton"));
    m_updateButton->setFont(ViewStyle::pingFang(14));
    m_updateButton->setFixedSize(180, 36);
    m_updateButton->setCursor(Qt::PointingHandCursor);
    m_updateButton->setStyleSheet(
        QStringLiteral("QPushButton { background: #f8f8fc; border: 1px solid #cccccc; border-radius: 8px;"
                       " color: #999999; }"
                       "QPushButton:hover { background: #eeeef4; color: #666666; }"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(40, 60, 40, 40);
    column->setSpacing(12);
    column->addWidget(logo);
    column->addWidget(name);
    column->addWidget(m_versionLabel);
    column->addSpacing(20);
    column->addWidget(m_updateButton, 0, Qt::AlignHCenter);
    column->addStretch(1);

    connect(m_updateButton, &QPushButton::clicked, this, [this] { checkUpdateHandle(); });
    // viewDidLoad
    m_versionService->setDelegate(this);
}

AboutViewController::~AboutViewController()
{
    logDebug(QStringLiteral("AboutViewController deinit"));
}

AboutViewController *AboutViewController::loadFromStoryboard()
{
    QWidget *widget = Storyboard::instantiateController(QStringLiteral("Setting"), QStringLiteral("about_controller"));
    auto *page = qobject_cast<AboutViewController *>(widget);
    // A controller of another type is deleted here, since the caller receives only null and could
    // not free it. Deleting null is harmless when nothing was built.
    if (!page)
        delete widget;
    return page;
}

void AboutViewController::checkUpdateHandle()
{
    logInfo(QStringLiteral("检查更新..."));
    m_versionService->requestNewVersion();
}

// Opens the alert and also returns it, so a caller can get hold of the one on screen.
AlertView *AboutViewController::showNoNewerVersionAlert()
{
    auto *alert = new AlertView(Localized(QStringLiteral("Setting.NoNewerVersion")),
                                Localized(QStringLiteral("Setting.Ok")), AlertView::Handler());
    alert->open();
    return alert;
}

void AboutViewController::httpServiceSuccessedWithResponseData(HttpService *, const std::optional<QNetworkRequest> &,
                                                               const std::optional<QJsonValue> &data)
{
    // A missing body or one that is not an object becomes an empty optional, so AppVersion is
    // built either way and hasNewerVersion() alone decides which alert appears.
    const std::optional<QJsonObject> dictionary =
        data && data->isObject() ? std::optional<QJsonObject>(data->toObject()) : std::nullopt;
    const AppVersion version(dictionary);
    if (version.hasNewerVersion(App::version())) {
        SettingPresenter::showNewerVersionAlert(version, QStringLiteral("下载最新版本"));
        return;
    }
    logInfo(QStringLiteral("已经最新版本"));
    showNoNewerVersionAlert();
}

void AboutViewController::httpServiceFailedWithError(HttpService *, const std::optional<QNetworkRequest> &,
                                                     const HttpError &error)
{
    const HttpDataError *dataError = error.dataError();
    // For the service, "not found" means that no newer version is on offer, so the teacher gets
    // the same alert as after a successful check.
    if (dataError && dataError->code == HttpErrorCode::Version::notFound) {
        logDebug(QStringLiteral("暂无最新版本"));
        showNoNewerVersionAlert();
        return;
    }
    logError(QStringLiteral("获取版本失败, error = ") + error.description());
}
