#include "modules/login/LoginModule.h"

#include "general/http/HttpSession.h"
#include "general/utils/App.h"
#include "general/utils/Computer.h"
#include "general/utils/Localized.h"
#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/utils/logger/Logger.h"
#include "general/utils/logger/RollingFileSink.h"
#include "general/views/AlertView.h"
#include "general/views/NSHoverButton.h"
#include "general/views/Storyboard.h"
#include "general/views/ViewStyle.h"
#include "modules/login/controllers/LoginWindow.h"
#include "modules/login/controllers/MasterWindowController.h"
#include "modules/login/controllers/SettingPresenter.h"
#include "modules/login/manager/LogoutManager.h"
#include "modules/login/manager/UserProfile.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <memory>

namespace {

// Shown where a pane of a later area is not built into this application.
QWidget *placeholderPane(const QString &title)
{
    auto *pane = new QWidget;
    pane->setMinimumWidth(300);
    auto *layout = new QVBoxLayout(pane);
    auto *label = new QLabel(title, pane);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(ViewStyle::pingFang(14));
    label->setStyleSheet(QStringLiteral("color: #999999;"));
    layout->addWidget(label);
    return pane;
}

// The timetable's place holder carries the way into the settings: its button, and the menu's
// About item, which opens them on the About row.
QWidget *placeholderSchedulePane()
{
    QWidget *pane = placeholderPane(Localized(QStringLiteral("Master.Schedule")));
    auto *settings = new NSHoverButton(pane);
    settings->setObjectName(QStringLiteral("settingButton"));
    settings->setToolTip(Localized(QStringLiteral("Setting.Title")));
    settings->setImage(ViewStyle::namedImage(QStringLiteral("master_setting"), QSize(20, 20)));
    settings->setFixedSize(32, 32);
    settings->setCursor(Qt::PointingHandCursor);
    settings->setMouseEnterHandle(
        [](QWidget *b) { static_cast<NSHoverButton *>(b)->setBackgroundColor(QColor(0xf0f0f0)); });
    settings->setMouseExitedHandle([](QWidget *b) { static_cast<NSHoverButton *>(b)->setBackgroundColor(QColor()); });
    settings->setCornerRadius(6);
    auto *bar = new QHBoxLayout;
    bar->addStretch(1);
    bar->addWidget(settings);
    static_cast<QVBoxLayout *>(pane->layout())->insertLayout(0, bar);
    QObject::connect(settings, &QAbstractButton::clicked, pane,
                     [pane] { SettingPresenter::presentSettingViewController(pane, std::nullopt, true); });
    NotificationCenter::instance().addObserver(
        NotificationName::ShowSettingViewControllerWithAboutTag, pane, [pane](const Notification &) {
            SettingPresenter::presentSettingViewController(pane, SettingPresenter::kAboutRow, false);
        });
    return pane;
}

} // namespace

namespace LoginModule {

void registerStoryboards()
{
    Storyboard::registerFactory(QStringLiteral("Login"), QString(), [] { return new LoginWindow; });
    Storyboard::registerFactory(QStringLiteral("Master"), QString(), [] { return new MasterWindowController; });
    Storyboard::registerFactory(QStringLiteral("Master"), QStringLiteral("schedule_view_controller"),
                                [] { return placeholderSchedulePane(); });
    Storyboard::registerFactory(QStringLiteral("Master"), QStringLiteral("lesson_view_controller"),
                                [] { return placeholderPane(Localized(QStringLiteral("Master.Lesson"))); });
}

void installHttpSession()
{
    HttpSession &session = HttpSession::shared();
    session.signedInTeacherId = [] { return UserProfile::shared().id(); };
    // Opened without a loop of its own: the reply handler that brings it up returns at once, and
    // whatever runs meanwhile (a class) goes on; the answer comes through `dismissed`.
    session.showSignedOutAlert = [](const QString &message, const QString &okTitle,
                                    std::function<void(bool)> dismissed) {
        auto ok = std::make_shared<bool>(false);
        auto *alert = new AlertView(message, okTitle, [ok](QAbstractButton *) { *ok = true; });
        alert->window()->setObjectName(QStringLiteral("SignedOutAlert"));
        alert->open([ok, dismissed = std::move(dismissed)] {
            if (dismissed)
                dismissed(*ok);
        });
    };
    session.signOut = [] { LogoutManager::shared().logout(); };
    session.logsDirectory = [] { return Logger::shared().logFolder(); };
    session.sortedLogFilePaths = [] { return Logger::shared().logFilePaths().value_or(QStringList()); };
    session.currentLogFilePath = [] { return Logger::shared().fileLogger()->currentLogFilePath(); };
    session.platformUUID = [] { return Computer::uuid(); };
    session.appVersion = [] { return App::version(); };
    session.osVersion = [] { return Computer::osVersion(); };
}

} // namespace LoginModule
