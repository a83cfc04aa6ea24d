// The teaching plan's web page as the application shows it: this program, like the application,
// does not link the web engine, so the panel's view comes from the module loaded on first use.

#include "modules/learn/board/LearnJiaoAnView.h"
#include "modules/learn/board/LearnJiaoanController.h"
#include "modules/learn/board/PlanWebView.h"
#include "support/TestSupport.h"

#include <SampleService.h>

#include <QMutex>
#include <QOpenGLContext>
#include <QSignalSpy>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <optional>

namespace {

// Every warning (and worse) Qt writes while it lives, from any thread.
class QtWarnings
{
public:
    QtWarnings() { m_previous = qInstallMessageHandler(&QtWarnings::handle); }
    ~QtWarnings() { qInstallMessageHandler(m_previous); }
    QtWarnings(const QtWarnings &) = delete;
    QtWarnings &operator=(const QtWarnings &) = delete;

    static qsizetype count()
    {
        QMutexLocker lock(&mutex());
        return lines().size();
    }
    static QStringList from(qsizetype first)
    {
        QMutexLocker lock(&mutex());
        return lines().mid(first);
    }

private:
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtDebugMsg || type == QtInfoMsg)
            return;
        QMutexLocker lock(&mutex());
        lines().append(message);
    }
    QtMessageHandler m_previous = nullptr;
};

bool webEngineLoaded()
{
    void *handle = dlopen("libQt6WebEngineCore.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// What the engine says when the platform makes no OpenGL context (the offscreen one the tests
// use): it then draws in software.
const QStringList kNoOpenGLWarnings = {
    QStringLiteral("WebEngineContext used before QtWebEngineCore::initialize() or OpenGL context creation failed."),
    QStringLiteral("No suitable graphics backend found"),
};

bool platformMakesOpenGLContexts()
{
    QOpenGLContext context;
    return context.create();
}

// Loads the plan page through the panel; the engine's loading, when it is this program's first,
// may not warn of anything but what `allowed` holds.
void loadThePlanPage(const QStringList &allowed)
{
    SampleService service;
    ASSERT_TRUE(service.listen());

    const QString address = service.baseUrl().toString() + QStringLiteral("/web/plan/50001");
    QtWarnings warnings;
    LearnJiaoAnView panel;
    panel.show();
    // The classroom's end-to-end tests load the engine too; ctest runs each test in a process of its own,
    // where this is the first use.
    const bool firstUse = !webEngineLoaded();
    const qsizetype before = QtWarnings::count();
    panel.setContentURL(address);
    QWidget *view = panel.webView();
    ASSERT_TRUE(view);
    EXPECT_TRUE(webEngineLoaded());
    // Loading the engine this late warns of nothing on the console.
    if (firstUse) {
        QStringList warned = QtWarnings::from(before);
        warned.removeIf([&allowed](const QString &line) { return allowed.contains(line.trimmed()); });
        EXPECT_EQ(warned.join(QLatin1Char('\n')).toStdString(), "");
    }
    EXPECT_STREQ(view->metaObject()->className(), "QWebEngineView");
    EXPECT_EQ(view->property("url").toUrl(), QUrl(address));
    // Reached by name, as by any caller without the engine's headers.
    QSignalSpy finished(view, SIGNAL(loadFinished(bool)));
    ASSERT_TRUE(finished.isValid());
    ASSERT_TRUE(testsupport::waitUntil([&finished] { return !finished.isEmpty(); }, 60000)) << "the page loads";
    EXPECT_TRUE(finished.first().first().toBool());
}

} // namespace

TEST(PlanWebModuleTest, ThePlanPageLoadsThroughTheModuleLoadedOnFirstUse)
{
    loadThePlanPage(platformMakesOpenGLContexts() ? QStringList() : kNoOpenGLWarnings);
}

// On an X server, where the engine gets its OpenGL context, nothing at all is warned.
TEST(PlanWebModuleTest, LoadingTheEngineOnAnXServerWarnsOfNothing)
{
    if (testsupport::underXvfb()) {
        ASSERT_TRUE(platformMakesOpenGLContexts());
        ASSERT_FALSE(webEngineLoaded());
        loadThePlanPage({});
        return;
    }
    testsupport::runUnderXvfb("PlanWebModuleTest.LoadingTheEngineOnAnXServerWarnsOfNothing");
}

namespace {

// A handler put in place over the filter while it lives: it keeps what it sees and passes it down.
struct HandlerOver
{
    static inline QtMessageHandler below = nullptr;
    static inline QStringList seen;
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        seen.append(message);
        if (below)
            below(type, context, message);
    }
};

} // namespace

// The filter keeps the one line off and passes the rest on; when it goes, it takes itself out of
// Qt's handler unless another handler was put over it meanwhile, which then stays, the filter below
// it still dropping the line and passing the rest on.
TEST(PlanWebModuleTest, TheWarningFilterGoesWithoutTakingAHandlerPutOverIt)
{
    const QString late =
        QStringLiteral("Attribute Qt::AA_ShareOpenGLContexts must be set before QCoreApplication is created.");
    for (const bool handlerOver : {false, true}) {
        SCOPED_TRACE(handlerOver ? "a handler put over the filter" : "the filter on top");
        QtWarnings warnings;
        const qsizetype first = QtWarnings::count();
        HandlerOver::seen.clear();
        std::optional<PlanWebView::LateShareContextsWarningFilter> filter(std::in_place);
        qWarning().noquote() << late;
        qWarning("while filtered");
        if (handlerOver)
            HandlerOver::below = qInstallMessageHandler(&HandlerOver::handle);
        filter.reset();
        qWarning().noquote() << late;
        qWarning("after");

        const QtMessageHandler onTop = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(onTop);
        QStringList expected = {QStringLiteral("while filtered")};
        if (handlerOver) {
            EXPECT_EQ(onTop, &HandlerOver::handle);
            EXPECT_EQ(HandlerOver::seen.join('|').toStdString(), (late + QStringLiteral("|after")).toStdString());
            qInstallMessageHandler(HandlerOver::below);
        } else {
            EXPECT_NE(onTop, &HandlerOver::handle);
            expected.append(late);
        }
        expected.append(QStringLiteral("after"));
        EXPECT_EQ(QtWarnings::from(first).join('|').toStdString(), expected.join('|').toStdString());
    }
}
