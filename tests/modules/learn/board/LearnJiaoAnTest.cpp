// The teaching plan: the panel (web page or link, closing, plan windows) and the plan window
// (showing or fetching the PDF, its page label, zoom and reset, key paging while active).

#include "general/utils/Preferences.h"
#include "general/views/LearnButton.h"
#include "general/views/NSImageView.h"
#include "models/LessonPdf.h"
#include "modules/learn/board/BoardTestSupport.h"
#include "modules/learn/board/LearnJiaoAnView.h"
#include "modules/learn/board/LearnJiaoanController.h"
#include "modules/learn/board/LearnPDFToolBar.h"
#include "modules/learn/board/LearnPDFView.h"
#include "modules/learn/im/LearnIMTestSupport.h"
#include "modules/learn/participants/LearnCloseButton.h"
#include "support/TestSupport.h"

#include <SampleService.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

// Drives the teaching plan panel and the plan window against a temporary resource folder, which
// the fixture sets as the global resource path before a test and clears afterwards. A record built
// by planAt ties an address to a file in the folder m9, so a test decides where a plan comes from:
// a PDF written there first opens at once, and an absent one is fetched from a local
// SampleService. Results are read back from the widgets, the captured log and the requests the
// service recorded. Downloads and window activation finish later, so those tests poll with a time
// limit.
class PlanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without a
        // usable folder.
        ASSERT_TRUE(root.isValid());
        Preferences::setResourcePath(root.path());
        // The tests write plans straight into this folder, so it has to exist before they start.
        QDir(root.path()).mkpath(QStringLiteral("m9"));
    }
    // The path is global and outlives the fixture. It is cleared before root is destroyed and its
    // folder deleted, so a later test does not inherit a path to a folder that is gone.
    void TearDown() override { Preferences::setResourcePath(std::nullopt); }

    static LessonPdf planAt(const QString &url)
    {
        LessonPdf pdf;
        pdf.setMid(QStringLiteral("m9"));
        pdf.setPath(url);
        return pdf;
    }
    QString local(const QString &name) const { return root.filePath(QStringLiteral("m9/") + name); }

    QTemporaryDir root;
};

void click(QWidget *target)
{
    boardtest::press(target, QRectF(target->rect()).center());
}

// Activation can arrive after the call returns, so this waits up to two seconds for it. The
// outcome of the wait is not returned: a test that depends on it must check isActiveWindow()
// itself.
void activate(QWidget *window)
{
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    testsupport::waitUntil([window] { return window->isActiveWindow(); }, 2000);
}

} // namespace

TEST_F(PlanTest, PanelLoadsOnlyWebAddressesInAPrivateProfile)
{
    SampleService service;
    ASSERT_TRUE(service.listen());
    struct Case
    {
        // Keeps a missing address (nullopt) apart from a null string; both must load nothing.
        std::optional<QString> address;
        bool loads;
    };
    // The upper-case HTTPS entry checks that the scheme is matched without regard to case. QUrl
    // lower-cases schemes, so the later comparison still holds.
    const QList<Case> cases = {
        {service.baseUrl().toString() + QStringLiteral("/web/plan/50001"), true},
        {QStringLiteral("HTTPS://plans.example.com/plan?id=3"), true},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("data:text/html,<b>x</b>"), false},
        {QStringLiteral("not an address"), false},
        {QString(), false},
        {std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address.value_or(QStringLiteral("(none)")).toStdString());
        // Made anew for each case and before the panel, so the single warning expected below
        // belongs to this address alone.
        imtest::LogCapture log;
        LearnJiaoAnView panel;
        panel.setContentURL(c.address);
        auto *view = qobject_cast<QWebEngineView *>(panel.webView());
        ASSERT_TRUE(view) << "a web engine view, from the module";
        EXPECT_TRUE(view->page()->profile()->isOffTheRecord());
        EXPECT_EQ(view->geometry(), QRect(10, 50, 280, 360)) << "over the text box";
        if (c.loads) {
            // requestedUrl() tells what the page was asked to load, not what arrived, so the check
            // needs no waiting and no answer from the host.
            EXPECT_EQ(view->page()->requestedUrl(), QUrl(*c.address));
        } else {
            EXPECT_TRUE(view->page()->requestedUrl().isEmpty());
            EXPECT_EQ(log.lines().filter(QStringLiteral("W teaching plan address is not an http(s) address")).size(),
                      1);
        }
    }
}

TEST_F(PlanTest, PanelLinkOpensAPlanWindowEachTimeAndCloses)
{
    ASSERT_TRUE(boardtest::writeSamplePdf(local(QStringLiteral("plan.pdf")), 3));
    LearnJiaoAnView panel;
    // Declared after the panel and therefore destroyed before it. The panel must be off the board
    // by then, as closing leaves it, because a QWidget deletes its children and the panel lives on
    // the stack.
    QWidget board;
    panel.setParent(&board);
    panel.setResource(planAt(QStringLiteral("http://127.0.0.1:9/plans/plan.pdf")));
    ASSERT_TRUE(panel.linkLabel() && panel.noteLabel());
    EXPECT_EQ(panel.linkLabel()->text(), QStringLiteral("Access the lesson plan"));
    EXPECT_TRUE(panel.linkLabel()->font().underline());
    EXPECT_EQ(panel.noteLabel()->text(), QStringLiteral("New lesson plan to be uploaded soon"));
    EXPECT_EQ(panel.linkLabel()->y(), 40 + 130);
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach the label's
    // real lower edge before the gap of 10.
    EXPECT_EQ(panel.noteLabel()->y(), panel.linkLabel()->geometry().bottom() + 1 + 10);
    EXPECT_NEAR(panel.linkLabel()->geometry().center().x(), panel.rect().center().x(), 1);

    click(panel.linkLabel());
    // A QPointer turns null when its window is deleted, which the last check of this test relies
    // on. jiaoanWindow() gives the window opened latest, so it is read after each click.
    QPointer<LearnJiaoanController> first = panel.jiaoanWindow();
    click(panel.linkLabel());
    QPointer<LearnJiaoanController> second = panel.jiaoanWindow();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    for (LearnJiaoanController *window : {first.data(), second.data()}) {
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->windowTitle().isEmpty());
        EXPECT_EQ(window->maximumSize(), QSize(1000, 800));
        EXPECT_EQ(window->toolbar()->pageLabel()->text(), QStringLiteral("1/3"));
    }

    // Closing: off the board, the tool button off, the handler told, the hover cross hidden.
    LearnButton button;
    button.setDoubleState(true);
    button.setIsSelected(true);
    int closed = 0;
    panel.controlBtn = &button;
    panel.closeHandler = [&closed] { ++closed; };
    // The first close() returns the panel's close button and the second the cross on it; neither
    // is QWidget::close(). The cross is shown by hand so that finding it hidden later proves that
    // closing hid it.
    panel.close()->close()->show();
    click(panel.close());
    EXPECT_EQ(panel.parentWidget(), nullptr);
    EXPECT_FALSE(button.isSelected());
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(panel.close()->close()->isHidden());
    // Without a button or a handler only the rest happens.
    panel.setParent(&board);
    panel.controlBtn = nullptr;
    panel.closeHandler = nullptr;
    panel.closeEvent();
    EXPECT_EQ(panel.parentWidget(), nullptr);

    first->close();
    second->close();
    // A closed window is deleted through a deferred delete, which normally waits for the event
    // loop. Sending those events now lets the next line see the window gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
}

TEST_F(PlanTest, PanelTextWrapsAndScrolls)
{
    LearnJiaoAnView panel;
    panel.setContent(std::nullopt);
    EXPECT_TRUE(panel.content()->text().isEmpty());
    // Thirty repeats make the text tall enough to pass the 360 height of the box, which the last
    // check of the loop needs.
    const QString text = QStringLiteral("Warm up with greetings, then practise ordering food. ").repeated(30);
    panel.setContent(text);
    EXPECT_EQ(panel.content()->text(), text);
    // The text box is 280 wide; the text wraps at 260, inside margins of 10, also once shown.
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        if (shown)
            panel.show();
        EXPECT_EQ(panel.container()->width(), 280);
        EXPECT_EQ(panel.content()->geometry(), QRect(10, 10, 260, panel.content()->heightForWidth(260)));
        // The 20 is the margin of 10 above the text plus the one below it.
        EXPECT_EQ(panel.container()->height(), panel.content()->height() + 20);
        EXPECT_GT(panel.container()->height(), 360) << "taller than the box: it scrolls";
    }
}

TEST_F(PlanTest, WindowShowsPagesAndPagesByKeysOnlyWhileActive)
{
    ASSERT_TRUE(boardtest::writeSamplePdf(local(QStringLiteral("plan.pdf")), 3));
    LearnJiaoanController plan;
    plan.resource = planAt(QStringLiteral("http://127.0.0.1:9/plans/plan.pdf"));
    // The resource has to be set before this call, which reads it. With the file already on disk
    // the document is there on return, so nothing is awaited.
    plan.loadViewIfNeeded();
    ASSERT_TRUE(plan.document());
    EXPECT_EQ(plan.toolbar()->pageLabel()->text(), QStringLiteral("1/3"));
    EXPECT_TRUE(plan.monitor());

    QWidget other;
    auto *field = new QLineEdit(&other);
    activate(&plan);
    ASSERT_TRUE(plan.isActiveWindow());
    struct Case
    {
        Qt::Key key;
        QString label;
    };
    // Each row starts from the page the row before left. Right and Down go forward, Left and Up go
    // back; the repeated Down and Up check that paging stops at 3/3 and 1/3, and A that other keys
    // change nothing.
    const QList<Case> keys = {{Qt::Key_Right, "2/3"}, {Qt::Key_Down, "3/3"}, {Qt::Key_Down, "3/3"},
                              {Qt::Key_Left, "2/3"},  {Qt::Key_Up, "1/3"},   {Qt::Key_Up, "1/3"},
                              {Qt::Key_A, "1/3"}};
    for (const Case &c : keys) {
        QTest::keyClick(&plan, c.key);
        EXPECT_EQ(plan.toolbar()->pageLabel()->text(), c.label) << c.key;
    }
    // While active, keys meant for another window's field are kept from it.
    QTest::keyClicks(field, QStringLiteral("ab"));
    EXPECT_TRUE(field->text().isEmpty());

    // Another window active: the monitor goes and keys pass on.
    activate(&other);
    EXPECT_FALSE(plan.monitor());
    QTest::keyClicks(field, QStringLiteral("ab"));
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
    // The key goes straight to the plan window, yet the page stays: paging hangs on the monitor,
    // which is gone while another window is active.
    QTest::keyClick(&plan, Qt::Key_Right);
    EXPECT_EQ(plan.toolbar()->pageLabel()->text(), QStringLiteral("1/3"));

    // Active again: one monitor, paging again; closed: gone for good.
    activate(&plan);
    EXPECT_TRUE(plan.monitor());
    QTest::keyClick(&plan, Qt::Key_Right);
    EXPECT_EQ(plan.toolbar()->pageLabel()->text(), QStringLiteral("2/3"));
    plan.close();
    EXPECT_FALSE(plan.monitor());
    QTest::keyClicks(field, QStringLiteral("c"));
    // The field already held "ab", so "abc" shows that the closed window no longer keeps keys from
    // it.
    EXPECT_EQ(field->text(), QStringLiteral("abc"));

    // Zoom and reset leave the label; reset fits the whole document into the window.
    plan.zoomIn();
    plan.zoomOut();
    EXPECT_EQ(plan.toolbar()->pageLabel()->text(), QStringLiteral("2/3"));
}

TEST_F(PlanTest, WindowResetFitsAndToolBarStaysCentred)
{
    // The view adds a margin on both sides of a page, 12 in all, so the document measures 2000 by
    // 800 with its margins.
    ASSERT_TRUE(boardtest::writeSamplePdf(local(QStringLiteral("wide.pdf")), 1, QSizeF(2000 - 12, 800 - 12)));
    LearnJiaoanController plan;
    plan.resource = planAt(QStringLiteral("http://127.0.0.1:9/plans/wide.pdf"));
    plan.loadViewIfNeeded();
    plan.reset();
    // Width decides the fit: 1000 / 2000 = 0.5, while the height alone would allow 800 / 800 = 1.
    // The smaller scale shows the whole document.
    EXPECT_DOUBLE_EQ(plan.pdfView()->scaleFactor(), 0.5);
    for (const QSize &size : {QSize(1000, 800), QSize(700, 500)}) {
        plan.resize(size);
        plan.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(plan.toolbar()->size(), QSize(336, 36));
        EXPECT_EQ(plan.toolbar()->geometry().center().x(), plan.rect().center().x());
        // For a height of 800 the bar's lower edge is at 790, and for 500 at 490. As in the link
        // check, 1 is added because bottom() is the last row inside.
        EXPECT_EQ(plan.toolbar()->geometry().bottom() + 1, size.height() - 10);
    }
    plan.close();
}

TEST_F(PlanTest, WindowFetchesAMissingPlanAndKeepsQuietOnFailure)
{
    SampleService service;
    ASSERT_TRUE(service.listen());
    const QString path = QStringLiteral("/files/courseware/m2101/at-the-restaurant-teacher.pdf");
    {
        LearnJiaoanController plan;
        plan.resource = planAt(service.baseUrl().toString() + path);
        plan.loadViewIfNeeded();
        // The download has only begun here, so there is no document until events are processed in
        // the wait below.
        EXPECT_FALSE(plan.document());
        ASSERT_TRUE(testsupport::waitUntil([&] { return plan.document() != nullptr; }, 10000));
        EXPECT_TRUE(plan.toolbar()->pageLabel()->text().startsWith(QStringLiteral("1/")));
    }
    {
        imtest::LogCapture log;
        LearnJiaoanController plan;
        plan.resource = planAt(service.baseUrl().toString() + QStringLiteral("/files/nothing-here.pdf"));
        plan.loadViewIfNeeded();
        // The failure shows only in the log, so the test waits for an error line before checking
        // that the view and label stayed empty. Checking at once would pass even with the fetch
        // still running.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !log.lines().filter(QStringLiteral("E ")).isEmpty(); }, 10000));
        EXPECT_FALSE(plan.document());
        EXPECT_TRUE(plan.toolbar()->pageLabel()->text().isEmpty());
    }
    {
        // Not a PDF where the plan should be: fetched again once and shown.
        ASSERT_TRUE(boardtest::writeBytes(local(QStringLiteral("at-the-restaurant-teacher.pdf")), "garbage"));
        LearnJiaoanController plan;
        plan.resource = planAt(service.baseUrl().toString() + path);
        plan.loadViewIfNeeded();
        ASSERT_TRUE(testsupport::waitUntil([&] { return plan.document() != nullptr; }, 10000));
    }
}

// A plan that does not match its record's checksum fails like any download: one error line, an
// empty view, nothing kept, so the next opening fetches it again; the right file is kept and the
// opening after shows it without fetching.
TEST_F(PlanTest, WindowKeepsOnlyAPlanThatMatchesItsChecksum)
{
    SampleService service;
    ASSERT_TRUE(service.listen());
    QFile source(SampleService::defaultDataDir()
                 + QStringLiteral("/files/courseware/m2101/at-the-restaurant-teacher.pdf"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray good = source.readAll();
    const QString checksum = QString::fromLatin1(QCryptographicHash::hash(good, QCryptographicHash::Md5).toHex());
    const QString path = QStringLiteral("/files/checked/plan.pdf");
    // Counts the requests for this path over the whole test; each comparison adds 1 when it
    // matches and 0 when not.
    const auto fetches = [&] {
        int count = 0;
        for (const RecordedRequest &request : service.requests())
            count += request.path == path;
        return count;
    };
    LessonPdf record = planAt(service.baseUrl().toString() + path);
    // toHex() gives lower-case digits, so the upper-case record checks that sums are compared
    // without regard to case.
    record.setMd5(checksum.toUpper());

    // One byte less changes the checksum but leaves a file that opens, so only the checksum check
    // can turn it away.
    service.addFile(path, good.chopped(1), "application/pdf"); // still a readable PDF
    {
        imtest::LogCapture log;
        LearnJiaoanController plan;
        plan.resource = record;
        plan.loadViewIfNeeded();
        // The plan's own error line carries the download's error text (the downloader names the two sums).
        const auto planLines = [&] {
            return log.lines().filter(QStringLiteral("E the downloaded file does not match"));
        };
        ASSERT_TRUE(testsupport::waitUntil([&] { return !planLines().isEmpty(); }, 10000))
            << log.lines().join('\n').toStdString();
        EXPECT_EQ(planLines().size(), 1) << log.lines().join('\n').toStdString();
        EXPECT_FALSE(plan.document());
        EXPECT_TRUE(plan.toolbar()->pageLabel()->text().isEmpty());
        EXPECT_FALSE(record.isDownloaded());
        // Hidden files are listed too, so a partial download left under a hidden name would also
        // fail this.
        EXPECT_TRUE(QDir(root.filePath(QStringLiteral("m9"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    service.addFile(path, good, "application/pdf");
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        LearnJiaoanController plan;
        plan.resource = record;
        plan.loadViewIfNeeded();
        ASSERT_TRUE(testsupport::waitUntil([&] { return plan.document() != nullptr; }, 10000));
        // The refused file took one request and the first opening here a second, 1 + 1 = 2. The
        // second opening reads the kept file, so the count is still 2.
        EXPECT_EQ(fetches(), 2) << "fetched again once, then kept";
        EXPECT_TRUE(record.isDownloaded());
    }
}
