#include "modules/learn/board/PlanWebView.h"

#include "general/utils/LoadableModule.h"
#include "general/utils/ProcessTeardown.h"
#include "general/utils/logger/Log.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QVariant>
#include <QWidget>

namespace {

using CreateView = QWidget *(*)(QWidget *);

CreateView moduleFactory()
{
    static CreateView factory = [] {
#ifdef PEMVO_PLANWEB_MODULE
        const QString builtPath = QStringLiteral(PEMVO_PLANWEB_MODULE);
#else
        const QString builtPath;
#endif
        // The engine shares Qt's OpenGL contexts and checks for that when it loads. Set before
        // the application object, it would make Qt create an OpenGL context at start-up (loading
        // the driver costs more than the rest of the start); the module makes the shared one.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        QLibrary *library = LoadableModule::load(QStringLiteral("libpemvo_planweb.so"), builtPath);
        auto made = LoadableModule::function<CreateView>(library, "pemvoCreatePlanWebView");
        if (!made)
            return CreateView(nullptr);
        // The plan profile goes with the classroom's facades, before the application.
        if (auto release = LoadableModule::function<void (*)()>(library, "pemvoReleasePlanProfile"))
            ProcessTeardown::add(ProcessTeardown::ClassroomFacades, release);
        return made;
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
