#include "general/utils/LoadableModule.h"

#include "general/utils/logger/Log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

namespace LoadableModule {

QLibrary *load(const QString &fileName, const QString &builtPath)
{
    QStringList candidates{QCoreApplication::applicationDirPath() + QLatin1Char('/') + fileName};
    if (!builtPath.isEmpty())
        candidates.append(builtPath);
    for (const QString &path : candidates) {
        if (!QFileInfo::exists(path))
            continue;
        auto *library = new QLibrary(path);
        library->setLoadHints(QLibrary::PreventUnloadHint | QLibrary::ResolveAllSymbolsHint);
        if (library->load())
            return library;
        logError(QStringLiteral("cannot load the module ") + path + QStringLiteral(": ") + library->errorString());
        delete library;
    }
    logError(QStringLiteral("no module ") + fileName + QStringLiteral(" beside the application or in the build"));
    return nullptr;
}

void *address(QLibrary *module, const char *name)
{
    if (!module)
        return nullptr;
    if (QFunctionPointer found = module->resolve(name))
        return reinterpret_cast<void *>(found);
    logError(QStringLiteral("the module ") + module->fileName() + QStringLiteral(" has no ") + QLatin1String(name)
             + QStringLiteral(": ") + module->errorString());
    return nullptr;
}

} // namespace LoadableModule
