#include "modules/learn/board/PlanWebView.h"

#include "general/utils/LoadableModule.h"
#include "general/utils/ProcessTeardown.h"
#include "general/utils/logger/Log.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QVariant>
#include <QWidget>

#include <atomic>
#include <cstdio>
#include <optional>

namespace {

// Qt warns whenever this attribute is set after the application object, because set that late it
// no longer makes Qt create the shared OpenGL context at start-up. Here nothing is amiss: the
// engine's own set-up, right after it loads, creates that context and sets the attribute again
// (with the same warning). So while the engine loads, this one line is kept off the console;
// every other message passes on unchanged.
const QLatin1String
    kLateShareContextsWarning("Attribute Qt::AA_ShareOpenGLContexts must be set before QCoreApplication is created.");

std::atomic<QtMessageHandler> previousHandler{nullptr};

void withoutLateShareContextsWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message == kLateShareContextsWarning)
        return;
    if (QtMessageHandler previous = previousHandler.load()) {
        previous(type, context, message);
        return;
    }
    // Only while the filter is being put in place or taken away.
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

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
        // Set here, Qt warns (see LateShareContextsWarningFilter).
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

LateShareContextsWarningFilter::LateShareContextsWarningFilter()
{
    previousHandler = qInstallMessageHandler(&withoutLateShareContextsWarning);
}

LateShareContextsWarningFilter::~LateShareContextsWarningFilter()
{
    const QtMessageHandler replaced = qInstallMessageHandler(previousHandler.load());
    if (replaced == &withoutLateShareContextsWarning) {
        previousHandler = nullptr;
        return;
    }
    // A handler installed over the filter meanwhile stays on top; it may pass messages down to
    // the filter, which goes on passing them to the handler it replaced.
    qInstallMessageHandler(replaced);
}

QWidget *create(QWidget *parent)
{
    // The first view loads the engine and starts it.
    static bool started = false;
    std::optional<LateShareContextsWarningFilter> filter;
    if (!started)
        filter.emplace();
    started = true;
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
