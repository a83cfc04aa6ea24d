// pemvo-classroom-shots: opens the classroom of today's next sample lesson as the sample teacher
// and saves screenshots of it: plain, with three new-message banners, in the middle of a reward
// celebration, with the chat open, the board with strokes and texts of both sides, the palette
// open, with the chat's click bar, input bar and a picture opened, with a participant's video
// enlarged, with a courseware video playing in its window and with the alert after the account
// signed in elsewhere. With --board-walk, only the board's zoom, scroll and page turn, each with a
// stroke, in a classroom window of the given size.
//
//   pemvo-classroom-shots --api URL --out DIR [--lesson ID] [--board-walk WxH]
//
// The broker comes from PEMVO_BROKER_URL; run a simulated student beside it to see it joined.

#include "general/utils/ProcessTeardown.h"
#include "general/views/LearnButton.h"
#include "general/views/LearnDragWindow.h"
#include "models/ScheduleLesson.h"
#include "modules/learn/board/LearnBoardPanels.h"
#include "modules/learn/board/LearnBoardText.h"
#include "modules/learn/board/LearnPDFView.h"
#include "modules/learn/board/LearnPageBoards.h"
#include "modules/learn/board/LearnPaintView.h"
#include "modules/learn/board/LearnScrollView.h"
#include "modules/learn/board/LearnTextinputView.h"
#include "modules/learn/board/PVInteractiveController.h"
#include "modules/learn/board/PVPDFController.h"
#include "modules/learn/chat/LearnChatImageController.h"
#include "modules/learn/chat/LearnChatList.h"
#include "modules/learn/chat/LearnChatTableView.h"
#include "modules/learn/classroom/LearnVideoZoomer.h"
#include "modules/learn/classroom/LearnWindowController.h"
#include "modules/learn/classroom/PVLearnController.h"
#include "modules/learn/courseware/LearnShipinView.h"
#include "modules/learn/courseware/LearnVideoUnitView.h"
#include "modules/learn/im/LearnIMEncoding.h"
#include "modules/learn/participants/LearnVideoView.h"
#include "modules/learn/videochat/PVChatPanel.h"
#include "modules/learn/videochat/PVVideoChatController.h"
#include "modules/login/manager/UserProfile.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QUrlQuery>
#include <QWheelEvent>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

QNetworkAccessManager *network;
QString api;

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QJsonValue call(const QString &path, const QUrlQuery &query, bool post = false)
{
    QUrl url(api + QStringLiteral("/api-https-pc/morv77/PVV1") + path);
    QNetworkReply *reply;
    if (post) {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        reply = network->post(request, query.toString(QUrl::FullyEncoded).toUtf8());
    } else {
        url.setQuery(query);
        reply = network->get(QNetworkRequest(url));
    }
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject envelope = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return envelope.value(QStringLiteral("data"));
}

void save(const QPixmap &pixmap, const QString &path)
{
    if (!pixmap.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

void mouse(QWidget *layer, QEvent::Type type, const QPointF &at)
{
    QMouseEvent event(type, at, layer->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(layer, &event);
}

// The teacher draws and writes on the shown page; the student's stroke and text arrive as the
// signalling layer hands them on.
void drawOnTheBoard(PVInteractiveController *board, const QString &student)
{
    PVPDFController *pdf = board->pdfController;
    if (!pdf)
        return;
    board->pen()->click();
    LearnPaintView *page = board->pages()->paintViews.value(pdf->currentPageIndex());
    if (!page)
        return;
    const QSizeF size = page->pdfRect.size();
    auto at = [size](double x, double y) { return QPointF(size.width() * x, size.height() * y); };
    mouse(page, QEvent::MouseButtonPress, at(0.12, 0.62));
    for (int i = 1; i <= 40; ++i)
        mouse(page, QEvent::MouseMove, at(0.12 + i * 0.012, 0.62 + 0.035 * std::sin(i / 4.0)));
    mouse(page, QEvent::MouseButtonRelease, at(0.6, 0.62 + 0.035 * std::sin(10.0)));
    board->pen()->click();

    board->textInputTool()->click();
    mouse(page, QEvent::MouseButtonPress, at(0.12, 0.7));
    if (LearnTextinputView *entry = board->text()->entry())
        entry->insertPlainText(QStringLiteral("Could I have the menu, please?"));
    mouse(page, QEvent::MouseButtonPress, at(0.9, 0.95));
    board->textInputTool()->click();

    QList<uint64_t> ring;
    for (int i = 0; i <= 48; ++i)
        ring.append(
            LearnIMEncoding::packPoint(0.72 + 0.1 * std::cos(i * M_PI / 24), 0.3 + 0.07 * std::sin(i * M_PI / 24)));
    const int64_t blue = LearnIMEncoding::packColor(QColor(0x1E65F2));
    board->onHighlighterMessageWithUserId(student, pdf->currentPageIndex() + 1, blue, ring);
    board->onDrawTextMessageWithUserId(student, pdf->currentPageIndex() + 1, blue,
                                       {LearnIMEncoding::packPoint(0.6, 0.4), LearnIMEncoding::packPoint(0.95, 0.45)},
                                       175, QStringLiteral("Here it is!"));
}

// The screen as the user sees it (every window), or the window alone without a screen grab.
QPixmap shot(QWidget *window)
{
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QPixmap all = screen->grabWindow(0);
        if (!all.isNull())
            return all;
    }
    return window->grab();
}

// The teacher's walk over the courseware on a board of the window's size: zoom in, the wheel, zoom
// out, Reset, a page turn, with a stroke along the shown page's edges after each (the pointer
// goes where the courseware shows the page, so a stroke off the page's edges is a layer off its
// page). Each step's screen goes to board-walk-N-step.png and a line of its scroll ranges.
void walkTheBoard(QWidget *window, PVInteractiveController *board, const QDir &out)
{
    PVPDFController *pdf = board->pdfController;
    if (!pdf)
        return;
    LearnPDFView *view = pdf->pdfView();
    const auto stroke = [&](double inset) {
        const std::optional<QRectF> frame = pdf->currentPageFrame();
        LearnPaintView *layer = board->pages()->paintViews.value(pdf->currentPageIndex());
        if (!frame || !layer)
            return;
        const QPointF topLeft = view->mapTo(window, QPointF(frame->x(), view->height() - frame->bottom()));
        const QList<QPointF> corners = {
            {inset, inset}, {1 - inset, inset}, {1 - inset, 1 - inset}, {inset, 1 - inset}, {inset, inset}};
        QList<QPointF> points;
        for (const QPointF &c : corners)
            points << topLeft + QPointF(c.x() * frame->width(), c.y() * frame->height());
        mouse(layer, QEvent::MouseButtonPress, layer->mapFrom(window, points.first()));
        for (qsizetype i = 1; i < points.size(); ++i)
            for (int k = 1; k <= 10; ++k)
                mouse(layer, QEvent::MouseMove,
                      layer->mapFrom(window, points[i - 1] + (points[i] - points[i - 1]) * (k / 10.0)));
        mouse(layer, QEvent::MouseButtonRelease, layer->mapFrom(window, points.last()));
    };
    const auto wheel = [&](int notches) {
        LearnScrollView *scroll = board->pages()->paintScollViews.value(pdf->currentPageIndex());
        if (!scroll)
            return;
        const QPointF at = QRectF(scroll->viewport()->rect()).center();
        for (const QPoint delta : {QPoint(0, -120), QPoint(-120, 0)})
            for (int i = 0; i < notches; ++i) {
                QWheelEvent event(at, scroll->viewport()->mapToGlobal(at), QPoint(), delta, Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(scroll->viewport(), &event);
            }
    };
    struct Step
    {
        const char *name;
        std::function<void()> act;
    };
    const QList<Step> steps = {
        {"fit", [] {}},
        {"zoom-in", [board] { board->zoomIn(); }},
        {"wheel", [&wheel] { wheel(3); }},
        {"zoom-out", [board] { board->zoomOut(); }},
        {"reset", [board] { board->reset(); }},
        {"page-turn", [board] { board->goNext(); }},
    };
    board->pen()->click();
    for (qsizetype i = 0; i < steps.size(); ++i) {
        steps[i].act();
        wait(400);
        stroke(0.02 + 0.01 * double(i));
        wait(300);
        const QString name = QStringLiteral("board-walk-%1-%2.png").arg(i).arg(QLatin1String(steps[i].name));
        save(shot(window), out.filePath(name));
        LearnScrollView *scroll = board->pages()->paintScollViews.value(pdf->currentPageIndex());
        QAbstractScrollArea *area = view->scrollView();
        std::printf("%s: board %dx%d, courseware ranges %d,%d at %d,%d; layer ranges %d,%d at %d,%d\n", steps[i].name,
                    board->width(), board->height(), area->horizontalScrollBar()->maximum(),
                    area->verticalScrollBar()->maximum(), area->horizontalScrollBar()->value(),
                    area->verticalScrollBar()->value(), scroll ? scroll->horizontalScrollBar()->maximum() : -1,
                    scroll ? scroll->verticalScrollBar()->maximum() : -1,
                    scroll ? scroll->horizontalScrollBar()->value() : -1,
                    scroll ? scroll->verticalScrollBar()->value() : -1);
    }
    board->pen()->click();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Process-wide objects go before the application object (see ProcessTeardown.h).
    ProcessTeardown::Scope teardown;
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("api"), QStringLiteral("The sample service."), QStringLiteral("url"),
                      QStringLiteral("http://127.0.0.1:8088")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("Folder for the pictures."), QStringLiteral("dir"),
                      QStringLiteral(".")});
    parser.addOption(
        {QStringLiteral("lesson"), QStringLiteral("The lesson id."), QStringLiteral("id"), QStringLiteral("50004")});
    parser.addOption({QStringLiteral("board-walk"),
                      QStringLiteral("Only walk the board (zoom, wheel, Reset, page turn) in a window of this size."),
                      QStringLiteral("WxH")});
    parser.process(app);
    QNetworkAccessManager manager;
    network = &manager;
    api = parser.value(QStringLiteral("api"));
    const QDir out(parser.value(QStringLiteral("out")));

    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayLiteral("pemvo-sample"), QCryptographicHash::Md5).toHex());
    UserProfile::shared().user =
        Teacher(call(QStringLiteral("/PcTeacher/login"),
                     QUrlQuery{{QStringLiteral("username"), QStringLiteral("teacher@example.com")},
                               {QStringLiteral("password"), digest}},
                     true));
    const qint64 today = QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch();
    call(QStringLiteral("/PcTeacher/getScheduleByDay"), QUrlQuery{{QStringLiteral("date"), QString::number(today)}});
    const ScheduleLesson lesson(call(QStringLiteral("/PcTeacher/getClassInfo"),
                                     QUrlQuery{{QStringLiteral("cid"), parser.value(QStringLiteral("lesson"))}}));

    LearnWindowController classroom(lesson, ClassroomServices::process());
    classroom.showWindow();
    QWidget *window = classroom.window();
    PVLearnController *learn = classroom.learnController();
    PVVideoChatController *column = learn->videoController();
    wait(4000); // signed in, the student has joined, the courseware is shown
    save(shot(window), out.filePath(QStringLiteral("classroom-plain.png")));

    if (parser.isSet(QStringLiteral("board-walk"))) {
        const QStringList size = parser.value(QStringLiteral("board-walk")).split(QLatin1Char('x'));
        if (size.size() == 2)
            window->resize(size[0].toInt(), size[1].toInt());
        wait(800);
        if (PVInteractiveController *board = learn->interactController())
            walkTheBoard(window, board, out);
        window->close();
        wait(500);
        return 0;
    }

    // The chat panel starts closed: chat brings banners.
    for (int i = 0; i < 3; ++i) {
        learn->newMessageComing();
        wait(400);
    }
    wait(900);
    save(shot(window), out.filePath(QStringLiteral("classroom-banners.png")));

    const QString student =
        lesson.students && !lesson.students->isEmpty() ? lesson.students->first().sid.value_or(QString()) : QString();
    if (PVInteractiveController *board = learn->interactController()) {
        drawOnTheBoard(board, student);
        wait(400);
        save(shot(window), out.filePath(QStringLiteral("classroom-board.png")));
        board->colorImage()->click();
        wait(300);
        save(shot(window), out.filePath(QStringLiteral("classroom-palette.png")));
        board->colorImage()->click();
    }
    column->executeAnimateToUserId(column->VideoMap.contains(student) ? student : QStringLiteral("80231"));
    wait(650);
    save(shot(window), out.filePath(QStringLiteral("classroom-reward.png")));
    wait(2500);

    // The chat open: the connection notice, the student's line, a delivered text and a picture,
    // in a window as tall as the screen so that the list shows them all.
    const QRect normal = window->geometry();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        window->setGeometry(normal.x(), screen->availableGeometry().top() + 30, normal.width(),
                            screen->availableGeometry().height() - 40);
    column->openChat();
    column->chatPanel()->sendTextWithText(QStringLiteral("Hello Grace, shall we start with page one?"));
    QImage board(320, 240, QImage::Format_RGB32);
    {
        QPainter painter(&board);
        painter.fillRect(board.rect(), QColor(0xfdf6e3));
        painter.setPen(QPen(QColor(0x2f3244), 6));
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 40, QFont::Bold));
        painter.drawText(board.rect(), Qt::AlignCenter, QStringLiteral("ABC"));
    }
    column->chatPanel()->imageCropedWithImage(board);
    wait(2500);
    save(shot(window), out.filePath(QStringLiteral("classroom-chat-clickbar.png")));
    // A click on the click bar brings the input bar.
    column->chatPanel()->showInputView();
    wait(600);
    save(shot(window), out.filePath(QStringLiteral("classroom-chat.png")));
    // A double click on the picture row opens the picture in a viewer window of its own.
    {
        PVChatPanel *panel = column->chatPanel();
        const int row = panel->chatList()->count() - 1;
        panel->chatTable()->scrollRowToVisible(row);
        panel->chatTableViewDoubleClick(row);
        wait(800);
        save(shot(window), out.filePath(QStringLiteral("classroom-chat-picture.png")));
        if (LearnChatImageController *viewer = panel->pictureViewer())
            viewer->window()->close();
        wait(300);
    }
    column->openChat();
    window->setGeometry(normal);
    wait(600);

    // The engine carries no pictures between the members here: the student's tile gets a stand-in
    // picture as its render view, which is then enlarged.
    if (QWidget *tile = column->VideoMap.value(student)) {
        auto *video = new QLabel(tile);
        video->setObjectName(QStringLiteral("videoView"));
        QPixmap picture(730, 550);
        QLinearGradient sky(0, 0, 0, 550);
        sky.setColorAt(0, QColor(0x9fc9ef));
        sky.setColorAt(1, QColor(0xe9f1f8));
        QPainter painter(&picture);
        painter.fillRect(picture.rect(), sky);
        painter.setBrush(QColor(0xf2c9a0));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPoint(365, 250), 110, 130);
        painter.setBrush(QColor(0x39424e));
        painter.drawRoundedRect(QRect(215, 390, 300, 200), 90, 90);
        painter.setPen(Qt::white);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 18));
        painter.drawText(QRect(0, 40, 730, 40), Qt::AlignCenter, QStringLiteral("Grace Liu"));
        painter.end();
        video->setPixmap(picture);
        video->setScaledContents(true);
        if (auto *videoTile = qobject_cast<LearnVideoView *>(tile)) {
            videoTile->addVideoViewWithView(video);
            videoTile->setVideoHidden(false);
        }
        wait(800);
        save(shot(window), out.filePath(QStringLiteral("classroom-video.png")));
        column->videoZoomIn(tile);
        wait(800);
        if (LearnDragWindow *zoomWindow = learn->zoomer()->videoZoomingWindow()) {
            QCursor::setPos(zoomWindow->geometry().center());
            wait(300);
            save(shot(zoomWindow), out.filePath(QStringLiteral("classroom-zoomed.png")));
            save(zoomWindow->grab(), out.filePath(QStringLiteral("classroom-zoomed-window.png")));
        }
    }
    learn->remoteVideoZoomout();
    wait(300);

    // A courseware video: downloaded from the sample service, played in its own window.
    if (PVInteractiveController *board = learn->interactController()) {
        board->video()->click();
        wait(500);
        LearnShipinView *videos = board->panels()->shipinView();
        const QList<LearnVideoUnitView *> rows = videos ? videos->videoUnits() : QList<LearnVideoUnitView *>();
        std::fprintf(stderr, "courseware videos: %d\n", int(rows.size()));
        if (!rows.isEmpty()) {
            LearnVideoUnitView *row = rows.first();
            if (row->state() == 0)
                row->downloadButton()->click();
            for (int i = 0; i < 100 && row->state() == 0; ++i)
                wait(200);
            std::fprintf(stderr, "courseware video state: %d\n", row->state());
            row->playButton()->click();
            wait(3500);
            std::fprintf(stderr, "courseware video window: %d\n", row->videoWindow() != nullptr);
            if (QWidget *player = row->videoWindow()) {
                save(shot(player), out.filePath(QStringLiteral("classroom-courseware-video.png")));
                player->close();
            }
            wait(500);
        }
        board->video()->click();
        wait(300);
    }

    // The account signed in elsewhere (as the signalling layer reports it).
    column->onKickout();
    wait(600);
    save(shot(window), out.filePath(QStringLiteral("classroom-kickout.png")));
    window->close();
    wait(500);
    return 0;
}
