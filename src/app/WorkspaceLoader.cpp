/*
 * Registers a callback with Storyboard that loads the workspace module, looks up its install
 * function by name and calls it.
 */
#include "app/WorkspaceLoader.h"

#include "general/utils/LoadableModule.h"
#include "general/utils/logger/Log.h"
#include "general/views/Storyboard.h"

namespace WorkspaceLoader {

void install()
{
    Storyboard::setFactoryLoader([] {
        QLibrary *module =
            LoadableModule::load(QStringLiteral("libpemvo_workspace.so"), QStringLiteral(PEMVO_WORKSPACE_MODULE));
        auto install = LoadableModule::function<void (*)()>(module, "pemvoInstallWorkspace");
        // A null function pointer is only logged; the callback returns nothing, so Storyboard is
        // not told of the failure here.
        if (install)
            install();
        else
            logError(QStringLiteral("the main window, the settings and the classroom cannot be shown"));
    });
}

} // namespace WorkspaceLoader
