// One courseware page at classroom size holding 50, 500 and 5,000 received strokes of 100 points:
// a full repaint, adding and painting one more stroke, and applying one received stroke from the
// board's receiver to painted.
#include "general/utils/Preferences.h"
#include "general/utils/ProcessTeardown.h"
#include "models/LessonPdf.h"
#include "modules/learn/board/BoardTestSupport.h"
#include "modules/learn/board/LearnPageBoards.h"
#include "modules/learn/board/LearnPaintView.h"
#include "modules/learn/board/LearnSingleDraw.h"
#include "modules/learn/board/PVInteractiveController.h"
#include "modules/learn/board/PVPDFController.h"
#include "modules/learn/im/LearnIMEncoding.h"
#include "modules/learn/im/LearnUser.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

struct Stage
{
    std::unique_ptr<QTemporaryDir> root;
    std::unique_ptr<QWidget> window;
    PVPDFController *controller = nullptr;
    PVInteractiveController *board = nullptr;
};

// Owned by main, so that its widgets and Qt objects go before the process's singletons and the
// application object (never in static storage).
Stage *g_stage = nullptr;

Stage &stage()
{
    return *g_stage;
}

QList<uint64_t> strokePoints(int seed)
{
    QList<uint64_t> points;
    for (int i = 0; i < 100; ++i)
        points.append(LearnIMEncoding::packPoint(0.1 + 0.8 * i / 100.0, 0.5 + 0.4 * std::sin((seed + i) / 7.0)));
    return points;
}

LearnPaintView *pageWith(int strokes)
{
    LearnPaintView *page = stage().board->pages()->paintViews.value(0);
    page->draws.clear();
    for (int i = 0; i < strokes; ++i) {
        auto item = std::make_shared<LearnSingleDraw>();
        item->color = QColor::fromHsv(i % 360, 200, 220);
        for (uint64_t p : strokePoints(i))
            item->points.append(LearnIMEncoding::unpackPoint(p));
        item->updatePathWithPdfFrame(page->pdfRect);
        page->draws.append(item);
    }
    return page;
}

void paint(LearnPaintView *page, QImage &target)
{
    target.fill(Qt::transparent);
    page->render(&target);
}

void BM_FullRepaint(benchmark::State &state)
{
    LearnPaintView *page = pageWith(int(state.range(0)));
    QImage target(page->size(), QImage::Format_ARGB32_Premultiplied);
    paint(page, target); // the page as first shown
    for (auto _ : state)
        paint(page, target);
}

// The same after an erase, zoom or resize: every item drawn again.
void BM_ColdRepaint(benchmark::State &state)
{
    LearnPaintView *page = pageWith(int(state.range(0)));
    QImage target(page->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        page->invalidatePicture();
        paint(page, target);
    }
}

void BM_AddAndPaintOneStroke(benchmark::State &state)
{
    LearnPaintView *page = pageWith(int(state.range(0)));
    QImage target(page->size(), QImage::Format_ARGB32_Premultiplied);
    paint(page, target);
    for (auto _ : state) {
        auto item = std::make_shared<LearnSingleDraw>();
        for (uint64_t p : strokePoints(7))
            item->points.append(LearnIMEncoding::unpackPoint(p));
        item->updatePathWithPdfFrame(page->pdfRect);
        page->draws.append(item);
        paint(page, target);
    }
}

void BM_ApplyReceivedStroke(benchmark::State &state)
{
    LearnPaintView *page = pageWith(int(state.range(0)));
    QImage target(page->size(), QImage::Format_ARGB32_Premultiplied);
    const QList<uint64_t> points = strokePoints(3);
    paint(page, target);
    for (auto _ : state) {
        stage().board->onHighlighterMessageWithUserId(QStringLiteral("20001"), 1, 0xFF0000FF, points);
        QCoreApplication::processEvents(); // the stroke is applied on the next turn
        paint(page, target);
    }
}

BENCHMARK(BM_FullRepaint)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdRepaint)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
// Each iteration adds one stroke to the page: 50 iterations keep the counts near 50, 500, 5,000.
BENCHMARK(BM_AddAndPaintOneStroke)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_ApplyReceivedStroke)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    // Process-wide objects go before the application object (see ProcessTeardown.h).
    ProcessTeardown::Scope teardown;
    Stage s;
    g_stage = &s;
    s.root = std::make_unique<QTemporaryDir>();
    Preferences::setResourcePath(s.root->path());
    QDir(s.root->path()).mkpath(QStringLiteral("bench"));
    if (!boardtest::writeSamplePdf(s.root->filePath(QStringLiteral("bench/page.pdf")), 2)) {
        std::fprintf(stderr, "cannot write the sample PDF\n");
        return 1;
    }
    LessonPdf pdf;
    pdf.setMid(QStringLiteral("bench"));
    pdf.setPath(QStringLiteral("http://127.0.0.1:9/bench/page.pdf"));
    s.window = std::make_unique<QWidget>();
    s.window->resize(1000, 760); // the board's part of a classroom window
    s.controller = new PVPDFController(pdf, s.window.get());
    s.controller->setGeometry(s.window->rect());
    s.board = new PVInteractiveController(s.window.get());
    s.board->pdfController = s.controller;
    s.controller->pageChangeDelegate = s.board;
    s.board->setGeometry(s.window->rect());
    s.board->loadViewIfNeeded();
    s.window->show();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    if (!s.board->pages()->paintViews.value(0)) {
        std::fprintf(stderr, "no page layer\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
