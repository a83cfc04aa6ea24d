// The chat list at 500, 1,000 and 2,000 mixed rows (own texts with their states, others' texts
// and pictures, notices): append a row with a reload and a scroll to the end, change a row's state
// with a reload, and scroll by one step, each followed by a painted frame. Prints median and p99
// per size; the goal is a 16 ms frame, flat as the list grows. For comparison the same appends and
// scrolls through Qt's own QListWidget (word-wrapped items) and the ratio.
//
// Then one received chat text of 1 KB, 100 KB and 1 MB (the broker's largest message) in one word,
// timed from the gateway's receive event (raised on a kit thread, as the real kit does) through
// the signalling layer, the video column and its chat panel to the painted list; the goal is one
// 16 ms frame. For comparison the bare work of the same message: QJsonDocument's parse and a
// word-wrapped QLabel 184 wide showing the shown part, painted.

#include "general/utils/ProcessTeardown.h"
#include "modules/learn/chat/LearnChatList.h"
#include "modules/learn/chat/LearnChatTableView.h"
#include "modules/learn/chat/LearnMessage.h"
#include "modules/learn/videochat/PVColumnFixture.h"

#include <benchmark/benchmark.h>

#include <QAbstractAnimation>
#include <QApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Timed steps per operation, and also the number of rows the append run adds. A list of 500 starts
// with 300 rows and reaches 500 on the last append, so each entry of kSizes must be at least this
// large.
constexpr int kSamples = 200;
const int kSizes[] = {500, 1000, 2000};

struct Figures
{
    double median = 0;
    double p99 = 0;
};

// Takes its samples by value because it sorts them. The median is the upper of the two middle
// values for an even count: ms[100] of 200.
Figures figuresOf(std::vector<double> ms)
{
    if (ms.empty())
        return {};
    std::sort(ms.begin(), ms.end());
    // Nearest rank, turned into a zero-based index. 200 samples give ceil(198) - 1 = 197, the
    // third slowest, so two outliers leave p99 alone; 30 samples give ceil(29.7) - 1 = 29, the
    // slowest one. The max keeps the subtraction from wrapping below zero.
    const size_t p99 = std::max<size_t>(1, static_cast<size_t>(std::ceil(0.99 * double(ms.size())))) - 1;
    return {ms[ms.size() / 2], ms[p99]};
}

// The row depends on i alone, so both lists under comparison get the same texts in the same order.
// Any five consecutive indices hold two own texts, one text and one picture from others, and one
// notice.
LearnMessagePtr line(int i)
{
    auto m = std::make_shared<LearnMessage>();
    m->time = QStringLiteral("10:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
    m->nickname = QStringLiteral("Lily");
    switch (i % 5) {
    case 0:
    case 3:
        m->relation = MessageRelation::Myself;
        m->content = QStringLiteral("Let's read page %1 together, then answer the questions below.").arg(i);
        // Mixes both final states among the own rows: rows 0, 3 and 15 succeed, rows 5, 8 and 10
        // fail.
        m->msgState = i % 3 == 0 ? MessageState::Success : MessageState::Failure;
        break;
    case 1:
        m->relation = MessageRelation::Other;
        m->content = QStringLiteral("OK teacher! %1").arg(i);
        break;
    case 2:
        m->relation = MessageRelation::Teacher;
        m->type = MessageType::Image;
        m->content = QStringLiteral("notaurl");
        break;
    default:
        m->relation = MessageRelation::Alert;
        m->content = QStringLiteral("Connected to chat server.");
        break;
    }
    return m;
}

// The table is given the address of the list, so the list is declared first and destroyed last.
struct Scene
{
    LearnChatList list;
    LearnChatTableView table;
    QImage frame{320, 480, QImage::Format_ARGB32_Premultiplied};

    explicit Scene(int rows)
    {
        table.setDataSource(&list);
        table.resize(320, 480);
        table.show();
        for (int i = 0; i < rows; ++i)
            list.append(line(i));
        // One reload covers all the starting rows, and the first paint happens here too, so
        // neither falls into a timed step.
        table.reloadData();
        table.scrollToEnd();
        paint();
    }
    // Renders directly instead of asking for an update, so the drawing is finished when the call
    // returns and counts in the step being timed.
    void paint()
    {
        QPainter painter(&frame);
        table.render(&painter);
    }
};

// Wall time in milliseconds on a monotonic clock. It measures what the work does before returning;
// anything left for the event loop is not counted.
double timed(const std::function<void()> &work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Row
{
    int size;
    Figures append, state, scroll, listAppend, listScroll;
};
// Filled by the benchmark and printed by main() after the run. It is cleared at the start of each
// iteration, so a repeated run does not add its rows twice.
std::vector<Row> results;

void BM_ChatList(benchmark::State &state)
{
    for (auto _ : state) {
        results.clear();
        for (int size : kSizes) {
            Row row{size, {}, {}, {}, {}, {}};
            {
                // The scope ends the scene before the QListWidget is built, so the two lists are
                // never alive together.
                Scene scene(size - kSamples);
                std::vector<double> append, change, scroll;
                for (int i = 0; i < kSamples; ++i) {
                    append.push_back(timed([&] {
                        scene.list.append(line(size - kSamples + i));
                        scene.table.reloadData();
                        scene.table.scrollToEnd();
                        scene.paint();
                    }));
                }
                for (int i = 0; i < kSamples; ++i) {
                    change.push_back(timed([&] {
                        // Walks the last five rows in turn, one of each kind in line(). A row
                        // comes up again every fifth step and flips each time: the last row turns
                        // to Sending at step 0, to Success at step 5 and to Sending at step 10. So
                        // every reload has a changed state to pick up.
                        auto m = scene.list.messageAt(scene.list.count() - 1 - (i % 5));
                        m->msgState =
                            m->msgState == MessageState::Sending ? MessageState::Success : MessageState::Sending;
                        scene.table.reloadData();
                        scene.paint();
                    }));
                }
                QScrollBar *bar = scene.table.verticalScrollBar();
                for (int i = 0; i < kSamples; ++i) {
                    scroll.push_back(timed([&] {
                        // Steps go upwards because the appends left the list at its end. The
                        // scroll bar clamps the value at its minimum.
                        bar->setValue(bar->value() - bar->singleStep());
                        scene.paint();
                    }));
                }
                row.append = figuresOf(append);
                row.state = figuresOf(change);
                row.scroll = figuresOf(scroll);
            }
            {
                QListWidget widget;
                widget.setWordWrap(true);
                widget.resize(320, 480);
                widget.show();
                QImage frame(320, 480, QImage::Format_ARGB32_Premultiplied);
                // Takes just the content strings: no nickname, time or state, and a picture row
                // becomes its plain text. There is no state figure for this list.
                for (int i = 0; i < size - kSamples; ++i)
                    widget.addItem(line(i)->content);
                std::vector<double> append, scroll;
                // Nothing was painted before this loop, so the first sample also bears the
                // widget's first paint. One slow sample in 200 moves neither the median nor p99.
                for (int i = 0; i < kSamples; ++i) {
                    append.push_back(timed([&] {
                        widget.addItem(line(size - kSamples + i)->content);
                        widget.scrollToBottom();
                        QPainter painter(&frame);
                        widget.render(&painter);
                    }));
                }
                QScrollBar *bar = widget.verticalScrollBar();
                for (int i = 0; i < kSamples; ++i) {
                    scroll.push_back(timed([&] {
                        bar->setValue(bar->value() - bar->singleStep());
                        QPainter painter(&frame);
                        widget.render(&painter);
                    }));
                }
                row.listAppend = figuresOf(append);
                row.listScroll = figuresOf(scroll);
            }
            results.push_back(row);
        }
    }
}

// One iteration already goes through all sizes and takes its own samples. The time the library
// reports is for the whole run, set-up included; the useful figures are those main() prints.
BENCHMARK(BM_ChatList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// ---- one long received text -----------------------------------------------------------------

struct LongRow
{
    // Length of the content text, without the JSON around it.
    int characters;
    Figures layer, bare;
};
std::vector<LongRow> longResults;
constexpr int kLongSamples = 30;

// The column the tests drive (fake kits), shown with its chat panel open, signed in to the class
// channel with the student in it.
struct ReceivingColumn
{
    columntest::Classroom room;
    QImage frame{280, 650, QImage::Format_ARGB32_Premultiplied};

    ReceivingColumn()
    {
        // Runs each animation straight to its end, so the chat panel is open without waiting for
        // frames. It has to be set before openChat().
        room.column->startAnimation = [](QAbstractAnimation *animation) {
            animation->start(QAbstractAnimation::DeleteWhenStopped);
            animation->setCurrentTime(animation->duration());
        };
        room.column->show();
        room.column->openChat();
        room.signIn();
        // The same user id sends the messages in receive(), so the sender is already in the
        // channel when they arrive.
        room.layer.raise([](AgoraAPI &kit) { kit.onChannelUserJoined(QString("3103"), 3103); });
    }
    // From the receive event to the painted list.
    double receive(const QString &message)
    {
        PVChatPanel *panel = room.column->chatPanel();
        const int before = panel->chatList()->count();
        return timed([&] {
            // The message is captured by reference; it belongs to the caller and stays alive until
            // the new row has appeared.
            room.layer.kit.raiseOnKitThread(
                [&message](AgoraAPI &k) { k.onMessageChannelReceive(QString("c1"), QString("3103"), 3103, message); });
            // Polls without sleeping, so no timer interval is added to the result. A changed row
            // count is the sole way out, so the message must be one that adds a row.
            while (panel->chatList()->count() == before)
                QCoreApplication::processEvents();
            QPainter painter(&frame);
            panel->chatTable()->render(&painter);
        });
    }
};

void BM_LongChatText(benchmark::State &state)
{
    for (auto _ : state) {
        longResults.clear();
        // One column serves all three lengths: signing in happens once, outside the samples, and
        // later samples find the list as the earlier ones left it.
        ReceivingColumn column;
        for (int characters : {1000, 100000, 1000000}) {
            const QString text(characters, QChar('x'));
            // The letter x needs no escaping, so the compact message is just 32 characters longer
            // than its content.
            const QString message =
                QString::fromUtf8(QJsonDocument(QJsonObject{{"type", 1}, {"data", QJsonObject{{"content", text}}}})
                                      .toJson(QJsonDocument::Compact));
            std::vector<double> layer, bare;
            QLabel label;
            label.setWordWrap(true);
            label.setFixedWidth(184);
            QImage frame(184, 650, QImage::Format_ARGB32_Premultiplied);
            for (int i = 0; i < kLongSamples; ++i) {
                // Both measurements take turns within a round, so a change in the machine's load
                // meets them alike.
                layer.push_back(column.receive(message));
                bare.push_back(timed([&] {
                    const QJsonObject envelope = QJsonDocument::fromJson(message.toUtf8()).object();
                    const QString content = envelope.value("data").toObject().value("content").toString();
                    // At most 2,000 characters are shown, so the two longer texts cost the label
                    // the same and differ in parsing. The round number makes each text differ from
                    // the last, so the label has to lay it out again.
                    label.setText(content.left(2000) + QChar(0x2026) + QString::number(i));
                    label.adjustSize();
                    QPainter painter(&frame);
                    label.render(&painter);
                }));
            }
            longResults.push_back({characters, figuresOf(layer), figuresOf(bare)});
        }
    }
}

BENCHMARK(BM_LongChatText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // Must come before the application object, which picks its platform when constructed. A
    // platform already set in the environment is kept; an empty value counts as unset.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Process-wide objects go before the application object (see ProcessTeardown.h).
    ProcessTeardown::Scope teardown;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nchat list, each step followed by a painted 320 x 480 frame (ms; goal: 16 ms):\n");
    std::printf("%6s | %-17s | %-17s | %-17s || %-17s | %-17s | ratio append, scroll (median)\n", "rows",
                "append+reload+end", "state+reload", "one-step scroll", "QListWidget append", "QListWidget scroll");
    // A benchmark filtered out on the command line leaves its results empty, and the table is then
    // a bare header.
    for (const Row &r : results) {
        // Ratios divide medians: 4 ms against 2 ms prints 2.00, and above 1 the chat list is the
        // slower. The floor of 1e-9 avoids a division by zero.
        std::printf("%6d | med %5.2f p99 %5.2f | med %5.2f p99 %5.2f | med %5.2f p99 %5.2f || med %5.2f p99 %5.2f | "
                    "med %5.2f p99 %5.2f | %.2f, %.2f\n",
                    r.size, r.append.median, r.append.p99, r.state.median, r.state.p99, r.scroll.median, r.scroll.p99,
                    r.listAppend.median, r.listAppend.p99, r.listScroll.median, r.listScroll.p99,
                    r.append.median / std::max(1e-9, r.listAppend.median),
                    r.scroll.median / std::max(1e-9, r.listScroll.median));
    }
    std::printf("\none received chat text in one word, from the receive event to the painted list (ms; goal: 16 ms)\n");
    std::printf("%9s | %-19s || %-19s | ratio (median)\n", "chars", "layer + column", "JSON parse + QLabel");
    for (const LongRow &r : longResults)
        std::printf("%9d | med %5.2f p99 %5.2f || med %5.2f p99 %5.2f | %.2f\n", r.characters, r.layer.median,
                    r.layer.p99, r.bare.median, r.bare.p99, r.layer.median / std::max(1e-9, r.bare.median));
    // The goal is printed for the reader and not checked: slow figures do not change the exit
    // status.
    return 0;
}
