#include "app/WorkspaceLoader.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/MainMenu.h"
#include "general/utils/MallocArenas.h"
#include "general/utils/ProcessTeardown.h"
#include "modules/login/LoginModule.h"
#include "platform/media/SoundServerWatch.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // Before any thread: class after class, per-thread arenas would keep the freed media buffers.
    limitMallocArenas();

    // Teardown order when the event loop has ended (the other programs' mains follow it too):
    //   1. the top-level windows (main window, classroom, dialogs), closed and deleted below;
    //   2. the process-wide objects, by `teardown`'s stages (ProcessTeardown.h): the device test's
    //      facade (stopTest), the classroom's facades, the gateway, the media engine, the
    //      signalling kits, the services and the network manager;
    //   3. the logger: flushed and its thread joined, last of all the process-wide objects;
    //   4. the application object; plain values in static storage after main.
    //
    // Qt::AA_ShareOpenGLContexts is not set before the application object, where Qt documents it:
    // there it would load the OpenGL driver at every start. The plan's web view sets it when first
    // made and drops the one warning that comes of it (PlanWebView.cpp).
    QApplication app(argc, argv);
    ProcessTeardown::Scope teardown;
    // Its first answer comes in long before the first sound is played.
    SoundServerWatch::instance();
    QApplication::setOrganizationName(QStringLiteral("PemVo"));
    QApplication::setApplicationName(QStringLiteral("PemVoTeacher"));
    QApplication::setApplicationVersion(QStringLiteral(PEMVO_APP_VERSION));
    QApplication::setQuitOnLastWindowClosed(true);

    LoginModule::registerStoryboards();
    LoginModule::installHttpSession();
    WorkspaceLoader::install();

    MainMenu menu;
    AppDelegate &delegate = AppDelegate::shared();
    delegate.setMainMenu(&menu);
    delegate.applicationDidFinishLaunching();
    const int status = app.exec();
    AppDelegate::closeAllWindowsAtQuit();
    return status;
}
