#include "modules/login/LoginModule.h"

#include "general/http/HttpSession.h"
#include "general/utils/App.h"
#include "general/utils/Computer.h"
#include "general/utils/Localized.h"
#include "general/utils/logger/Logger.h"
#include "general/utils/logger/RollingFileSink.h"
#include "general/views/AlertView.h"
#include "general/views/Storyboard.h"
#include "general/views/ViewStyle.h"
#include "modules/login/controllers/LoginWindow.h"
#include "modules/login/controllers/MasterWindowController.h"
#include "modules/login/manager/LogoutManager.h"
#include "modules/login/manager/UserProfile.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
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

QWidget *placeholderDeviceTest()
{
    auto *sheet = new QDialog;
    sheet->setObjectName(QStringLiteral("DeviceTestPlaceholder"));
    sheet->setWindowTitle(Localized(QStringLiteral("Device.Test.Title")));
    auto *layout = new QVBoxLayout(sheet);
    auto *label = new QLabel(Localized(QStringLiteral("Device.Test.Placeholder")), sheet);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    auto *done = new QPushButton(Localized(QStringLiteral("Setting.Ok")), sheet);
    QObject::connect(done, &QPushButton::clicked, sheet, &QDialog::accept);
    layout->addWidget(done, 0, Qt::AlignCenter);
    sheet->resize(420, 220);
    return sheet;
}

} // namespace

namespace LoginModule {

void registerStoryboards()
{
    Storyboard::registerFactory(QStringLiteral("Login"), QString(), [] { return new LoginWindow; });
    Storyboard::registerFactory(QStringLiteral("Master"), QString(), [] { return new MasterWindowController; });
    Storyboard::registerFactory(QStringLiteral("Master"), QStringLiteral("schedule_view_controller"),
                                [] { return placeholderPane(Localized(QStringLiteral("Master.Schedule"))); });
    Storyboard::registerFactory(QStringLiteral("Master"), QStringLiteral("lesson_view_controller"),
                                [] { return placeholderPane(Localized(QStringLiteral("Master.Lesson"))); });
    Storyboard::registerFactory(QStringLiteral("Device"), QString(), [] { return placeholderDeviceTest(); });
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
