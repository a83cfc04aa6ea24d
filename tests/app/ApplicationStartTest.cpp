// The application as it is built: the sign-in window comes up without the workspace module and
// the media, PDF, MQTT and TLS libraries only the module needs; signing in brings up the main
// window, whose real panes come from the module, loaded then.

#include "modules/login/ShellTestFixture.h"

#include "app/WorkspaceLoader.h"
#include "general/utils/Preferences.h"
#include "modules/login/controllers/LoginWindow.h"
#include "modules/login/controllers/MasterWindowController.h"

#include <QFile>

namespace {

// What the module brings into the process.
const QStringList kModuleLibraries{"libpemvo_workspace.so", "libQt6Multimedia.so", "libQt6Pdf.so",
                                   "libgstreamer-1.0.so",   "libmosquitto.so",     "libssl.so"};

QString mappedFiles()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? QString::fromLatin1(maps.readAll()) : QString();
}

// The panes are the module's classes, which this executable does not link: found by class name.
bool holdsPane(QWidget *window, const char *className)
{
    for (QWidget *child : window->findChildren<QWidget *>()) {
        if (qstrcmp(child->metaObject()->className(), className) == 0)
            return true;
    }
    return false;
}

class ApplicationStartTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        Preferences::setShouldTestingDevice(false);
        WorkspaceLoader::install();
    }
    void TearDown() override
    {
        QWidget *main = AppDelegate::shared().window();
        AppDelegate::shared().setWindow(nullptr);
        delete main;
        ShellTest::TearDown();
    }
};

TEST_F(ApplicationStartTest, SignInWindowComesUpWithoutTheModuleAndSigningInLoadsItForTheMainWindow)
{
    AppDelegate::shared().showLogin();
    auto *loginWindow = qobject_cast<LoginWindow *>(AppDelegate::shared().window());
    ASSERT_TRUE(loginWindow);
    const QString atStart = mappedFiles();
    ASSERT_FALSE(atStart.isEmpty());
    for (const QString &library : kModuleLibraries)
        EXPECT_FALSE(atStart.contains(library)) << library.toStdString();
    // Nor the zip library, loaded when logs are first zipped for upload.
    EXPECT_FALSE(atStart.contains(QStringLiteral("libquazip"))) << atStart.toStdString();
    EXPECT_FALSE(HttpSession::shared().classId);

    ASSERT_TRUE(signInThroughTheLoginWindow());

    QWidget *main = AppDelegate::shared().window();
    EXPECT_TRUE(holdsPane(main, "ScheduleViewController"));
    EXPECT_TRUE(holdsPane(main, "LessonViewController"));
    const QString signedIn = mappedFiles();
    for (const QString &library : kModuleLibraries)
        EXPECT_TRUE(signedIn.contains(library)) << library.toStdString();
    // The classroom's identity reaches the HTTP layer with the module.
    EXPECT_TRUE(HttpSession::shared().classId);
}

} // namespace
