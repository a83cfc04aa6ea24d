// The teaching plan's web page as the application shows it: this program, like the application,
// does not link the web engine, so the panel's view comes from the module loaded on first use.

#include "modules/learn/board/LearnJiaoAnView.h"
#include "modules/learn/board/LearnJiaoanController.h"
#include "support/TestSupport.h"

#include <SampleService.h>

#include <QMutex>
#include <QSignalSpy>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// Every message Qt writes while it lives, from any thread.
class QtMessages
{
public:
    QtMessages() { m_previous = qInstallMessageHandler(&QtMessages::handle); }
    ~QtMessages() { qInstallMessageHandler(m_previous); }
    QtMessages(const QtMessages &) = delete;
    QtMessages &operator=(const QtMessages &) = delete;

    static QStringList all()
    {
        QMutexLocker lock(&mutex());
        return lines();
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
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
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

} // namespace

TEST(PlanWebModuleTest, ThePlanPageLoadsThroughTheModuleLoadedOnFirstUse)
{
    SampleService service;
    ASSERT_TRUE(service.listen());

    const QString address = service.baseUrl().toString() + QStringLiteral("/web/plan/50001");
    QtMessages messages;
    LearnJiaoAnView panel;
    panel.show();
    panel.setContentURL(address);
    QWidget *view = panel.webView();
    ASSERT_TRUE(view);
    EXPECT_TRUE(webEngineLoaded());
    // What the engine needs is set before the application object: loading it later warns of nothing.
    for (const QString &line : QtMessages::all())
        EXPECT_FALSE(line.contains(QStringLiteral("initialized from a plugin"))) << line.toStdString();
    EXPECT_STREQ(view->metaObject()->className(), "QWebEngineView");
    EXPECT_EQ(view->property("url").toUrl(), QUrl(address));
    // Reached by name, as by any caller without the engine's headers.
    QSignalSpy finished(view, SIGNAL(loadFinished(bool)));
    ASSERT_TRUE(finished.isValid());
    ASSERT_TRUE(testsupport::waitUntil([&finished] { return !finished.isEmpty(); }, 60000)) << "the page loads";
    EXPECT_TRUE(finished.first().first().toBool());
}
