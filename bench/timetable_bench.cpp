// The timetable pane, offscreen, fed a generated answer of 200 daySlots over 14 days: the time to
// store an answer (parse, hand to the table, choose the slot, lay the rows out) and the time of one
// scroll step with its repaint. Prints median and p99 of each; the goal for both is one 16 ms frame.
#include "general/http/Domain.h"
#include "general/http/ScheduleHttpServices.h"
#include "general/utils/ProcessTeardown.h"
#include "modules/master/ScheduleTableView.h"
#include "modules/master/ScheduleViewController.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int dayCount = 14;
constexpr int slotCount = 200;

QJsonArray generatedAnswer()
{
    QJsonArray days;
    const qint64 start = 1767225600; // a midnight
    int made = 0;
    for (int day = 0; day < dayCount; ++day) {
        QJsonArray daySlots;
        const int today = slotCount / dayCount + (day < slotCount % dayCount ? 1 : 0);
        for (int i = 0; i < today; ++i, ++made) {
            QJsonArray resources;
            for (int r = 0; r < 3; ++r)
                resources.append(
                    QJsonObject{{"type", 1 + r},
                                {"id", QString::number(made * 10 + r)},
                                {"mid", "m9"},
                                {"name", "file"},
                                {"path", QStringLiteral("http://127.0.0.1:9/f/%1-%2.bin").arg(made).arg(r)}});
            daySlots.append(QJsonObject{
                {"class_id", QString::number(60000 + made)},
                {"begin_time", QString::number(start + day * 86400 + 8 * 3600 + i * 1800)},
                {"class_time", "25"},
                {"status", made % 3},
                {"students",
                 i % 4 ? QJsonArray{QJsonObject{{"id", QString::number(made)}, {"nickname", "S"}}} : QJsonArray{}},
                {"resource", resources},
            });
        }
        days.append(QJsonObject{{"timestamp", QString::number(start + day * 86400)}, {"data", daySlots}});
    }
    return days;
}

struct Pane
{
    std::unique_ptr<ScheduleViewController> pane;
    QJsonValue answer;
};

// Owned by main, so that its widgets and Qt objects go before the process's singletons and the
// application object (never in static storage).
Pane *g_pane = nullptr;

Pane &pane()
{
    return *g_pane;
}

void store()
{
    Pane &p = pane();
    p.pane->httpServiceSuccessedWithResponseData(p.pane->scheduleHttpService(), std::nullopt, p.answer);
    p.pane->tableView()->doItemsLayout();
}

void scrollStep()
{
    ScheduleTableView *table = pane().pane->tableView();
    QScrollBar *bar = table->verticalScrollBar();
    const int next = bar->value() + 40;
    bar->setValue(next > bar->maximum() ? 0 : next);
    table->viewport()->repaint();
}

void BM_StoreAnswer(benchmark::State &state)
{
    for (auto _ : state)
        store();
}
BENCHMARK(BM_StoreAnswer)->Unit(benchmark::kMillisecond);

void BM_ScrollStep(benchmark::State &state)
{
    for (auto _ : state)
        scrollStep();
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMillisecond);

struct Figures
{
    double median;
    double p99;
};

Figures measure(void (*step)(), int runs)
{
    std::vector<double> ms;
    ms.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))]};
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing answers here: the pane's own first load fails at once and changes nothing.
    qputenv("PEMVO_API_URL", "http://127.0.0.1:9");
    qputenv("PEMVO_CONFIG", "/nonexistent/pemvo.ini");
    QApplication app(argc, argv);
    // Process-wide objects go before the application object (see ProcessTeardown.h).
    ProcessTeardown::Scope teardown;
    DomainSettings::reload();

    Pane p;
    g_pane = &p;
    p.pane = std::make_unique<ScheduleViewController>();
    p.pane->resize(420, 650);
    p.pane->show();
    QCoreApplication::processEvents();
    p.answer = generatedAnswer();
    store();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    const Figures stored = measure(store, 200);
    const Figures scrolled = measure(scrollStep, 500);
    std::printf("\n%d slots over %d days, %lld table rows, offscreen:\n", slotCount, dayCount,
                (long long)p.pane->tableView()->model()->rowCount());
    std::printf("  store an answer : median %7.3f ms, p99 %7.3f ms\n", stored.median, stored.p99);
    std::printf("  scroll step     : median %7.3f ms, p99 %7.3f ms\n", scrolled.median, scrolled.p99);
    std::printf("  goal            : one 16 ms frame each (%s)\n",
                stored.p99 <= 16 && scrolled.p99 <= 16 ? "met" : "not met");
    p.pane.reset();
    benchmark::Shutdown();
    return 0;
}
