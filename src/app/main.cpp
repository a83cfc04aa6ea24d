#include "modules/login/LoginModule.h"
#include "modules/login/application/AppDelegate.h"
#include "modules/login/application/MainMenu.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("PemVo"));
    QApplication::setApplicationName(QStringLiteral("PemVoTeacher"));
    QApplication::setApplicationVersion(QStringLiteral(PEMVO_APP_VERSION));
    QApplication::setQuitOnLastWindowClosed(true);

    LoginModule::registerStoryboards();
    LoginModule::installHttpSession();

    MainMenu menu;
    AppDelegate &delegate = AppDelegate::shared();
    delegate.setMainMenu(&menu);
    delegate.applicationDidFinishLaunching();
    return app.exec();
}
