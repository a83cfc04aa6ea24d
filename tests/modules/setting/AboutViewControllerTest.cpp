// The About page against a local HTTP service: what each answer shows, what OK opens, and that an
// answer for a page already gone does nothing.

#include "SettingTestFixture.h"

#include "general/http/HttpService.h"
#include "general/http/VersionHttpService.h"
#include "general/utils/App.h"
#include "general/utils/Localized.h"
#include "models/AppVersion.h"
#include "modules/login/controllers/SettingPresenter.h"
#include "modules/setting/AboutViewController.h"

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrl>

namespace {

// QDesktopServices calls a handler by slot name, so this has to be a QObject with a slot called
// open that takes a QUrl. Because Q_OBJECT sits in a .cpp file, the moc output is included at the
// end of the file.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

class AboutTest : public SettingTestFixture
{};

// Runs one table of answers through a fresh page each time. The click sends the request, the wait
// ends on an alert or the expected log line, and the alert is then compared with the case.
TEST_F(AboutTest, EachAnswerShowsItsAlertOrOnlyLogs)
{
    const QString newer = QStringLiteral("Setting.HasNewerVersion");
    struct Case
    {
        const char *name;
        int status;
        QByteArray body;
        enum { Newer, NoNewer, Nothing } shows;
        // Compared only for Newer cases. The no-newer message is checked against its localised
        // line alone.
        QString messageEnd; // newer: what follows the localised line
        // Null for the Newer cases, which are recognised by their alert. The other cases name a
        // line that must be logged.
        const char *log;
    };
    // Missing and empty notes differ: without UpdateLog the message is just the localised line,
    // while an empty UpdateLog still adds the two line breaks. A 200 answer without a usable
    // LatestVer counts as no newer version, and only a failed or unreadable answer stays silent.
    const QList<Case> cases{
        {"newer with notes", 200,
         R"({"errorCode":200,"data":{"LatestVer":"99.0.0","UpdateLog":"Faster <b>start</b>"}})", Case::Newer,
         "\n\nFaster <b>start</b>", nullptr},
        {"newer without notes", 200, R"({"errorCode":200,"data":{"LatestVer":"99.0.0"}})", Case::Newer, "", nullptr},
        {"newer with empty notes", 200, R"({"errorCode":200,"data":{"LatestVer":"99.0.0","UpdateLog":""}})",
         Case::Newer, "\n\n", nullptr},
        {"same version", 200,
         QByteArray(R"({"errorCode":200,"data":{"LatestVer":")") + App::version().toUtf8() + R"("}})", Case::NoNewer,
         "", "已经最新版本"},
        {"no LatestVer", 200, R"({"errorCode":200,"data":{"UpdateLog":"x"}})", Case::NoNewer, "", "已经最新版本"},
        {"data not an object", 200, R"({"errorCode":200,"data":[1,2]})", Case::NoNewer, "", "已经最新版本"},
        {"404 in a 200 answer", 200, R"({"errorCode":404,"errorMsg":"none","data":null})", Case::NoNewer, "",
         "暂无最新版本"},
        {"HTTP 500", 500, "oops", Case::Nothing, "", "获取版本失败, error = "},
        {"not JSON", 200, "<html>hello</html>", Case::Nothing, "", "获取版本失败, error = "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service->setOverride("/Public/pcNewUpdate", c.status, c.body);
        // A new capture for each case, so a line logged by the previous case cannot end this wait
        // early.
        LogCapture log;
        auto page = std::make_unique<AboutViewController>();
        page->updateButton()->click();
        // A null log is tested first, so Newer cases wait for the alert alone. Silent cases can
        // end only through their log line.
        const bool answered = testsupport::waitUntil(
            [&] { return visibleAlert().has_value() || (c.log && log.text().contains(QString::fromUtf8(c.log))); },
            10000);
        ASSERT_TRUE(answered);
        // The wait may have ended on the log line alone. Handling the queued events gives an alert
        // that is still on its way the chance to show before it is looked for.
        QCoreApplication::processEvents();
        const auto alert = visibleAlert();
        EXPECT_TRUE(log.text().contains("检查更新..."));
        switch (c.shows) {
        case Case::Newer:
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->message, Localized(newer) + c.messageEnd);
            EXPECT_EQ(alert->format, Qt::PlainText); // markup shows as typed
            EXPECT_TRUE(alert->hasCancel);
            break;
        case Case::NoNewer:
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->message, Localized("Setting.NoNewerVersion"));
            EXPECT_FALSE(alert->hasCancel);
            EXPECT_TRUE(log.text().contains(QString::fromUtf8(c.log)));
            break;
        case Case::Nothing:
            EXPECT_FALSE(alert);
            EXPECT_TRUE(log.text().contains(QString::fromUtf8(c.log)));
            break;
        }
        // The alert has to be gone before the next round, where visibleAlert() would otherwise
        // find it at once and end that wait on the wrong case.
        if (alert)
            alert->press("closeButton");
        flush();
        EXPECT_FALSE(visibleAlert());
    }
}

// Two ways to end without an alert: a connection that fails, and a page destroyed while its
// request is still open.
TEST_F(AboutTest, ARefusedPortOrAPageGoneFirstShowNothing)
{
    {
        // Nothing listens there any more.
        const QUrl base = service->baseUrl();
        service.reset();
        LogCapture log;
        AboutViewController page;
        page.checkUpdateHandle();
        ASSERT_TRUE(testsupport::waitUntil([&] { return log.text().contains("获取版本失败, error = "); }, 10000));
        EXPECT_FALSE(visibleAlert());
        service = std::make_unique<SampleService>();
        ASSERT_TRUE(service->listen());
        // The replacement service has its own base address. The variable is set first and then
        // reloaded, so that the next page asks the new service.
        qputenv("PEMVO_API_URL", service->baseUrl().toString().toUtf8());
        DomainSettings::reload();
    }
    service->setOverride("/Public/pcNewUpdate", 200, R"({"errorCode":200,"data":{"LatestVer":"99.0.0"}})");
    // Holding the answer keeps the request open long enough to destroy the page in between.
    service->holdAnswers("/Public/pcNewUpdate");
    LogCapture log;
    auto page = std::make_unique<AboutViewController>();
    page->checkUpdateHandle();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !service->requests().isEmpty(); }, 10000));
    // A QPointer turns null when the reply is deleted, so the check after the reset can accept
    // either a deleted reply or one that has finished.
    const QPointer<QNetworkReply> pending = page->versionService()->request();
    ASSERT_TRUE(pending);
    page.reset();
    // The page's request ends with it; the answer, sent only now, comes back before a later one.
    EXPECT_TRUE(!pending || pending->isFinished());
    service->releaseAnswers("/Public/pcNewUpdate");
    // This request acts as a marker: once it has finished, the released answer has had its turn as
    // well, so the missing alert below means something.
    std::unique_ptr<QNetworkReply> later(httpdetail::sharedNetworkManager()->get(
        QNetworkRequest(service->baseUrl().resolved(QUrl("/Public/pcNewUpdate")))));
    ASSERT_TRUE(testsupport::waitUntil([&] { return later->isFinished(); }, 10000));
    EXPECT_EQ(later->error(), QNetworkReply::NoError);
    // The held request and the later one. The refused attempt was made before this service existed
    // and does not count.
    EXPECT_EQ(service->requests().size(), 2);
    EXPECT_FALSE(visibleAlert());
    EXPECT_FALSE(log.text().contains("已经最新版本"));
    // Shows that the page was really destroyed, and not kept alive by its open request.
    EXPECT_TRUE(log.text().contains("AboutViewController deinit"));
}

// Calls the presenter directly, without a page or a request, so only the address decides what OK
// does.
TEST_F(AboutTest, OkOpensOnlyAWebAddress)
{
    UrlRecorder recorder;
    // All four schemes are caught, including those that must not open. A wrongly opened file or
    // pemvo address is then recorded here instead of being handed to the desktop.
    for (const char *scheme : {"https", "http", "file", "pemvo"})
        QDesktopServices::setUrlHandler(scheme, &recorder, "open");
    struct Case
    {
        std::optional<QString> address;
        bool opens;
    };
    const Case cases[] = {
        {QString("https://example.com/download/pemvo.deb"), true},
        {QString("http://example.com/pemvo.deb"), true},
        {QString("file:///etc/passwd"), false},
        {QString("pemvo://install"), false},
        {std::nullopt, false},
        {QString("https://"), false},
        {QString("ht tp://exa mple"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address.value_or("(none)").toStdString());
        // The recorder is shared by all cases, so it is emptied before each one.
        recorder.opened.clear();
        LogCapture log;
        AppVersion version;
        version.lastVersion = "99.0.0";
        version.downLoadMainUrl = c.address;
        SettingPresenter::showNewerVersionAlert(version, "下载最新版本");
        auto alert = visibleAlert();
        ASSERT_TRUE(alert);
        alert->press("okButton");
        flush();
        EXPECT_FALSE(visibleAlert());
        EXPECT_TRUE(log.text().contains("下载最新版本"));
        // Comparing the exact count also catches an address that is opened twice.
        EXPECT_EQ(recorder.opened.size(), c.opens ? 1 : 0);
        if (c.opens) {
            EXPECT_EQ(recorder.opened.first(), QUrl(*c.address));
        }
    }
    // URL handlers hold for the whole process, so they are removed to give later tests the default
    // handling again.
    for (const char *scheme : {"https", "http", "file", "pemvo"})
        QDesktopServices::unsetUrlHandler(scheme);
}

TEST_F(AboutTest, TheLabelReadsTheRunningVersion)
{
    AboutViewController page;
    EXPECT_EQ(page.versionLabel()->text(), "Version: " + App::version());
}

} // namespace

#include "AboutViewControllerTest.moc"
