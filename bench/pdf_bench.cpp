// The courseware view on a 100-page PDF written with QPdfWriter (text, vector art and a picture on
// every page): time to the first shown page, page-turn time (median and p99) and resident memory
// after each of three passes through all pages. Ghostscript rendering the first page at the same
// size is the ordinary tool's figure for the first page.
#include "BenchFigures.h"
#include "general/utils/Preferences.h"
#include "general/utils/ProcessTeardown.h"
#include "models/LessonPdf.h"
#include "modules/learn/board/BoardTestSupport.h"
#include "modules/learn/board/LearnPDFView.h"
#include "modules/learn/board/PVPDFController.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/session/ClassroomSession.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

using benchfigures::percentile;


constexpr int kPages = 100;

struct Setup
{
    // The class the courseware is shown in, on the process's signalling layer.
    std::unique_ptr<ClassroomSession> session;
    std::unique_ptr<QTemporaryDir> root;
    QString file;
    LessonPdf resource;
};

// Owned by main, so that its widgets and Qt objects go before the process's singletons and the
// application object (never in static storage).
Setup *g_setup = nullptr;

Setup &setup()
{
    return *g_setup;
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

std::unique_ptr<PVPDFController> openController()
{
    auto controller = std::make_unique<PVPDFController>(*setup().session, setup().resource);
    controller->resize(1000, 760);
    controller->loadViewIfNeeded();
    return controller;
}

void BM_FirstShownPage(benchmark::State &state)
{
    for (auto _ : state) {
        auto controller = openController();
        controller->pdfView()->grab(); // renders what is on show
        benchmark::DoNotOptimize(controller->pdfView()->lastRenderImageSize());
    }
}

void BM_GhostscriptFirstPage(benchmark::State &state)
{
    const QString out = setup().root->filePath(QStringLiteral("gs-page.png"));
    for (auto _ : state) {
        QProcess gs;
        gs.start(QStringLiteral("gs"),
                 {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
                  QStringLiteral("-dSAFER"), QStringLiteral("-sDEVICE=png16m"), QStringLiteral("-dFirstPage=1"),
                  QStringLiteral("-dLastPage=1"), QStringLiteral("-r88"), QStringLiteral("-o"), out, setup().file});
        if (!gs.waitForFinished(60000) || gs.exitCode() != 0) {
            state.SkipWithError("gs failed");
            return;
        }
    }
}

BENCHMARK(BM_FirstShownPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_GhostscriptFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    // Process-wide objects go before the application object (see ProcessTeardown.h).
    ProcessTeardown::Scope teardown;
    Setup s;
    g_setup = &s;
    s.root = std::make_unique<QTemporaryDir>();
    Preferences::setResourcePath(s.root->path());
    QDir(s.root->path()).mkpath(QStringLiteral("bench"));
    s.file = s.root->filePath(QStringLiteral("bench/lesson.pdf"));
    s.resource.setMid(QStringLiteral("bench"));
    s.resource.setPath(QStringLiteral("http://127.0.0.1:9/bench/lesson.pdf"));
    if (!boardtest::writeSamplePdf(s.file, kPages)) {
        std::fprintf(stderr, "cannot write the sample PDF\n");
        return 1;
    }
    s.session = std::make_unique<ClassroomSession>(*LearnIMUtil::instance());
    LearnIMUtil::instance()->openClass(s.session.get());
    s.session->user().teacherId = QStringLiteral("bench-teacher");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // First page against Ghostscript, median of five each.
    std::vector<double> ours, theirs;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        auto shown = openController();
        shown->pdfView()->grab();
        ours.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        QProcess gs;
        gs.start(QStringLiteral("gs"),
                 {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
                  QStringLiteral("-dSAFER"), QStringLiteral("-sDEVICE=png16m"), QStringLiteral("-dFirstPage=1"),
                  QStringLiteral("-dLastPage=1"), QStringLiteral("-r88"), QStringLiteral("-o"),
                  s.root->filePath(QStringLiteral("gs-page.png")), s.file});
        if (gs.waitForFinished(60000) && gs.exitCode() == 0)
            theirs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    // Page turns and memory, three passes through every page.
    auto controller = openController();
    controller->pdfView()->grab();
    std::vector<double> turns;
    long rss[3] = {0, 0, 0};
    for (int pass = 0; pass < 3; ++pass) {
        for (int page = 1; page <= kPages; ++page) {
            QElapsedTimer timer;
            timer.start();
            controller->onChangePageMessage(QStringLiteral("bench-teacher"), (page % kPages) + 1);
            controller->pdfView()->grab();
            turns.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        QCoreApplication::processEvents();
        rss[pass] = residentKiB();
    }
    std::printf("\n%d-page PDF, view 1000 x 760:\n", kPages);
    std::printf("  first shown page: %.1f ms; Ghostscript, first page to PNG: %.1f ms; ratio %.2f\n",
                percentile(ours, 0.5), percentile(theirs, 0.5),
                theirs.empty() ? 0.0 : percentile(ours, 0.5) / percentile(theirs, 0.5));
    std::printf("  page turn (change + render): median %.2f ms, p99 %.2f ms over %zu turns\n", percentile(turns, 0.5),
                percentile(turns, 0.99), turns.size());
    std::printf("  resident memory after pass 1, 2, 3: %.1f, %.1f, %.1f MB (pass 3 - pass 1: %+.1f MB)\n",
                rss[0] / 1024.0, rss[1] / 1024.0, rss[2] / 1024.0, (rss[2] - rss[0]) / 1024.0);
    return 0;
}
