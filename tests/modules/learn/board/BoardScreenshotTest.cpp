// The board's views as the teacher sees them: a courseware page with a stroke and a text, the
// download progress, the retry placeholder, the plan window and the plan panel. Each picture is
// checked for what must show; with PEMVO_SHOT_DIR set they are also written there.

#include "general/utils/Preferences.h"
#include "general/views/ImageDetailView.h"
#include "general/views/ViewController.h"
#include "models/LessonPdf.h"
#include "modules/learn/board/BoardHarness.h"
#include "modules/learn/board/BoardTestSupport.h"
#include "modules/learn/board/LearnJiaoAnView.h"
#include "modules/learn/board/LearnJiaoanController.h"
#include "modules/learn/board/LearnPDFToolBar.h"
#include "modules/learn/im/LearnIMTestSupport.h"
#include "modules/learn/session/LearnSingleDraw.h"
#include "support/TestSupport.h"

#include <SampleService.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPdfDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

// An unset and an empty variable both read as an empty string, so either one leaves the picture
// unwritten. The ".png" added to the name is also what selects the image format.
void save(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("PEMVO_SHOT_DIR");
    if (!dir.isEmpty())
        image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// Looks at every second pixel of every second row, so the result is about a quarter of the
// matching pixels: a 900 by 650 image gives 450 * 325 = 146250 samples. The limits in the tests
// below are in samples, not pixels.
int countColour(const QImage &image, const std::function<bool(QColor)> &match)
{
    int count = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            count += match(image.pixelColor(x, y));
    return count;
}

// Each test gets its own temporary directory, session layer and service. Controllers hold a
// reference to the layer's session, so they must be gone before the fixture is; as locals of the
// test bodies they are.
class BoardShots : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The tests that want a file already present copy it into m1 below this path, the same
        // "m1" that resource() sets as the mid.
        Preferences::setResourcePath(root.path());
        QDir(root.path()).mkpath(QStringLiteral("m1"));
        layer.user.teacherId = QStringLiteral("teacher-1");
        layer.user.learnIMUserId = QStringLiteral("teacher-1");
        ASSERT_TRUE(service.listen());
    }
    // The path is set through a static call and would outlive the temporary directory, so it is
    // cleared here. GoogleTest runs this even when an assertion in SetUp failed.
    void TearDown() override { Preferences::setResourcePath(std::nullopt); }

    // The path is appended to the base URL as it stands, so it must begin with a slash.
    LessonPdf resource(const QString &path) const
    {
        LessonPdf pdf;
        pdf.setMid(QStringLiteral("m1"));
        pdf.setPath(service.baseUrl().toString() + path);
        return pdf;
    }
    std::unique_ptr<PVPDFController> controller(const LessonPdf &pdf)
    {
        auto made = std::make_unique<PVPDFController>(*layer.session, pdf);
        made->resize(900, 650);
        return made;
    }

    QTemporaryDir root;
    imtest::Layer layer;
    SampleService service;
};

} // namespace

TEST_F(BoardShots, CoursewarePageWithAStrokeAndAText)
{
    const QString path = QStringLiteral("/files/courseware/m2101/at-the-restaurant.pdf");
    // The copy keeps the file name of the resource's path. With it in place, the test expects the
    // document after a drain alone, without waiting for a download.
    QFile::copy(SampleService::defaultDataDir() + path, root.filePath(QStringLiteral("m1/at-the-restaurant.pdf")));
    auto pdf = controller(resource(path));
    boardtest::BoardHarness harness(pdf.get());
    pdf->show();
    boardtest::drain();
    ASSERT_TRUE(pdf->document());
    ASSERT_TRUE(harness.paintView());
    LearnPaintView *paint = harness.paintView();
    // Strokes handed to the sender are dropped; only what is drawn matters here.
    paint->setStrokeSender([](const LearnIMWire::Stroke &) {});
    // Set before the press. As (240, 99, 80) it meets the stroke check below: red over 200, green
    // under 130, blue under 110.
    layer.info.color = QColor(0xf0, 0x63, 0x50);
    // Qt reports a move with no causing button but the left one held, and a release with the left
    // as cause and none held. sendEvent delivers at once, while the event on the stack still
    // exists.
    auto mouse = [paint](QEvent::Type type, QPointF at) {
        QMouseEvent event(type, at, paint->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(paint, &event);
    };
    // The stroke is laid out in shares of the page: from 0.15 of the width to 0.15 + 40 * 0.012 =
    // 0.63, waving 0.05 of the height around 0.55.
    const QSizeF page = paint->pdfRect.size();
    mouse(QEvent::MouseButtonPress, QPointF(page.width() * 0.15, page.height() * 0.55));
    for (int i = 1; i <= 40; ++i)
        mouse(QEvent::MouseMove,
              QPointF(page.width() * (0.15 + i * 0.012), page.height() * (0.55 + 0.05 * std::sin(i / 4.0))));
    mouse(QEvent::MouseButtonRelease, QPointF(page.width() * 0.65, page.height() * 0.6));

    auto text = std::make_shared<LearnSingleDraw>();
    text->type = DrawType::TEXT;
    text->stroke.color = QColor(0x20, 0x60, 0xd0);
    text->text = QStringLiteral("Can I have the menu, please?");
    // Points are fractions of the page, not pixels.
    text->stroke.points = {{0.12, 0.7}, {0.6, 0.75}};
    text->textRect = QRectF(0, 0, 300, 30);
    text->updatePathWithPdfFrame(paint->pdfRect);
    layer.session->board().addItem(paint->page, text);

    auto *toolbar = new LearnPDFToolBar(pdf.get());
    // Centred at the bottom: for 900 by 650, x is (900 - 336) / 2 = 282 and y is 604, which leaves
    // 10 pixels below the bar.
    toolbar->setGeometry((pdf->width() - 336) / 2, pdf->height() - 46, 336, 36);
    toolbar->setPageNum(QStringLiteral("%1/%2").arg(pdf->currentPageIndex() + 1).arg(pdf->document()->pageCount()));
    toolbar->show();
    boardtest::drain();
    const QImage shot = pdf->grab().toImage();
    save(shot, QStringLiteral("courseware-page"));
    // The blue text, with a red of 32, can't add to this count.
    EXPECT_GT(countColour(shot, [](QColor c) { return c.red() > 200 && c.green() < 130 && c.blue() < 110; }), 20)
        << "the stroke shows";
    EXPECT_GT(countColour(shot, [](QColor c) { return c == Qt::white; }), 1000) << "the page shows";
}

TEST_F(BoardShots, DownloadProgressAndPlaceholder)
{
    const QString path = QStringLiteral("/files/courseware/m2102/long-vowel-sounds.pdf");
    // The answer waits until the pending state has been seen, however slow the machine.
    service.holdAnswers(path);
    auto pdf = controller(resource(path));
    pdf->show();
    // A request having arrived shows that the download has begun; with its answer held, the
    // progress must still read 0%.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !service.requests().isEmpty(); }, 10000));
    boardtest::drain();
    const QImage progress = pdf->grab().toImage();
    save(progress, QStringLiteral("courseware-downloading"));
    EXPECT_EQ(pdf->progress()->text(), QStringLiteral("0%"));
    EXPECT_TRUE(pdf->loading()->isVisible());
    EXPECT_EQ(pdf->document(), nullptr);
    // Only after the pending checks, since the document may arrive from here on.
    service.releaseAnswers(path);
    ASSERT_TRUE(testsupport::waitUntil([&] { return pdf->document() != nullptr; }, 10000));

    auto failed = controller(resource(QStringLiteral("/files/courseware/missing.pdf")));
    // The placeholder is made on first asking, so its existence says nothing: wait for the failure.
    QSignalSpy documentFailed(failed.get(), &PVPDFController::documentFailed);
    failed->show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !documentFailed.isEmpty(); }, 10000));
    boardtest::drain();
    const QImage placeholder = failed->grab().toImage();
    save(placeholder, QStringLiteral("courseware-placeholder"));
    EXPECT_TRUE(ViewController::noDataView(failed.get())->isVisible());
}

TEST_F(BoardShots, PlanWindowAndPanel)
{
    const QString path = QStringLiteral("/files/courseware/m2101/at-the-restaurant-teacher.pdf");
    QFile::copy(SampleService::defaultDataDir() + path,
                root.filePath(QStringLiteral("m1/at-the-restaurant-teacher.pdf")));
    LearnJiaoanController plan;
    plan.resource = resource(path);
    plan.show();
    boardtest::drain();
    plan.reset();
    boardtest::drain();
    const QImage window = plan.grab().toImage();
    save(window, QStringLiteral("plan-window"));
    EXPECT_TRUE(plan.toolbar()->pageLabel()->text().startsWith(QStringLiteral("1/")));
    plan.close();

    QWidget board;
    board.resize(420, 500);
    board.setAutoFillBackground(true);
    QPalette palette = board.palette();
    palette.setColor(QPalette::Window, QColor(0x46, 0x44, 0x44));
    board.setPalette(palette);
    auto *panel = new LearnJiaoAnView(&board);
    panel->move(60, 40);
    panel->setResource(resource(path));
    board.show();
    boardtest::drain();
    save(board.grab().toImage(), QStringLiteral("plan-panel"));
    // A widget counts as visible only when its ancestors are shown too, so this must follow
    // board.show().
    EXPECT_TRUE(panel->linkLabel()->isVisible());

    // The same panel showing the plan's web page.
    auto *webPanel = new LearnJiaoAnView(&board);
    webPanel->move(60, 40);
    webPanel->setContentURL(service.baseUrl().toString() + QStringLiteral("/web/plan/50001"));
    webPanel->show();
    // Both panels sit at (60, 40), so the first must go for the picture to show only the web one.
    panel->hide();
    bool loaded = false;
    // No events are processed between setting the URL and this connection, so a finish delivered
    // by the event loop is still caught. The success flag is ignored: a failed load ends the wait
    // too, and the blue pixels below decide.
    QObject::connect(qobject_cast<QWebEngineView *>(webPanel->webView()), &QWebEngineView::loadFinished,
                     [&loaded](bool) { loaded = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return loaded; }, 30000));
    // Loaded is not yet painted: wait for the page's blue heading and link in the view's picture.
    auto bluePixels = [webPanel] {
        return countColour(webPanel->webView()->grab().toImage(),
                           [](QColor c) { return c.blue() > c.red() + 60 && c.blue() > 100; });
    };
    EXPECT_TRUE(testsupport::waitUntil([&] { return bluePixels() > 200; }, 20000)) << bluePixels();
    boardtest::drain();
    save(board.grab().toImage(), QStringLiteral("plan-panel-web"));
}
