#include "general/http/HttpSession.h"
#include "modules/devicetest/DeviceTestModule.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/login/LoginModule.h"
#include "modules/login/application/AppDelegate.h"
#include "modules/login/application/MainMenu.h"
#include "modules/master/MasterModule.h"
#include "modules/setting/SettingModule.h"

#include <QApplication>

namespace {

// The classroom requests name the classroom user; the HTTP layer sits below the classroom.
void installClassroomIdentity()
{
    HttpSession &session = HttpSession::shared();
    session.learnIMUserId = [] { return LearnUser::instance()->learnIMUserId; };
    session.classId = [] { return LearnUser::instance()->classId; };
    session.teacherId = [] { return LearnUser::instance()->teacherId; };
    session.usesTencentSDK = [] { return false; };
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("PemVo"));
    QApplication::setApplicationName(QStringLiteral("PemVoTeacher"));
    QApplication::setApplicationVersion(QStringLiteral(PEMVO_APP_VERSION));
    QApplication::setQuitOnLastWindowClosed(true);

    LoginModule::registerStoryboards();
    DeviceTestModule::registerStoryboards();
    SettingModule::registerStoryboards();
    SettingModule::installFolderChooser();
    MasterModule::registerStoryboards();
    LoginModule::installHttpSession();
    installClassroomIdentity();

    MainMenu menu;
    AppDelegate &delegate = AppDelegate::shared();
    delegate.setMainMenu(&menu);
    delegate.applicationDidFinishLaunching();
    return app.exec();
}
