// The courseware controller: showing a local file, fitting and publishing the page geometry,
// page changes from the teacher, held-back pages, the page count it alone writes, and fetching
// the file from the sample service (progress, failure and retry, files that are no PDF).

#include "modules/learn/board/PVPDFController.h"

#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/utils/Preferences.h"
#include "general/views/ImageDetailView.h"
#include "general/views/NSHoverButton.h"
#include "general/views/ViewController.h"
#include "models/LessonPdf.h"
#include "modules/learn/board/BoardTestSupport.h"
#include "modules/learn/board/LearnPDFView.h"
#include "modules/learn/im/LearnIMTestSupport.h"
#include "support/TestSupport.h"

#include <SampleService.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPdfDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using boardtest::drain;
using boardtest::PageChangeRecorder;

namespace {

// A fixture for driving the courseware controller without showing it on screen. A test writes a
// PDF into a temporary resource folder, or leaves it out, builds the controller for a resource
// whose address ends in the same file name, and calls loadViewIfNeeded(). Results are read from
// three places: the controller itself, the session's board (page count, scale, page height) and
// the recorder, which holds the page turns as zero-based pairs of old and new index. The turn to
// page 1 is posted, so tests call drain() before they look for it.
class PVPDFControllerTest : public ::testing::Test
{
protected:
    // The resource path is set before a controller exists, because the controllers look for their
    // files below it. The teacher id must match the sender used in the page-change tests, or those
    // messages are ignored.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        Preferences::setResourcePath(root.path());
        layer.user.teacherId = QStringLiteral("teacher-1");
    }
    // The resource path is a static setting that outlives the fixture. Without the reset, later
    // tests in the same process would point at a temporary folder that has been deleted.
    void TearDown() override { Preferences::setResourcePath(std::nullopt); }

    // A resource of material "m1" whose remote file is `url`.
    static LessonPdf resourceAt(const QString &url)
    {
        LessonPdf pdf;
        pdf.setMid(QStringLiteral("m1"));
        pdf.setPath(url);
        return pdf;
    }
    // Local copies lie in a folder named after the material id, under the last part of the remote
    // address: an address ending in /files/lesson.pdf belongs to m1/lesson.pdf. A test that writes
    // a file under another name makes the controller fetch instead.
    QString localFile(const QString &name) const { return root.filePath(QStringLiteral("m1/") + name); }
    bool writeLocalPdf(const QString &name, int pages, QSizeF size = QSizeF(595, 842))
    {
        QDir(root.path()).mkpath(QStringLiteral("m1"));
        return boardtest::writeSamplePdf(localFile(name), pages, size);
    }
    // The delegate is set before the view loads, so turns made during loading are recorded too. It
    // is a plain pointer to a fixture member, which outlives the controllers because those are
    // locals of the test bodies.
    std::unique_ptr<PVPDFController> controller(const std::optional<AnyLessonResource> &resource)
    {
        auto made = std::make_unique<PVPDFController>(*layer.session, resource);
        made->pageChangeDelegate = &recorder;
        return made;
    }

    // Declared first and so destroyed last: the folder is still there while the session layer and
    // the recorder are torn down.
    QTemporaryDir root;
    imtest::Layer layer;
    PageChangeRecorder recorder;
};

} // namespace

TEST_F(PVPDFControllerTest, ShowsAPresentFileAtOnceThenPageOneAndTheFit)
{
    // The 12 points taken off each side come back as page margins, so the document measures 1488 ×
    // 975. The fit takes the smaller ratio: 744 / 1488 = 0.5 against 650 / 975 = 0.67.
    ASSERT_TRUE(writeLocalPdf(QStringLiteral("lesson.pdf"), 5, QSizeF(1488 - 12, 975 - 12)));
    auto pdf = controller(resourceAt(QStringLiteral("http://127.0.0.1:9/files/lesson.pdf")));
    pdf->loadViewIfNeeded();
    EXPECT_TRUE(pdf->document());
    // The controller is never shown here, so isVisible() would be false in any case. isVisibleTo()
    // asks whether the indicator would appear along with its parent, and that is false only if it
    // was really hidden.
    EXPECT_FALSE(pdf->loading()->isVisible() || pdf->loading()->isVisibleTo(pdf.get()));
    EXPECT_TRUE(pdf->progress()->text().isEmpty()) << "no percentage for a present file";
    EXPECT_EQ(layer.session->board().pageCount(), 5);
    EXPECT_TRUE(recorder.changes.isEmpty()) << "page 1 comes on the next turn";
    drain();
    // Opening at page 1 is reported as a turn from index 0 to index 0, so the delegate hears of
    // the first page although the index does not change.
    EXPECT_EQ(recorder.changes, (QList<QPair<int, int>>{{0, 0}}));
    // The document of 1488 × 975 points at zoom 1 fits the 744 × 650 reference at 0.5.
    EXPECT_DOUBLE_EQ(layer.session->board().pdfscale(), 0.5);
    ASSERT_TRUE(pdf->pageFrame());
    EXPECT_DOUBLE_EQ(layer.session->board().pdfHeight(), pdf->pageFrame()->height());
    // The margins at zoom 1, whatever the zoom.
    for (double scale : {0.5, 1.0, 2.0}) {
        pdf->pdfView()->setScaleFactor(scale);
        EXPECT_EQ(pdf->pdfInitialOffset(), QPointF(LearnPDFView::kPageMargin, LearnPDFView::kPageMargin));
        // The document size grows with the zoom while the offset above stays put. Code that places
        // something on the page has to scale the one and not the other.
        EXPECT_EQ(pdf->documentSize(), pdf->pdfView()->documentBounds() * scale);
    }
}

TEST_F(PVPDFControllerTest, TurnsPagesOnlyForTheTeacherAndWithinTheDocument)
{
    ASSERT_TRUE(writeLocalPdf(QStringLiteral("lesson.pdf"), 5));
    auto pdf = controller(resourceAt(QStringLiteral("http://127.0.0.1:9/files/lesson.pdf")));
    pdf->loadViewIfNeeded();
    drain();
    // Drops the opening page-1 turn, which would otherwise be counted with the first case.
    recorder.changes.clear();

    // Pages in messages count from 1, while told and shown hold indexes from 0.
    struct Case
    {
        QString sender;
        int64_t page;
        QList<QPair<int, int>> told;
        int shown;
    };
    // The cases run in order on one controller, so shown carries over. Page 2 moves index 0 to 1,
    // the refused messages leave it at 1, and page 5 is then told as {1, 4}. Refused are 0, 6 and
    // -3, which lie outside 1 to 5, and senders other than the teacher; ids are compared with
    // case, so "Teacher-1" is a stranger.
    const QList<Case> cases = {
        {QStringLiteral("teacher-1"), 2, {{0, 1}}, 1}, {QStringLiteral("teacher-1"), 0, {}, 1},
        {QStringLiteral("teacher-1"), 6, {}, 1},       {QStringLiteral("teacher-1"), -3, {}, 1},
        {QStringLiteral("student-7"), 4, {}, 1},       {QStringLiteral("Teacher-1"), 4, {}, 1},
        {QStringLiteral("teacher-1"), 5, {{1, 4}}, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(c.sender).arg(c.page).toStdString());
        recorder.changes.clear();
        pdf->onChangePageMessageWithUserId(c.sender, c.page);
        EXPECT_EQ(recorder.changes, c.told);
        EXPECT_EQ(pdf->currentPageIndex(), c.shown);
    }

    // Without a delegate the page still turns.
    pdf->pageChangeDelegate = nullptr;
    // Page 3 becomes index 2. The turn itself must not depend on somebody listening.
    pdf->onChangePageMessage(QStringLiteral("teacher-1"), 3);
    EXPECT_EQ(pdf->currentPageIndex(), 2);
}

TEST_F(PVPDFControllerTest, OpensAtTheLastHeldPage)
{
    ASSERT_TRUE(writeLocalPdf(QStringLiteral("lesson.pdf"), 5));
    layer.im->login(); // a class is open: it holds the pages
    // Two pages are held to show that the last one wins: 5 gives index 4, and page 3 is never
    // reported as a stop on the way.
    layer.im->cachePageMessage(3);
    layer.im->cachePageMessage(5);
    auto pdf = controller(resourceAt(QStringLiteral("http://127.0.0.1:9/files/lesson.pdf")));
    pdf->loadViewIfNeeded();
    // Checked before drain(): a held page is applied while the view loads, unlike the page-1 turn,
    // which waits for the event loop.
    EXPECT_EQ(recorder.changes, (QList<QPair<int, int>>{{0, 4}}));
    // The fallback list is deliberately not empty, so a missing cache fails here as well. The held
    // pages must be used up while the cache itself stays open.
    EXPECT_TRUE(layer.im->cachedPages().value_or(QList<int64_t>{1}).isEmpty());
    drain();
    EXPECT_EQ(recorder.changes.size(), 1) << "no page-1 turn follows";
    EXPECT_EQ(pdf->currentPageIndex(), 4);
}

TEST_F(PVPDFControllerTest, FitsAtFirstAppearanceAndSkipsZeroDivisors)
{
    // With the margins the page is 1592 × 307. At 0.5 it is 796 wide, 4 less than the controller's
    // 800, and the height would allow nearly 2, so the width decides.
    ASSERT_TRUE(writeLocalPdf(QStringLiteral("wide.pdf"), 1, QSizeF(1580, 295)));
    auto pdf = controller(resourceAt(QStringLiteral("http://127.0.0.1:9/files/wide.pdf")));
    pdf->resize(800, 600);
    pdf->loadViewIfNeeded();
    pdf->viewDidAppear();
    EXPECT_DOUBLE_EQ(pdf->pdfView()->scaleFactor(), 0.5);
    // Stands for a zoom chosen by the user, which a second appearance must not overwrite.
    pdf->pdfView()->setScaleFactor(1);
    pdf->viewDidAppear();
    EXPECT_DOUBLE_EQ(pdf->pdfView()->scaleFactor(), 1) << "only the first appearance fits";

    // Zero sizes leave the scale where it is.
    pdf->pdfView()->setScaleFactor(0.8);
    // NaN is listed beside zero and negative sizes because it compares false with everything, so a
    // test such as "size <= 0" would let it through into the scale.
    for (const QSizeF &size : {QSizeF(0, 600), QSizeF(800, 0), QSizeF(-1, -1), QSizeF(NAN, 600)}) {
        pdf->adjustPDFSize(size);
        EXPECT_DOUBLE_EQ(pdf->pdfView()->scaleFactor(), 0.8);
    }
    // The size passed in equals the document with its margins, 1592 × 307, so both ratios are
    // exactly 1. It also shows that fitting still works after the refused sizes.
    pdf->adjustPDFSize(QSizeF(1580 + 12, 295 + 12));
    EXPECT_DOUBLE_EQ(pdf->pdfView()->scaleFactor(), 1);

    // No document: nothing to fit, pdfscale and the text size keep their values.
    drain();
    recorder.changes.clear();
    // A marker value on the board that the new controller shares with the one above. If a
    // controller without a document published a scale, 0.75 would be gone.
    layer.session->board().setPdfscale(0.75);
    auto empty = controller(std::nullopt);
    empty->resize(8, 8);
    empty->loadViewIfNeeded();
    empty->viewDidAppear();
    empty->adjustPDFSize();
    drain();
    EXPECT_DOUBLE_EQ(empty->pdfView()->scaleFactor(), 1);
    EXPECT_DOUBLE_EQ(layer.session->board().pdfscale(), 0.75);
    EXPECT_EQ(empty->currentPageIndex(), 0);
    EXPECT_EQ(empty->documentSize(), QSizeF(0, 0));
    EXPECT_EQ(empty->pdfInitialOffset(), QPointF(0, 0));
    EXPECT_FALSE(empty->pageFrame());
    // Even page 1 from the teacher is out of range when there is no document, so nothing may be
    // told.
    empty->onChangePageMessage(QStringLiteral("teacher-1"), 1);
    EXPECT_TRUE(recorder.changes.isEmpty());
}

TEST_F(PVPDFControllerTest, IsTheOneWriterOfThePageCount)
{
    ASSERT_TRUE(writeLocalPdf(QStringLiteral("lesson.pdf"), 4));
    QDir(root.path()).mkpath(QStringLiteral("m1"));
    // The bytes begin like a PDF but hold no document, so the failure comes from opening the file
    // and not from a missing one.
    ASSERT_TRUE(boardtest::writeBytes(localFile(QStringLiteral("broken.pdf")), "%PDF-1.4 broken"));
    {
        auto pdf = controller(resourceAt(QStringLiteral("http://127.0.0.1:9/files/lesson.pdf")));
        pdf->loadViewIfNeeded();
        EXPECT_EQ(layer.session->board().pageCount(), 4);
        EXPECT_FALSE(layer.session->board().isPageInDocument(5));
        // A failed load has to take the count from 4 to 0. A stale 4 would let the board accept
        // pages of a document that is no longer shown.
        pdf->updatePDFView(localFile(QStringLiteral("broken.pdf")));
        EXPECT_EQ(layer.session->board().pageCount(), 0);
        EXPECT_FALSE(pdf->document());
        pdf->updatePDFView(localFile(QStringLiteral("lesson.pdf")));
        EXPECT_EQ(layer.session->board().pageCount(), 4);
    }
    // The count is the class's: another class starts without one.
    EXPECT_EQ(testsupport::openClass(*layer.im)->board().pageCount(), 0);
}

// ---- against the sample service ----------------------------------------------------------

namespace {

// Adds a local HTTP service to the fixture, so that files absent from the resource folder can be
// fetched. The tests steer it by adding or replacing files under a path and then read back its
// recorded requests.
class PVPDFDownloadTest : public PVPDFControllerTest
{
protected:
    void SetUp() override
    {
        PVPDFControllerTest::SetUp();
        service = std::make_unique<SampleService>();
        ASSERT_TRUE(service->listen());
    }
    QString url(const QString &path) const { return service->baseUrl().toString() + path; }
    // Counts requests with exactly this path. The tests use it to tell a fetch from the use of a
    // local copy.
    int requestsFor(const QString &path) const
    {
        int count = 0;
        for (const RecordedRequest &request : service->requests())
            count += request.path == path;
        return count;
    }
    // Uses isHidden() because the controller is never shown and isVisible() would stay false. The
    // parent check makes sure the placeholder sits in this controller; a controller that has none
    // yet gives false.
    static bool placeholderShown(PVPDFController *pdf)
    {
        ImageDetailView *placeholder = ViewController::noDataView(pdf);
        return placeholder && placeholder->parentWidget() == pdf && !placeholder->isHidden();
    }

    std::unique_ptr<SampleService> service;
};

// Serves both as the path at the service and, appended to the sample data folder, as the path of
// the same file on disk.
const QString kCourseware = QStringLiteral("/files/courseware/m2101/at-the-restaurant.pdf");

} // namespace

TEST_F(PVPDFDownloadTest, DownloadsAMissingFileWithProgressAndLogsNoQuery)
{
    imtest::LogCapture log;
    // The query must end up neither in the local file name nor in the log. The checks at the end
    // compare the logged address with the one that has no query.
    const LessonPdf resource = resourceAt(url(kCourseware) + QStringLiteral("?token=secret-value"));
    auto pdf = controller(resource);
    pdf->loadViewIfNeeded();
    // Read before the event loop runs: the percentage and the indicator appear as the fetch
    // starts, not with the first data received.
    EXPECT_EQ(pdf->progress()->text(), QStringLiteral("0%"));
    EXPECT_FALSE(pdf->loading()->isHidden());
    EXPECT_FALSE(pdf->progress()->isHidden());
    ASSERT_TRUE(testsupport::waitUntil([&] { return pdf->document() != nullptr; }, 10000));
    EXPECT_EQ(pdf->progress()->text(), QStringLiteral("100%"));
    EXPECT_TRUE(pdf->loading()->isHidden());
    EXPECT_TRUE(pdf->progress()->isHidden());
    EXPECT_GT(layer.session->board().pageCount(), 0);
    EXPECT_TRUE(resource.isDownloaded());
    drain();
    EXPECT_EQ(recorder.changes, (QList<QPair<int, int>>{{0, 0}}));

    const QStringList lines = log.lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("I start downloading pdf: ") + url(kCourseware)))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("I download finished: : ") + url(kCourseware)))
        << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("secret-value")));
}

TEST_F(PVPDFDownloadTest, AFailedDownloadShowsTheRetryPlaceholder)
{
    imtest::LogCapture log;
    const QString missing = QStringLiteral("/files/courseware/m2101/no-such-file.pdf");
    auto pdf = controller(resourceAt(url(missing)));
    pdf->loadViewIfNeeded();
    ASSERT_TRUE(testsupport::waitUntil([&] { return placeholderShown(pdf.get()); }, 10000));
    EXPECT_TRUE(pdf->loading()->isHidden());
    EXPECT_TRUE(pdf->progress()->isHidden());
    EXPECT_FALSE(pdf->document());
    EXPECT_EQ(layer.session->board().pageCount(), 0);
    // The trailing colon and space require the error text to follow the address. Exactly one line
    // means the failure was reported once.
    EXPECT_TRUE(log.lines().filter(QStringLiteral("I download error: : ") + url(missing) + QStringLiteral(": ")).size()
                == 1)
        << log.lines().join('\n').toStdString();

    // Retry fetches again; this time the file is there.
    QFile source(SampleService::defaultDataDir() + kCourseware);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // Added under the very path that failed, so the retry can succeed with an unchanged address.
    service->addFile(missing, source.readAll(), "application/pdf");
    ImageDetailView *placeholder = ViewController::noDataView(pdf.get());
    ASSERT_TRUE(placeholder && placeholder->button());
    placeholder->button()->click();
    // The click hides the placeholder and brings back the indicator at once, before any answer can
    // arrive.
    EXPECT_FALSE(placeholderShown(pdf.get()));
    EXPECT_FALSE(pdf->loading()->isHidden());
    ASSERT_TRUE(testsupport::waitUntil([&] { return pdf->document() != nullptr; }, 10000));
    // One request for the failed load and one for the click; nothing was fetched in between.
    EXPECT_EQ(requestsFor(missing), 2);
    EXPECT_EQ(log.lines().filter(QStringLiteral("I start downloading pdf: ")).size(), 2);
}

TEST_F(PVPDFDownloadTest, AFileThatIsNoPdfIsFetchedAgainOnce)
{
    // A damaged local copy: fetched again and shown.
    QDir(root.path()).mkpath(QStringLiteral("m1"));
    // The file is present under the right name but is no PDF, so presence alone must not count as
    // downloaded.
    ASSERT_TRUE(boardtest::writeBytes(localFile(QStringLiteral("at-the-restaurant.pdf")), "<html>proxy error</html>"));
    auto pdf = controller(resourceAt(url(kCourseware)));
    pdf->loadViewIfNeeded();
    ASSERT_TRUE(testsupport::waitUntil([&] { return pdf->document() != nullptr; }, 10000));
    EXPECT_EQ(requestsFor(kCourseware), 1);
    drain(); // its page-1 turn

    // What arrives is no PDF either (a table of bad files): deleted, placeholder, nothing shown.
    QFile good(SampleService::defaultDataDir() + kCourseware);
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray goodBytes = good.readAll();
    QFile locked(testsupport::sourcePath(QStringLiteral("tests/modules/learn/board/data/locked.pdf")));
    ASSERT_TRUE(locked.open(QIODevice::ReadOnly));
    // Each body is sent with the PDF content type, so the type cannot give it away. Half a file
    // lacks its end, where a PDF keeps its trailer.
    const QList<QPair<const char *, QByteArray>> bad = {
        {"empty", QByteArray()},
        {"truncated", goodBytes.left(goodBytes.size() / 2)},
        {"html", QByteArray("<html><body>Service unavailable</body></html>")},
        {"locked", locked.readAll()},
    };
    int n = 0;
    for (const auto &[name, bytes] : bad) {
        SCOPED_TRACE(name);
        // The counter gives each case its own local name, plan-1.pdf to plan-4.pdf, so no case can
        // find a file of another.
        const QString path = QStringLiteral("/files/bad/%1/plan-%2.pdf").arg(QLatin1String(name)).arg(++n);
        service->addFile(path, bytes, "application/pdf");
        recorder.changes.clear();
        auto broken = controller(resourceAt(url(path)));
        broken->loadViewIfNeeded();
        ASSERT_TRUE(testsupport::waitUntil([&] { return placeholderShown(broken.get()); }, 10000));
        EXPECT_FALSE(broken->document());
        // The good document above left a count above zero on this same board, so the first bad
        // file has to bring it down.
        EXPECT_EQ(layer.session->board().pageCount(), 0);
        // A bad file left behind would be taken for a present copy at the next opening.
        EXPECT_FALSE(QFile::exists(localFile(QStringLiteral("plan-%1.pdf").arg(n))));
        drain();
        EXPECT_TRUE(recorder.changes.isEmpty());
    }
}

// A record's checksum decides whether the fetched file becomes the courseware: a body one byte
// short (it still opens) or another PDF fails like any download and leaves nothing, so the next
// class fetches it again; the right file is kept and the class after uses it without fetching.
TEST_F(PVPDFDownloadTest, KeepsOnlyAFileThatMatchesTheRecordsChecksum)
{
    // An unreadable file comes back as empty bytes, because a fatal assertion cannot be used in a
    // lambda that returns a value. The two checks below catch it.
    const auto bytesOf = [](const QString &path) {
        QFile file(SampleService::defaultDataDir() + path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray good = bytesOf(kCourseware);
    const QByteArray other = bytesOf(QStringLiteral("/files/courseware/m2101/at-the-restaurant-teacher.pdf"));
    ASSERT_FALSE(good.isEmpty());
    ASSERT_FALSE(other.isEmpty());
    const QString checksum = QString::fromLatin1(QCryptographicHash::hash(good, QCryptographicHash::Md5).toHex());
    {
        // Without the check the short body would be shown: it is still a readable PDF.
        QDir(root.path()).mkpath(QStringLiteral("m1"));
        ASSERT_TRUE(boardtest::writeBytes(localFile(QStringLiteral("short.pdf")), good.chopped(1)));
        QPdfDocument shortDocument;
        // Proves the premise of the first case: losing the last byte does not stop the file from
        // opening, so the checksum alone can refuse it.
        ASSERT_EQ(shortDocument.load(localFile(QStringLiteral("short.pdf"))), QPdfDocument::Error::None);
        ASSERT_TRUE(QFile::remove(localFile(QStringLiteral("short.pdf"))));
    }

    const QList<QPair<const char *, QByteArray>> wrong = {{"one byte short", good.chopped(1)}, {"another PDF", other}};
    int n = 0;
    for (const auto &[name, served] : wrong) {
        SCOPED_TRACE(name);
        const QString path = QStringLiteral("/files/checked/lesson-%1.pdf").arg(++n);
        service->addFile(path, served, "application/pdf");
        // One record serves three controllers in turn, each in its own block, so that one is gone
        // before the next is built, as in successive classes.
        LessonPdf record = resourceAt(url(path));
        record.setMd5(checksum);
        {
            imtest::LogCapture log;
            auto pdf = controller(record);
            pdf->loadViewIfNeeded();
            ASSERT_TRUE(testsupport::waitUntil([&] { return placeholderShown(pdf.get()); }, 10000));
            EXPECT_FALSE(pdf->document());
            EXPECT_TRUE(pdf->loading()->isHidden());
            EXPECT_FALSE(record.isDownloaded());
            // The pattern takes in names that merely begin with the final one, such as
            // lesson-1.pdf plus a suffix, and hidden files, so a leftover partial download is seen
            // as well.
            const QStringList left =
                QDir(root.filePath(QStringLiteral("m1")))
                    .entryList({QFileInfo(path).fileName() + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
            EXPECT_TRUE(left.isEmpty()) << "nothing is left, not even the temporary file: "
                                        << left.join(' ').toStdString();
            EXPECT_EQ(log.lines().filter(QStringLiteral("I download error: : ") + url(path)).size(), 1)
                << log.lines().join('\n').toStdString();
        }
        // The next class fetches again; now the right file comes and is kept.
        service->addFile(path, good, "application/pdf");
        {
            auto pdf = controller(record);
            pdf->loadViewIfNeeded();
            ASSERT_TRUE(testsupport::waitUntil([&] { return pdf->document() != nullptr; }, 10000));
            // Two in total: one refused and one kept. The mismatch did not set off a further fetch
            // of its own.
            EXPECT_EQ(requestsFor(path), 2);
            EXPECT_TRUE(record.isDownloaded());
            drain();
        }
        {
            auto pdf = controller(record);
            pdf->loadViewIfNeeded();
            // There is no wait before this check, so the document can only have come from the kept
            // file.
            EXPECT_TRUE(pdf->document());
            EXPECT_EQ(requestsFor(path), 2) << "a kept file is not fetched again";
            drain();
        }
    }
}
