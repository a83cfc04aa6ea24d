#pragma once
// A shared library of the application's own that is loaded when first needed, so that the
// libraries it links are not loaded when the application starts. It is looked for beside the
// executable (installed) and then at the path the build gave it (run from the build tree), and is
// kept loaded for the rest of the run: what it made lives on.

#include <QLibrary>
#include <QString>

namespace LoadableModule {

// The loaded module, or none (the reason logged) when it is missing or does not load. Every
// symbol the module uses is bound while it loads, so that one missing is an error here and not a
// crash at its first call.
QLibrary *load(const QString &fileName, const QString &builtPath);

// The address of `name` in `module`, or null (the reason logged) when the module is null or lacks it.
void *address(QLibrary *module, const char *name);

template <typename Function> Function function(QLibrary *module, const char *name)
{
    return reinterpret_cast<Function>(address(module, name));
}

} // namespace LoadableModule
