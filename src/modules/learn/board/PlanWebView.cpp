#include "modules/learn/board/PlanWebView.h"

#include "general/utils/ProcessTeardown.h"
#include "general/utils/logger/Log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QVariant>
#include <QWidget>

namespace {

using CreateView = QWidget *(*)(QWidget *);

// Beside the executable when installed; in the build tree while developing and testing.
CreateView moduleFactory()
{
    static CreateView factory = [] {
        QStringList candidates{QCoreApplication::applicationDirPath() + QStringLiteral("/libpemvo_planweb.so")};
#ifdef PEMVO_PLANWEB_MODULE
        candidates.append(QStringLiteral(PEMVO_PLANWEB_MODULE));
#endif
        for (const QString &path : candidates) {
            if (!QFileInfo::exists(path))
                continue;
            // Kept loaded for the rest of the run: its views and profile live on.
            auto *library = new QLibrary(path);
            library->setLoadHints(QLibrary::PreventUnloadHint);
            if (auto made = reinterpret_cast<CreateView>(library->resolve("pemvoCreatePlanWebView"))) {
                // The plan profile goes with the classroom's facades, before the application.
                if (auto release = reinterpret_cast<void (*)()>(library->resolve("pemvoReleasePlanProfile")))
                    ProcessTeardown::add(ProcessTeardown::ClassroomFacades, release);
                return made;
            }
            logError(QStringLiteral("cannot load the web view module: ") + library->errorString());
            delete library;
        }
        return CreateView(nullptr);
    }();
    return factory;
}

} // namespace

namespace PlanWebView {

QWidget *create(QWidget *parent)
{
    if (CreateView factory = moduleFactory())
        return factory(parent);
    logError(QStringLiteral("no web view module: the teaching plan page cannot be shown"));
    return nullptr;
}

void load(QWidget *view, const QUrl &url)
{
    if (view)
        view->setProperty("url", url);
}

} // namespace PlanWebView
