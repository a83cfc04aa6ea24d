// The single-page PDF view: the page rectangle it reports is where the page is drawn, at any
// scale; rendering stays within the visible part; bad documents never crash it.

#include "modules/learn/board/LearnPDFView.h"
#include "modules/learn/board/BoardTestSupport.h"
#include "support/TestSupport.h"

#include <QApplication>

#include <QContextMenuEvent>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The bounding box of the pixels that differ from the backdrop.
QRect paintedBox(const QImage &image, QColor backdrop)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != backdrop)
                box |= QRect(x, y, 1, 1);
    return box;
}

struct Stage
{
    QWidget backdrop;
    LearnPDFView *view = new LearnPDFView(&backdrop);
    QPdfDocument document;

    explicit Stage(const QString &path, QSize size = QSize(800, 600))
    {
        backdrop.setAutoFillBackground(true);
        QPalette palette = backdrop.palette();
        palette.setColor(QPalette::Window, Qt::black);
        backdrop.setPalette(palette);
        backdrop.resize(size);
        view->setGeometry(backdrop.rect());
        document.load(path);
        view->setDocument(&document);
    }
};

} // namespace

TEST(LearnPDFViewTest, PageFrameIsWhereThePageIsDrawn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pages.pdf"));
    ASSERT_TRUE(boardtest::writeSamplePdf(path, 3, QSizeF(400, 300)));
    Stage stage(path);
    ASSERT_EQ(stage.view->pageCount(), 3);

    struct Case
    {
        double scale;
        QPointF scrollTo; // document point at the viewport's top-left
    };
    const QList<Case> cases = {{0.5, {}}, {1, {}}, {1.5, {}}, {2, {}}, {2, {10, 10}}, {3, {100, 80}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scale);
        stage.view->setScaleFactor(c.scale);
        stage.view->scrollDocumentTo(c.scrollTo);
        const std::optional<QRectF> frame = stage.view->pageFrame();
        ASSERT_TRUE(frame);
        EXPECT_DOUBLE_EQ(frame->width(), 400 * c.scale);
        EXPECT_DOUBLE_EQ(frame->height(), 300 * c.scale);
        // The frame counts y up from the bottom; the picture counts down from the top.
        const QRectF drawn(frame->x(), stage.view->height() - frame->y() - frame->height(), frame->width(),
                           frame->height());
        const QRect expected = drawn.toAlignedRect().intersected(stage.view->rect());
        const QRect box = paintedBox(stage.backdrop.grab().toImage(), Qt::black);
        EXPECT_LE(std::abs(box.left() - expected.left()), 1) << box.left() << " " << expected.left();
        EXPECT_LE(std::abs(box.top() - expected.top()), 1) << box.top() << " " << expected.top();
        EXPECT_LE(std::abs(box.right() - expected.right()), 1);
        EXPECT_LE(std::abs(box.bottom() - expected.bottom()), 1);
        // Only the visible part is rendered.
        // The visible part, and a row and a column past it (QtPdf leaves a clip's edge row unpainted).
        EXPECT_LE(stage.view->lastRenderImageSize().width(), stage.view->width() + 1);
        EXPECT_LE(stage.view->lastRenderImageSize().height(), stage.view->height() + 1);
        // The visible origin reads back in unscaled document points.
        if (!c.scrollTo.isNull()) {
            EXPECT_NEAR(stage.view->visibleDocumentOrigin().x(), c.scrollTo.x(), 1.0 / c.scale);
            EXPECT_NEAR(stage.view->visibleDocumentOrigin().y(), c.scrollTo.y(), 1.0 / c.scale);
        }
    }
    // The document counts unscaled page points plus the margins.
    EXPECT_EQ(stage.view->documentBounds(),
              QSizeF(400 + 2 * LearnPDFView::kPageMargin, 300 + 2 * LearnPDFView::kPageMargin));
    EXPECT_EQ(stage.view->rowSize(), stage.view->documentBounds() * 3);
}

// A page coloured to its edges shows its colour to its edges at any scale: no pixel column or row
// of paper shows past a page edge that falls between pixels.
TEST(LearnPDFViewTest, AColouredPageShowsItsColourToItsEdges)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("slides.pdf"));
    const QColor purple(0x6b, 0x55, 0x9a);
    {
        QPdfWriter writer(path);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSizeF(960, 540), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        painter.fillRect(QRectF(0, 0, 960, 540), purple);
    }
    Stage stage(path, QSize(1140, 650));
    ASSERT_EQ(stage.view->pageCount(), 1);
    // Fits and zoom steps that put the page's edges between pixels, and whole ones.
    for (const double scale : {1.1134, 0.8123, 0.537, 1.0, 0.5, 1.1134 / LearnPDFView::kZoomStep}) {
        SCOPED_TRACE(scale);
        stage.view->setScaleFactor(scale);
        const QImage shot = stage.backdrop.grab().toImage();
        const QRect box = paintedBox(shot, Qt::black);
        ASSERT_FALSE(box.isEmpty());

        int paper = 0;
        for (int x = box.left(); x <= box.right(); ++x)
            for (const int y : {box.top(), box.bottom()})
                paper += shot.pixelColor(x, y).lightness() > 200;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (const int x : {box.left(), box.right()})
                paper += shot.pixelColor(x, y).lightness() > 200;
        EXPECT_EQ(paper, 0) << "pixels of paper on the page's edges, the page at " << box.left() << "," << box.top()
                            << " " << box.width() << "x" << box.height();
    }
}

TEST(LearnPDFViewTest, PagesZoomStepsAndLimits)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pages.pdf"));
    ASSERT_TRUE(boardtest::writeSamplePdf(path, 3, QSizeF(200, 200)));
    Stage stage(path);
    EXPECT_EQ(stage.view->currentPage(), 0);
    stage.view->goToPreviousPage();
    EXPECT_EQ(stage.view->currentPage(), 0);
    stage.view->goToNextPage();
    stage.view->goToNextPage();
    stage.view->goToNextPage();
    EXPECT_EQ(stage.view->currentPage(), 2);
    EXPECT_FALSE(stage.view->goToPage(3));
    EXPECT_FALSE(stage.view->goToPage(-1));
    EXPECT_EQ(stage.view->currentPage(), 2);

    stage.view->setScaleFactor(1);
    stage.view->zoomIn();
    EXPECT_DOUBLE_EQ(stage.view->scaleFactor(), LearnPDFView::kZoomStep);
    stage.view->zoomOut();
    EXPECT_DOUBLE_EQ(stage.view->scaleFactor(), 1);
    for (int i = 0; i < 40; ++i)
        stage.view->zoomIn();
    EXPECT_DOUBLE_EQ(stage.view->scaleFactor(), LearnPDFView::kMaxScaleFactor);
    for (int i = 0; i < 80; ++i)
        stage.view->zoomOut();
    EXPECT_DOUBLE_EQ(stage.view->scaleFactor(), LearnPDFView::kMinScaleFactor);
    for (double bad : {0.0, -1.0, double(NAN), double(INFINITY)}) {
        stage.view->setScaleFactor(bad);
        EXPECT_DOUBLE_EQ(stage.view->scaleFactor(), LearnPDFView::kMinScaleFactor);
    }
    // No context menu, whatever is clicked.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10), QPoint(10, 10));
    QApplication::sendEvent(stage.view, &menu);
    EXPECT_TRUE(menu.isAccepted());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST(LearnPDFViewTest, BadDocumentsNeverCrashOrAllocateLarge)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.pdf"));
    ASSERT_TRUE(boardtest::writeSamplePdf(good, 2));
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    const QByteArray goodBytes = goodFile.readAll();

    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString path; // a fixture instead of bytes
        bool opens;
    };
    const QList<Case> cases = {
        {"empty", QByteArray(), {}, false},
        {"truncated", goodBytes.left(goodBytes.size() / 3), {}, false},
        {"not a PDF", QByteArray("<html><body>404</body></html>"), {}, false},
        {"random bytes", QByteArray(4096, '\x9c'), {}, false},
        {"password protected",
         {},
         testsupport::sourcePath(QStringLiteral("tests/modules/learn/board/data/locked.pdf")),
         false},
        {"zero-size page", boardtest::pdfWithMediaBox("0 0 0 0"), {}, true},
        {"absurd page", boardtest::pdfWithMediaBox("0 0 900000000 900000000"), {}, true},
        {"negative page", boardtest::pdfWithMediaBox("0 0 -500 -500"), {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString path = c.path;
        if (path.isEmpty()) {
            path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".pdf"));
            ASSERT_TRUE(boardtest::writeBytes(path, c.bytes));
        }
        Stage stage(path);
        const bool ready = stage.document.status() == QPdfDocument::Status::Ready && stage.document.pageCount() > 0;
        EXPECT_EQ(ready, c.opens);
        if (!ready) {
            EXPECT_EQ(stage.view->currentPage(), -1);
            EXPECT_FALSE(stage.view->pageFrame());
            continue;
        }
        // A page that does open is drawn within bounds, at any zoom.
        for (double scale : {LearnPDFView::kMinScaleFactor, 1.0, LearnPDFView::kMaxScaleFactor}) {
            stage.view->setScaleFactor(scale);
            stage.backdrop.grab();
            const QSize rendered = stage.view->lastRenderImageSize();
            EXPECT_LE(qint64(rendered.width()) * rendered.height(), LearnPDFView::kMaxRenderPixels);
            EXPECT_LE(stage.view->pageSize().width(), LearnPDFView::kMaxPagePoints);
            EXPECT_LE(stage.view->pageSize().height(), LearnPDFView::kMaxPagePoints);
        }
    }
}
