// One courseware page at classroom size holding 50, 500 and 5,000 received strokes of 100 points:
// a repaint from the cached picture, a cold repaint (after a zoom, a resize or a return to the
// page: every item painted again), adding and painting one more stroke, and applying one received
// stroke from the board's receiver to painted. Beside the cold repaint, a bare QPainter pass draws
// the same strokes (same points, pen and antialiasing) into an image of the same size; the two take
// turns, five rounds, and the ratio of their fastest runs closes the run, followed by the memory the
// board holds for 5,000 received strokes of 200 points. The same turns time a cold repaint of a
// page holding one member's whole allowance of texts (ten of 2,000 UTF-16 units) beside a bare
// QPainter drawing the same texts the same way.
//
//   bench_board_bench   -> ... then "cold repaint / bare QPainter at N strokes: wall X (...), CPU Y (...)",
//                          the same for the texts (fastest wall and fastest CPU time of the rounds)
//                          and the memory
#include "general/utils/Preferences.h"
#include "general/utils/ProcessTeardown.h"
#include "models/LessonPdf.h"
#include "modules/learn/board/BoardTestSupport.h"
#include "modules/learn/board/LearnPageBoards.h"
#include "modules/learn/board/LearnPaintView.h"
#include "modules/learn/board/PVInteractiveController.h"
#include "modules/learn/board/PVPDFController.h"
#include "modules/learn/im/LearnIMEncoding.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/session/ClassroomSession.h"
#include "modules/learn/session/LearnBoardModel.h"
#include "modules/learn/session/LearnSingleDraw.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>

namespace {

// Lives in main(): no widget outlives the application object.
struct Stage
{
    QTemporaryDir root;
    // The class the board shows, on the process's signalling layer; it goes after the window.
    std::unique_ptr<ClassroomSession> session;
    std::unique_ptr<QWidget> window;
    PVPDFController *controller = nullptr;
    PVInteractiveController *board = nullptr;
};

Stage *g_stage = nullptr;

QList<uint64_t> strokePoints(int seed, int count = 100)
{
    QList<uint64_t> points;
    for (int i = 0; i < count; ++i)
        points.append(
            LearnIMEncoding::packPoint(0.1 + 0.8 * i / double(count), 0.5 + 0.4 * std::sin((seed + i) / 7.0)));
    return points;
}

QColor strokeColor(int i)
{
    return QColor::fromHsv(i % 360, 200, 220);
}

LearnBoardModel &boardModel()
{
    return g_stage->session->board();
}

// The first page's layer, its items cleared (its page opened again).
LearnPaintView *emptyPage()
{
    LearnPaintView *page = g_stage->board->pages()->paintViews.value(0);
    boardModel().openPage(page->page);
    return page;
}

LearnPaintView *pageWith(int strokes)
{
    LearnPaintView *page = emptyPage();
    for (int i = 0; i < strokes; ++i) {
        const LearnSingleDrawRef item = LearnSingleDraw::line(
            QStringLiteral("20001"),
            LearnPageBoards::receivedStroke(QStringLiteral("20001"), 1,
                                            int64_t(LearnIMEncoding::packColor(strokeColor(i))), strokePoints(i)));
        item->updatePathWithPdfFrame(page->pdfRect);
        boardModel().addItem(page->page, item);
    }
    return page;
}

// One member's whole allowance of texts on a page: lines of words broken at line feeds, each text
// as long as a received text may be.
constexpr int kAllowanceTexts = int(LearnBoardModel::kMaxTextUnitsPerMemberOnPage / LearnBoardModel::kMaxTextUnits);

QString allowanceText(int seed)
{
    const QString words = QStringLiteral("The quick brown fox jumps over the lazy dog %1 times. ").arg(seed);
    QString text;
    qsizetype lineStart = 0;
    while (text.size() < LearnBoardModel::kMaxTextUnits) {
        text += words;
        if (text.size() - lineStart > 70) {
            text += QLatin1Char('\n');
            lineStart = text.size();
        }
    }
    text.truncate(LearnBoardModel::kMaxTextUnits);
    return text;
}

QPointF textCorner(int i)
{
    return QPointF(0.05 + 0.03 * i, 0.05 + 0.08 * i);
}

LearnPaintView *pageWithTexts()
{
    LearnPaintView *page = emptyPage();
    for (int i = 0; i < kAllowanceTexts; ++i) {
        auto item = std::make_shared<LearnSingleDraw>();
        item->type = DrawType::TEXT;
        item->uid = QStringLiteral("20001");
        item->text = allowanceText(i);
        item->fontSize = 18;
        item->stroke.color = strokeColor(i * 40);
        item->stroke.points = {textCorner(i), textCorner(i) + QPointF(0.3, 0.05)};
        item->updatePathWithPdfFrame(page->pdfRect);
        boardModel().addItem(page->page, item);
    }
    return page;
}

void paint(LearnPaintView *page, QImage &target)
{
    target.fill(Qt::transparent);
    page->render(&target);
}

void BM_CachedRepaint(benchmark::State &state)
{
    LearnPaintView *page = pageWith(int(state.range(0)));
    QImage target(page->size(), QImage::Format_ARGB32_Premultiplied);
    paint(page, target); // the page as first shown
    for (auto _ : state)
        paint(page, target);
}

// After an erase, zoom or resize: every item drawn again.
void BM_ColdRepaint(benchmark::State &state)
{
    LearnPaintView *page = pageWith(int(state.range(0)));
    QImage target(page->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        page->invalidatePicture();
        paint(page, target);
    }
}

// The same strokes with nothing but QPainter: the same points on the page, pen and antialiasing,
// into an image of the layer's size.
void BM_BarePainterPass(benchmark::State &state)
{
    const int strokes = int(state.range(0));
    LearnPaintView *page = g_stage->board->pages()->paintViews.value(0);
    const QSizeF size = page->pdfRect.size();
    QList<QPolygonF> lines;
    QList<QColor> colors;
    for (int i = 0; i < strokes; ++i) {
        QPolygonF line;
        for (uint64_t p : strokePoints(i)) {
            const QPointF f = LearnIMEncoding::unpackPoint(p);
            line.append(QPointF(f.x() * size.width(), f.y() * size.height()));
        }
        lines.append(line);
        colors.append(strokeColor(i));
    }
    QImage target(page->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::Antialiasing);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            painter.setPen(QPen(colors[i], LearnPaintView::kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(lines[i]);
        }
    }
}

void BM_ColdTextRepaint(benchmark::State &state)
{
    LearnPaintView *page = pageWithTexts();
    QImage target(page->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        page->invalidatePicture();
        paint(page, target);
    }
}

// The same texts with nothing but QPainter: the same font, colours, places and text flags, into an
// image of the layer's size.
void BM_BareTextPass(benchmark::State &state)
{
    LearnPaintView *page = g_stage->board->pages()->paintViews.value(0);
    const QSizeF size = page->pdfRect.size();
    const QFont font = LearnPaintView::textFont(boardModel().fontSize());
    QList<QString> texts;
    QList<QPointF> corners;
    QList<QColor> colors;
    for (int i = 0; i < kAllowanceTexts; ++i) {
        texts.append(allowanceText(i));
        corners.append(QPointF(textCorner(i).x() * size.width(), textCorner(i).y() * size.height()));
        colors.append(strokeColor(i * 40));
    }
    QImage target(page->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(font);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            painter.setPen(colors[i]);
            painter.drawText(QRectF(corners[i], QSizeF(1e5, 1e5)), Qt::AlignLeft | Qt::AlignTop, texts[i]);
        }
    }
}

void BM_AddAndPaintOneStroke(benchmark::State &state)
{
    LearnPaintView *page = pageWith(int(state.range(0)));
    QImage target(page->size(), QImage::Format_ARGB32_Premultiplied);
    paint(page, target);
    for (auto _ : state) {
        const LearnSingleDrawRef item = LearnSingleDraw::line(
            QStringLiteral("10001"),
            LearnPageBoards::receivedStroke(QStringLiteral("10001"), 1, 0xFF0000FF, strokePoints(7)));
        item->updatePathWithPdfFrame(page->pdfRect);
        boardModel().addItem(page->page, item);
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
        g_stage->board->onHighlighterMessageWithUserId(QStringLiteral("20001"), 1, 0xFF0000FF, points);
        QCoreApplication::processEvents(); // the stroke is applied on the next turn
        paint(page, target);
    }
}

BENCHMARK(BM_CachedRepaint)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
// Each iteration adds one stroke to the page: 50 iterations keep the counts near 50, 500, 5,000.
BENCHMARK(BM_AddAndPaintOneStroke)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_ApplyReceivedStroke)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(50);

// The cold repaint and the bare pass take turns, a run of each per round, so that both meet the
// machine alike: a process's painting speed can change by a third from one moment to the next (the
// processor it lands on, what runs beside it), and a ratio of runs taken minutes apart measures that.
constexpr int kColdRounds = 5;

void registerColdAndBare()
{
    for (int round = 0; round < kColdRounds; ++round) {
        for (int strokes : {50, 500, 5000}) {
            benchmark::RegisterBenchmark("BM_ColdRepaint", BM_ColdRepaint)
                ->Arg(strokes)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(std::max(1, 1000 / strokes));
            benchmark::RegisterBenchmark("BM_BarePainterPass", BM_BarePainterPass)
                ->Arg(strokes)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(std::max(1, 1000 / strokes));
        }
        benchmark::RegisterBenchmark("BM_ColdTextRepaint", BM_ColdTextRepaint)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20);
        benchmark::RegisterBenchmark("BM_BareTextPass", BM_BareTextPass)->Unit(benchmark::kMillisecond)->Iterations(20);
    }
}

// Keeps each run's fastest wall time and fastest CPU time per iteration, by name
// ("BM_ColdRepaint/500"). On a loaded machine the CPU time is the steadier of the two.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    struct Times
    {
        double wallMs = 0;
        double cpuMs = 0;
    };
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0)
                continue;
            const std::string name = run.run_name.function_name + "/" + run.run_name.args;
            const double wall = run.real_accumulated_time * 1e3 / double(run.iterations);
            const double cpu = run.cpu_accumulated_time * 1e3 / double(run.iterations);
            const auto found = fastest.find(name);
            if (found == fastest.end()) {
                fastest[name] = {wall, cpu};
            } else {
                found->second.wallMs = std::min(found->second.wallMs, wall);
                found->second.cpuMs = std::min(found->second.cpuMs, cpu);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, Times> fastest;
};

// Bytes the allocator hands out right now.
size_t allocatedBytes()
{
    return mallinfo2().uordblks;
}

// The board's memory for 5,000 received strokes of 200 points on one page, through the board's
// own receive path, the page's cached picture not counted.
void reportMemory()
{
    constexpr int kStrokes = 5000;
    constexpr int kPoints = 200;
    LearnPaintView *page = emptyPage();
    page->invalidatePicture();
    QList<QList<uint64_t>> received;
    for (int i = 0; i < kStrokes; ++i)
        received.append(strokePoints(i, kPoints));
    malloc_trim(0);
    const size_t before = allocatedBytes();
    for (int i = 0; i < kStrokes; ++i) {
        const LearnSingleDrawRef item =
            LearnSingleDraw::line(QStringLiteral("20001"),
                                  LearnPageBoards::receivedStroke(QStringLiteral("20001"), 1, 0xFF0000FF, received[i]));
        item->updatePathWithPdfFrame(page->pdfRect);
        boardModel().addItem(page->page, item);
    }
    const size_t after = allocatedBytes();
    const double held = double(after - before);
    const double points = double(kStrokes) * kPoints;
    std::printf("memory held for %d strokes of %d points: %.1f MB, %.1f bytes a point (%.0f bytes a stroke beyond "
                "16 a point); received as %d bytes a point\n",
                kStrokes, kPoints, held / 1e6, held / points, (held - 16 * points) / kStrokes, 4);
    emptyPage();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    // Process-wide objects go before the application object (see ProcessTeardown.h).
    ProcessTeardown::Scope teardown;
    Stage stage;
    g_stage = &stage;
    Preferences::setResourcePath(stage.root.path());
    QDir(stage.root.path()).mkpath(QStringLiteral("bench"));
    if (!boardtest::writeSamplePdf(stage.root.filePath(QStringLiteral("bench/page.pdf")), 2)) {
        std::fprintf(stderr, "cannot write the sample PDF\n");
        return 1;
    }
    LessonPdf pdf;
    pdf.setMid(QStringLiteral("bench"));
    pdf.setPath(QStringLiteral("http://127.0.0.1:9/bench/page.pdf"));
    stage.session = std::make_unique<ClassroomSession>(*LearnIMUtil::instance());
    LearnIMUtil::instance()->openClass(stage.session.get());
    stage.window = std::make_unique<QWidget>();
    stage.window->resize(1000, 760); // the board's part of a classroom window
    stage.controller = new PVPDFController(*stage.session, pdf, stage.window.get());
    stage.controller->setGeometry(stage.window->rect());
    stage.board = new PVInteractiveController(*stage.session, stage.window.get());
    stage.board->pdfController = stage.controller;
    stage.controller->pageChangeDelegate = stage.board;
    stage.board->setGeometry(stage.window->rect());
    stage.board->loadViewIfNeeded();
    stage.window->show();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    if (!stage.board->pages()->paintViews.value(0)) {
        std::fprintf(stderr, "no page layer\n");
        return 1;
    }
    registerColdAndBare();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char *strokes : {"50", "500", "5000"}) {
        const auto cold = reporter.fastest.find(std::string("BM_ColdRepaint/") + strokes);
        const auto bare = reporter.fastest.find(std::string("BM_BarePainterPass/") + strokes);
        if (cold == reporter.fastest.end() || bare == reporter.fastest.end() || bare->second.wallMs <= 0
            || bare->second.cpuMs <= 0)
            continue;
        const RatioReporter::Times &c = cold->second;
        const RatioReporter::Times &b = bare->second;
        std::printf("cold repaint / bare QPainter at %s strokes: wall %.2f (%.2f / %.2f ms), CPU %.2f (%.2f / %.2f "
                    "ms)\n",
                    strokes, c.wallMs / b.wallMs, c.wallMs, b.wallMs, c.cpuMs / b.cpuMs, c.cpuMs, b.cpuMs);
    }
    const auto coldTexts = reporter.fastest.find("BM_ColdTextRepaint/");
    const auto bareTexts = reporter.fastest.find("BM_BareTextPass/");
    if (coldTexts != reporter.fastest.end() && bareTexts != reporter.fastest.end() && bareTexts->second.wallMs > 0
        && bareTexts->second.cpuMs > 0) {
        const RatioReporter::Times &c = coldTexts->second;
        const RatioReporter::Times &b = bareTexts->second;
        std::printf("cold repaint / bare QPainter at %d texts of %lld units: wall %.2f (%.2f / %.2f ms), CPU %.2f "
                    "(%.2f / %.2f ms)\n",
                    kAllowanceTexts, static_cast<long long>(LearnBoardModel::kMaxTextUnits), c.wallMs / b.wallMs,
                    c.wallMs, b.wallMs, c.cpuMs / b.cpuMs, c.cpuMs, b.cpuMs);
    }
    reportMemory();
    stage.window.reset();
    g_stage = nullptr;
    Preferences::setResourcePath(std::nullopt);
    return 0;
}
