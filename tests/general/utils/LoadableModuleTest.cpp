// A module loaded on demand: a missing file or a missing function is a logged null, never a crash
// at the first call.

#include "general/utils/LoadableModule.h"

#include "support/LogCapture.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// Qt Core stands in for a module of the application's own: it is loaded by path as a module is.
QString qtCorePath()
{
    Dl_info info{};
    return dladdr(reinterpret_cast<void *>(&qVersion), &info) && info.dli_fname ? QString::fromLocal8Bit(info.dli_fname)
                                                                                : QString();
}

TEST(LoadableModuleTest, AFunctionOfALoadedModuleIsCalledAndAMissingOneIsALoggedNull)
{
    LogCapture log;
    QLibrary *module = LoadableModule::load(QStringLiteral("libnot-beside-the-tests.so"), qtCorePath());
    ASSERT_TRUE(module) << qtCorePath().toStdString();
    auto version = LoadableModule::function<const char *(*)()>(module, "qVersion");
    ASSERT_TRUE(version);
    EXPECT_STREQ(version(), qVersion());

    EXPECT_FALSE(LoadableModule::function<void (*)()>(module, "pemvoNoSuchFunction"));
    EXPECT_TRUE(log.text().contains(QStringLiteral("has no pemvoNoSuchFunction"))) << log.text().toStdString();
}

TEST(LoadableModuleTest, AModuleThatIsNowhereOrNoLibraryIsALoggedNull)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString notALibrary = dir.filePath(QStringLiteral("libpemvo_broken.so"));
    QFile file(notALibrary);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an ELF file");
    file.close();

    struct Case
    {
        const char *what;
        QString builtPath;
        const char *logged;
    };
    const Case cases[] = {
        {"nowhere", dir.filePath(QStringLiteral("libpemvo_missing.so")), "beside the application or in the build"},
        {"not a library", notALibrary, "cannot load the module"},
    };
    for (const Case &c : cases) {
        LogCapture log;
        QLibrary *module = LoadableModule::load(QFileInfo(c.builtPath).fileName(), c.builtPath);
        EXPECT_FALSE(module) << c.what;
        EXPECT_FALSE(LoadableModule::function<void (*)()>(module, "anything")) << c.what;
        EXPECT_TRUE(log.text().contains(QLatin1String(c.logged))) << c.what << ": " << log.text().toStdString();
    }
}

} // namespace
