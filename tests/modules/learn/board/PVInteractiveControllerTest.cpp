// The teaching board: the resize rule, paging from the tool bar and the keys, drawing permission,
// and, end to end on a real broker with the simulated student, pages, strokes and erasures both ways.

#include "modules/learn/board/PVInteractiveController.h"
#include "general/http/Domain.h"
#include "general/utils/Preferences.h"
#include "general/views/LearnButton.h"
#include "models/LessonPdf.h"
#include "modules/learn/board/BoardFixture.h"
#include "modules/learn/board/BoardTestSupport.h"
#include "modules/learn/board/LearnBoardText.h"
#include "modules/learn/board/LearnPDFToolBar.h"
#include "modules/learn/board/LearnPDFView.h"
#include "modules/learn/board/LearnPageBoards.h"
#include "modules/learn/board/LearnPaintView.h"
#include "modules/learn/board/LearnScrollView.h"
#include "modules/learn/board/LearnTextinputView.h"
#include "modules/learn/board/PVPDFController.h"
#include "modules/learn/im/LearnIMEncoding.h"
#include "modules/learn/im/LearnIMTestSupport.h"
#include "modules/learn/im/LearnIMWireStroke.h"
#include "modules/learn/util/LearnVideoUtil.h"
#include "support/MosquittoBroker.h"
#include "support/SimulatedStudent.h"
#include "support/TestSupport.h"

#include <SampleService.h>

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using boardtest::drag;
using boardtest::drain;

TEST(PVInteractiveControllerTest, ResizeRule)
{
    struct Case
    {
        const char *name;
        QSizeF frame, previous, current;
        std::optional<double> factor;
    };
    const QList<Case> cases = {
        {"grows, page fills neither axis", {500, 300}, {1000, 600}, {1100, 630}, 1.1},
        {"grows in width while the page fills the height", {500, 590}, {1000, 600}, {1100, 600}, std::nullopt},
        {"narrows; page fills the height only", {500, 600}, {1000, 600}, {800, 600}, std::nullopt},
        {"narrows; page fills both", {900, 600}, {1000, 600}, {800, 600}, 0.8},
        {"narrows; page fills neither", {300, 300}, {1000, 600}, {800, 600}, 0.8},
        {"shrinks both ways", {300, 300}, {1000, 600}, {800, 540}, 0.8},
        {"same size", {300, 300}, {1000, 600}, {1000, 600}, std::nullopt},
        {"never shown", {300, 300}, {0, 0}, {1000, 600}, std::nullopt},
        {"shrunk to nothing", {300, 300}, {1000, 600}, {0, 0}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto scale = LearnPageBoards::resizedScale(2.0, c.frame, c.previous, c.current);
        ASSERT_EQ(scale.has_value(), c.factor.has_value());
        if (scale) {
            EXPECT_NEAR(*scale, 2.0 * *c.factor, 1e-9);
        }
    }
}

using boardtest::BoardTest;

TEST_F(BoardTest, PagesFromTheToolBarAndTheKeys)
{
    EXPECT_EQ(label(), QStringLiteral("1/5"));
    EXPECT_TRUE(shown(0));
    board->goPrevious();
    EXPECT_EQ(label(), QStringLiteral("1/5"));
    EXPECT_TRUE(shown(0)) << "hidden and shown again";
    board->goNext();
    EXPECT_EQ(label(), QStringLiteral("2/5"));
    EXPECT_FALSE(shown(0));
    EXPECT_TRUE(shown(1));

    window.activateWindow();
    QApplication::setActiveWindow(&window);
    testsupport::waitUntil([&] { return window.isActiveWindow(); }, 2000);
    ASSERT_TRUE(board->monitor());
    QTest::keyClick(&window, Qt::Key_Right);
    EXPECT_EQ(label(), QStringLiteral("3/5"));
    QTest::keyClick(&window, Qt::Key_Up);
    EXPECT_EQ(label(), QStringLiteral("2/5"));
    // A focused field keeps its keys.
    auto *field = new QLineEdit(&window);
    field->show();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Right);
    EXPECT_EQ(label(), QStringLiteral("2/5"));
    // The chat input's focus takes the monitor away and gives it back.
    board->textFieldOnFocus();
    EXPECT_FALSE(board->monitor());
    board->textFieldLoseFocus();
    EXPECT_TRUE(board->monitor());
    // A page change from the class follows without sending.
    controller->onChangePageMessage(QStringLiteral("10001"), 5);
    EXPECT_EQ(label(), QStringLiteral("5/5"));
    EXPECT_TRUE(shown(4));
}

// Each time the board comes on screen the courseware is back at its top left; hiding keeps the
// place, and a board over a controller without a document scrolls nothing.
TEST_F(BoardTest, EachShowingScrollsTheCoursewareBackToItsTop)
{
    LearnPDFView *pdf = controller->pdfView();
    QScrollBar *across = pdf->scrollView()->horizontalScrollBar();
    QScrollBar *down = pdf->scrollView()->verticalScrollBar();
    board->zoomIn();
    board->zoomIn();
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        pdf->scrollDocumentTo(QPointF(120, 300));
        ASSERT_GT(across->value(), 0);
        ASSERT_GT(down->value(), 0);
        board->hide();
        EXPECT_GT(down->value(), 0);
        board->show();
        EXPECT_EQ(across->value(), 0);
        EXPECT_EQ(down->value(), 0);
    }

    PVPDFController empty(*layer.session, std::nullopt, &window);
    PVInteractiveController bare(*layer.session, &window);
    bare.pdfController = &empty;
    bare.resize(640, 480);
    bare.show();
    EXPECT_EQ(bare.previousSize(), QSizeF(640, 480)) << "the other steps of a showing still run";
}

// What the board sends when members come: the shown page to a joiner alone, the share notice to a
// joiner while a share runs, and page 1 to the channel on a member list only while page 1 shows.
TEST_F(BoardTest, PresenceSendsThePageAndTheShareToWhoNeedsThem)
{
    // Each send as "to:type:page or status", the channel as "*".
    auto sends = [&] {
        QStringList out;
        for (const QString &call : layer.kit.takeCalls()) {
            const bool peer = call.startsWith(QStringLiteral("messageInstantSend("));
            if (!peer && !call.startsWith(QStringLiteral("messageChannelSend(")))
                continue;
            const qsizetype open = call.indexOf('(') + 1;
            const QString to = peer ? call.mid(open, call.indexOf(',') - open) : QStringLiteral("*");
            const qsizetype json = call.indexOf('{');
            const QJsonObject envelope =
                QJsonDocument::fromJson(call.mid(json, call.lastIndexOf('}') - json + 1).toUtf8()).object();
            QJsonValue data = envelope.value(QStringLiteral("data"));
            if (data.isString())
                data = QJsonDocument::fromJson(data.toString().toUtf8()).object();
            const QJsonObject d = data.toObject();
            const QJsonValue what = d.contains(QStringLiteral("toPage")) ? d.value(QStringLiteral("toPage"))
                                                                         : d.value(QStringLiteral("status"));
            out.append(QStringLiteral("%1:%2:%3")
                           .arg(to)
                           .arg(envelope.value(QStringLiteral("type")).toInteger())
                           .arg(what.toVariant().toString()));
        }
        return out;
    };
    layer.kit.takeCalls();
    struct Step
    {
        const char *name;
        std::function<void()> act;
        QStringList expected;
    };
    const QList<Step> steps = {
        {"a member list on page 1: page 1 to the channel", [&] { board->onUserListWithUids({"20001"}); }, {"*:301:1"}},
        {"a joiner on page 1: page 1 to them alone", [&] { board->onUserJoinedWithUserId("20002"); }, {"20002:301:1"}},
        {"on page 3 a member list sends nothing",
         [&] {
             board->goNext();
             board->goNext();
             layer.kit.takeCalls();
             board->onUserListWithUids({"20001", "20002"});
         },
         {}},
        {"a joiner on page 3: page 3 to them alone", [&] { board->onUserJoinedWithUserId("20003"); }, {"20003:301:3"}},
        {"while a share runs the joiner also hears of it",
         [&] {
             layer.user.setTeacherVideoOpened(true);
             layer.user.setShareWindowId(7);
             board->onUserJoinedWithUserId("20004");
         },
         {"20004:301:3", "20004:401:1"}},
        {"a share set up but not running tells nothing",
         [&] {
             layer.user.setTeacherVideoOpened(false);
             board->onUserJoinedWithUserId("20005");
         },
         {"20005:301:3"}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(sends(), step.expected);
    }
}

TEST_F(BoardTest, PenAndDrawingPermission)
{
    board->pen()->click();
    EXPECT_TRUE(board->penSelect());
    LearnPaintView *page = board->pages()->paintViews.value(0);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->allowDrawing);
    board->onDisableWhiteboard();
    EXPECT_FALSE(board->penSelect());
    EXPECT_FALSE(page->allowDrawing);
    board->pen()->click();
    EXPECT_FALSE(board->penSelect()) << "disabled";
    board->onenableWhiteboard();
    board->onenableWhiteboard();
    board->pen()->click();
    EXPECT_TRUE(board->penSelect());

    // With the text tool on, withdrawing the permission leaves it on and locks both buttons.
    board->textInputTool()->click();
    ASSERT_TRUE(board->textinputSelect());
    board->onDisableWhiteboard();
    EXPECT_TRUE(board->textinputSelect());
    EXPECT_TRUE(board->textInputTool()->disableAction());
    EXPECT_TRUE(board->pen()->disableAction());
    board->textInputTool()->click();
    EXPECT_TRUE(board->textinputSelect()) << "ignored until drawing is allowed again";
    board->onenableWhiteboard();
    EXPECT_FALSE(board->textInputTool()->disableAction());
    EXPECT_TRUE(board->textinputSelect()) << "it stayed on throughout";
    EXPECT_FALSE(board->penSelect()) << "the permission turns no tool on";
    // The courseware playback notices change nothing.
    board->onAudioPlayWithAid(QStringLiteral("a1"));
    board->onVideoPlayWithVid(QStringLiteral("v1"));
    EXPECT_FALSE(board->penSelect());
}

// The shown page's drawing layer goes wherever the courseware goes without it: after the teacher
// scrolled through the layer at zoom and the board was hidden and shown again, both are at the
// top, a stroke drawn there reaches the class at the page point under the pointer, and a stroke
// drawn before still lies over its page point.
TEST_F(BoardTest, TheShownLayerFollowsTheCoursewareBackToItsTop)
{
    LearnPDFView *pdf = controller->pdfView();
    LearnScrollView *scroll = penAtTwoZoomSteps();
    LearnPaintView *page = board->pages()->paintViews.value(0);
    ASSERT_TRUE(scroll && page);
    auto near = [](const QPointF &a, const QPointF &b, double within) {
        return std::abs(a.x() - b.x()) <= within && std::abs(a.y() - b.y()) <= within;
    };
    // Where the first point of the layer's first item lies on the page.
    auto firstItemPagePoint = [&] {
        return pagePointAt(page->mapTo(&window, page->draws().first()->path().elementAt(0)));
    };

    const QPointF pointer(300, 260);
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        // The teacher scrolls through the layer, which takes the courseware along.
        wheelAt(pointer, {1, 10});
        drain();
        ASSERT_EQ(scroll->documentVisibleOrigin(), QPointF(60, 600));
        ASSERT_TRUE(near(coursewarePlace(), QPointF(60, 600), 1))
            << coursewarePlace().x() << "," << coursewarePlace().y();

        const std::optional<QPointF> before = drawAt(page, pointer);
        ASSERT_TRUE(before);
        EXPECT_TRUE(near(*before, pagePointAt(pointer), 0.002));
        const QPointF firstItem = firstItemPagePoint();

        board->hide();
        board->show();
        drain();
        EXPECT_TRUE(near(coursewarePlace(), QPointF(0, 0), 0.5));
        EXPECT_TRUE(near(scroll->documentVisibleOrigin(), QPointF(0, 0), 1))
            << scroll->documentVisibleOrigin().x() << "," << scroll->documentVisibleOrigin().y();
        EXPECT_TRUE(near(firstItemPagePoint(), firstItem, 0.002)) << "a stroke drawn before stays on its spot";
        const std::optional<QPointF> after = drawAt(page, pointer);
        ASSERT_TRUE(after);
        EXPECT_TRUE(near(*after, pagePointAt(pointer), 0.002));
    }

    // A later scroll of the courseware that the layer did not make moves the layer too, and the
    // layer following it does not move it in turn: a zoom step keeps the courseware's place.
    pdf->scrollDocumentTo(QPointF(40, 200));
    EXPECT_TRUE(inStep(scroll));
    const QPointF place = pdf->visibleDocumentOrigin();
    board->zoomIn();
    drain();
    EXPECT_TRUE(near(pdf->visibleDocumentOrigin(), place, 1))
        << pdf->visibleDocumentOrigin().x() << "," << pdf->visibleDocumentOrigin().y();
    EXPECT_TRUE(inStep(scroll));
    // A scroll of the courseware while another page is on show leaves this page's layer alone.
    board->goNext();
    drain();
    LearnScrollView *second = board->pages()->paintScollViews.value(1);
    ASSERT_TRUE(second);
    const QPointF left = scroll->documentVisibleOrigin();
    pdf->scrollDocumentTo(QPointF(10, 100));
    EXPECT_EQ(scroll->documentVisibleOrigin(), left);
    EXPECT_TRUE(inStep(second));
}

// The place on the courseware is the courseware's own: the scrolls the board makes on the shown
// layer (on a resize, its clamp, the rescale after it) only bring the layer along. Resized in the
// classroom's order, the courseware first and then the board, the courseware keeps the page point
// at its top-left that its own resize left, give or take the clamp of the new scale's range.
TEST_F(BoardTest, AResizedWindowKeepsThePlaceTheTeacherScrolledTo)
{
    LearnPDFView *pdf = controller->pdfView();
    LearnScrollView *scroll = penAtTwoZoomSteps();
    ASSERT_TRUE(scroll);

    struct Case
    {
        const char *name;
        QPoint notches;
        QSize size;
    };
    const QList<Case> cases = {
        {"enlarged", {1, 5}, {1400, 900}},
        {"shrunk back", {0, 1}, {900, 650}},
        {"enlarged again, scrolled up", {0, -2}, {1400, 900}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        wheelAt(QPointF(300, 260), c.notches);
        drain();
        ASSERT_TRUE(inStep(scroll));
        ASSERT_GT(pdf->visibleDocumentOrigin().y(), 0) << "scrolled";

        window.resize(c.size);
        controller->setGeometry(window.rect());
        const QPointF left = pdf->visibleDocumentOrigin();
        board->setGeometry(window.rect());
        drain();

        const double s = pdf->scaleFactor();
        const QScrollBar *across = pdf->scrollView()->horizontalScrollBar();
        const QScrollBar *down = pdf->scrollView()->verticalScrollBar();
        if (across->maximum() > 0) {
            EXPECT_NEAR(pdf->visibleDocumentOrigin().x() * s, std::clamp(left.x() * s, 0.0, double(across->maximum())),
                        1);
        }
        EXPECT_NEAR(pdf->visibleDocumentOrigin().y() * s, std::clamp(left.y() * s, 0.0, double(down->maximum())), 1);
        EXPECT_TRUE(inStep(scroll));
    }
}

// The same on a page left and come back to after a zoom on the other page: the courseware is where
// each page turn put it, and the shown layer with it.
TEST_F(BoardTest, APageComeBackToAfterAZoomKeepsThePlaceTheTeacherScrolledTo)
{
    LearnPDFView *pdf = controller->pdfView();
    std::optional<QPointF> turnedTo;
    QObject::connect(pdf, &LearnPDFView::currentPageChanged, pdf, [&] { turnedTo = pdf->visibleDocumentOrigin(); });
    auto near = [](const QPointF &a, const QPointF &b, double within) {
        return std::abs(a.x() - b.x()) <= within && std::abs(a.y() - b.y()) <= within;
    };
    board->pen()->click();

    struct Case
    {
        const char *name;
        QPoint notches;
        int zoomInsOnTheOtherPage;
    };
    const QList<Case> cases = {
        {"zoomed out there", {2, 5}, -1},
        {"zoomed in there", {2, 5}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        board->reset();
        board->zoomIn();
        board->zoomIn();
        drain();
        LearnScrollView *first = board->pages()->paintScollViews.value(0);
        ASSERT_TRUE(first);
        wheelAt(QPointF(300, 260), c.notches);
        drain();
        ASSERT_TRUE(inStep(first));
        ASSERT_GT(pdf->visibleDocumentOrigin().x(), 0) << "scrolled";
        ASSERT_GT(pdf->visibleDocumentOrigin().y(), 0) << "scrolled";

        turnedTo.reset();
        board->goNext();
        drain();
        ASSERT_TRUE(turnedTo);
        EXPECT_TRUE(near(coursewarePlace(), *turnedTo * pdf->scaleFactor(), 1));
        LearnScrollView *second = board->pages()->paintScollViews.value(1);
        ASSERT_TRUE(second);
        EXPECT_TRUE(inStep(second));
        for (int i = 0; i < std::abs(c.zoomInsOnTheOtherPage); ++i)
            c.zoomInsOnTheOtherPage > 0 ? board->zoomIn() : board->zoomOut();
        drain();
        EXPECT_TRUE(inStep(second));

        turnedTo.reset();
        board->goPrevious();
        drain();
        ASSERT_TRUE(turnedTo);
        EXPECT_TRUE(near(coursewarePlace(), *turnedTo * pdf->scaleFactor(), 1))
            << "the courseware at " << pdf->visibleDocumentOrigin().x() << "," << pdf->visibleDocumentOrigin().y()
            << ", the page turn put it at " << turnedTo->x() << "," << turnedTo->y();
        EXPECT_TRUE(inStep(first));
    }
}

// On a page narrower than the board but taller, the layer has no scroll range the courseware has
// not: scrolled to the far corner with the layer's scroll bars, the layer is in step with the
// courseware and a stroke drawn at the page's last corner goes out at the page point under the
// pointer.
TEST_F(BoardTest, AtTheFarCornerAStrokeLandsUnderThePointer)
{
    LearnPDFView *pdf = controller->pdfView();
    board->pen()->click();
    LearnScrollView *scroll = board->pages()->paintScollViews.value(0);
    LearnPaintView *page = board->pages()->paintViews.value(0);
    ASSERT_TRUE(scroll && page);
    auto near = [](const QPointF &a, const QPointF &b, double within) {
        return std::abs(a.x() - b.x()) <= within && std::abs(a.y() - b.y()) <= within;
    };

    struct Case
    {
        const char *name;
        int moreZoomIns;
        bool widerThanTheBoard;
    };
    const QList<Case> cases = {
        {"one step past the fit", 1, false},
        {"two steps past the fit", 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < c.moreZoomIns; ++i)
            board->zoomIn();
        drain();
        const QRectF frame = *controller->pageFrame();
        ASSERT_EQ(frame.width() > window.width(), c.widerThanTheBoard);
        ASSERT_GT(frame.height(), window.height());

        for (QScrollBar *bar : {scroll->horizontalScrollBar(), scroll->verticalScrollBar()})
            if (bar->isVisible())
                dragToTheEnd(bar);
        drain();
        for (const QScrollBar *bar : {pdf->scrollView()->horizontalScrollBar(), pdf->scrollView()->verticalScrollBar()})
            EXPECT_NEAR(bar->value(), bar->maximum(), 1) << "the courseware at its far corner";
        EXPECT_TRUE(inStep(scroll));

        const QRectF now = *controller->pageFrame();
        const QPointF corner = pdf->mapTo(&window, QPointF(now.right(), pdf->height() - now.y())) - QPointF(3, 3);
        const std::optional<QPointF> sentAt = drawAt(page, corner);
        ASSERT_TRUE(sentAt);
        EXPECT_TRUE(near(*sentAt, pagePointAt(corner), 0.002))
            << sentAt->x() << "," << sentAt->y() << " sent, under the pointer " << pagePointAt(corner).x() << ","
            << pagePointAt(corner).y();
        EXPECT_TRUE(near(*sentAt, QPointF(1, 1), 0.01));
    }
}

TEST(BoardBrokerEndToEnd, TeacherAndSimulatedStudentShareTheBoard)
{
    testsupport::MosquittoBroker broker;
    PEMVO_START_BROKER(broker);
    SampleService service;
    ASSERT_TRUE(service.listen());
    qputenv("PEMVO_API_URL", service.baseUrl().toString().toUtf8());
    DomainSettings::reload();
    QTemporaryDir root;
    Preferences::setResourcePath(root.path());
    QDir(root.path()).mkpath(QStringLiteral("m1"));
    ASSERT_TRUE(boardtest::writeSamplePdf(root.filePath(QStringLiteral("m1/lesson.pdf")), 4, QSizeF(600, 800)));

    imtest::BrokerParticipant teacher(broker.url(), "c1", "10001");
    teacher.user().teacherId = QStringLiteral("10001");
    LearnIMUtil::setClassroomLayerForTesting(teacher.im.get());
    LessonPdf pdf;
    pdf.setMid(QStringLiteral("m1"));
    pdf.setPath(QStringLiteral("http://127.0.0.1:9/lesson.pdf"));
    QWidget window;
    window.resize(900, 650);
    auto *controller = new PVPDFController(*teacher.session, pdf, &window);
    controller->setGeometry(window.rect());
    auto *board = new PVInteractiveController(*teacher.session, &window);
    ScheduleLesson lesson;
    lesson.id = QStringLiteral("50004");
    board->lesson = lesson;
    board->pdfController = controller;
    controller->pageChangeDelegate = board;
    board->setGeometry(window.rect());
    board->loadViewIfNeeded();
    window.show();
    teacher.im->login(&teacher.receivers, &teacher.receivers, controller, board);
    ASSERT_TRUE(testsupport::waitUntil([&] { return teacher.has("channelJoined") && controller->document(); }, 20000));

    testsupport::SimulatedStudent::Identity identity;
    identity.sid = QStringLiteral("20001");
    identity.nickname = QStringLiteral("Lily");
    identity.sigKey = QStringLiteral("sig-20001-sample");
    identity.classId = QStringLiteral("c1");
    identity.mediaKey = QStringLiteral("media");
    testsupport::SimulatedStudent student(identity, broker.url());
    student.joinSignalling();
    // The joining student is sent the page on show.
    ASSERT_TRUE(student.waitFor(QStringLiteral("page:10001:1"))) << student.events().join('\n').toStdString();

    // The teacher's next page, from the tool bar and from the arrow keys, reaches the student.
    board->goNext();
    ASSERT_TRUE(student.waitFor(QStringLiteral("page:10001:2"))) << student.events().join('\n').toStdString();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    testsupport::waitUntil([&] { return window.isActiveWindow(); }, 2000);
    student.clearEvents();
    QTest::keyClick(&window, Qt::Key_Right);
    ASSERT_TRUE(student.waitFor(QStringLiteral("page:10001:3"))) << student.events().join('\n').toStdString();
    QTest::keyClick(&window, Qt::Key_Left);
    ASSERT_TRUE(student.waitFor(QStringLiteral("page:10001:2"))) << student.events().join('\n').toStdString();
    ASSERT_EQ(controller->currentPageIndex(), 1);
    LearnPaintView *page = board->pages()->paintViews.value(1);
    ASSERT_TRUE(page);

    // A stroke drawn with the mouse arrives with its page, the pen colour and its points.
    board->pen()->click();
    const QSizeF size = page->pdfRect.size();
    QList<QPointF> points;
    for (int i = 0; i <= 10; ++i)
        points.append(QPointF(size.width() * (0.2 + 0.03 * i), size.height() * (0.3 + 0.01 * i)));
    drag(page, points);
    ASSERT_TRUE(student.waitFor(QStringLiteral("stroke:10001:2"))) << student.events().join('\n').toStdString();
    const auto mine = student.strokes().last();
    EXPECT_EQ(mine.color, int64_t(LearnIMEncoding::packColor(teacher.info.color)));
    EXPECT_EQ(teacher.info.color, QColor::fromRgb(0xF54330));
    ASSERT_EQ(mine.points.size(), points.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPointF fraction = LearnIMEncoding::unpackPoint(mine.points[i]);
        EXPECT_NEAR(fraction.x(), points[i].x() / size.width(), 1.0 / 10000);
        EXPECT_NEAR(fraction.y(), points[i].y() / size.height(), 1.0 / 10000);
    }
    board->pen()->click();

    // The student's stroke shows on the teacher's page 2 at its fractions.
    student.im()->sendHighlighterMessage(
        2, LearnIMEncoding::packColor(Qt::blue),
        {LearnIMEncoding::packPoint(0.25, 0.5), LearnIMEncoding::packPoint(0.75, 0.5)});
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->draws().size() == 2; }, 20000));
    EXPECT_EQ(page->draws()[1]->uid, QStringLiteral("20001"));
    EXPECT_EQ(page->draws()[1]->path().elementAt(0), page->convertPercentage({0.25, 0.5}));
    const QImage grab = page->grab().toImage();
    EXPECT_EQ(grab.pixelColor(page->convertPercentage({0.5, 0.5}).toPoint()), QColor(Qt::blue));

    // Texts both ways: the teacher's typed text reaches the student, the student's shows here.
    board->textInputTool()->click();
    auto press = [page](const QPointF &at) {
        QMouseEvent down(QEvent::MouseButtonPress, at, page->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(page, &down);
    };
    press(QPointF(size.width() * 0.1, size.height() * 0.6));
    ASSERT_TRUE(board->text()->entry());
    board->text()->entry()->insertPlainText(QStringLiteral("Well done"));
    press(QPointF(size.width() * 0.8, size.height() * 0.9));
    board->textInputTool()->click();
    ASSERT_TRUE(student.waitFor(QStringLiteral("text:10001:2:Well done"))) << student.events().join('\n').toStdString();
    student.im()->sendDrawTextMessage(2, {LearnIMEncoding::packPoint(0.1, 0.8), LearnIMEncoding::packPoint(0.5, 0.85)},
                                      175, QStringLiteral("Thank you"), LearnIMEncoding::packColor(Qt::blue));
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->draws().size() == 4; }, 20000));
    EXPECT_EQ(page->draws()[2]->text, QStringLiteral("Well done"));
    EXPECT_EQ(page->draws()[3]->type, DrawType::TEXT);
    EXPECT_EQ(page->draws()[3]->text, QStringLiteral("Thank you"));
    EXPECT_EQ(page->draws()[3]->uid, QStringLiteral("20001"));

    // The student's own page turn moves nothing here: the erase sent after it arrives after it.
    student.im()->sendChangePageMessage(4);

    // The student's erase hides only theirs; the teacher's eraser clears both sides.
    student.im()->sendEraseMessage(2);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !page->draws()[1]->enableDraw; }, 20000));
    EXPECT_EQ(controller->currentPageIndex(), 1);
    EXPECT_FALSE(page->draws()[3]->enableDraw);
    EXPECT_TRUE(page->draws()[0]->enableDraw);
    EXPECT_TRUE(page->draws()[2]->enableDraw);
    student.clearEvents();
    board->eraser()->click();
    for (const auto &item : page->draws())
        EXPECT_FALSE(item->enableDraw);
    ASSERT_TRUE(student.waitFor(QStringLiteral("erase:10001:2"))) << student.events().join('\n').toStdString();

    // A stroke for a page not yet opened waits, and shows once the teacher turns there.
    student.im()->sendHighlighterMessage(4, LearnIMEncoding::packColor(Qt::darkGreen),
                                         {LearnIMEncoding::packPoint(0.2, 0.4), LearnIMEncoding::packPoint(0.8, 0.4)});
    ASSERT_TRUE(testsupport::waitUntil([&] { return teacher.session->board().count() == 1; }, 20000));
    board->goNext();
    board->goNext();
    LearnPaintView *fourth = board->pages()->paintViews.value(3);
    ASSERT_TRUE(fourth);
    ASSERT_EQ(fourth->draws().size(), 1);
    drain();
    const QImage fourthGrab = fourth->grab().toImage();
    EXPECT_EQ(fourthGrab.pixelColor(fourth->convertPercentage({0.5, 0.4}).toPoint()), QColor(Qt::darkGreen));

    // Closing the window ends the class for the student and reports the exit.
    student.clearEvents();
    window.close();
    EXPECT_TRUE(board->classClosed());
    ASSERT_TRUE(student.waitFor(QStringLiteral("userLeaved:10001"))) << student.events().join('\n').toStdString();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            for (const RecordedRequest &r : service.requests())
                if (r.path.endsWith("/Public/kv") && r.formValue("json_str").contains("class/exit"))
                    return true;
            return false;
        },
        20000));

    LearnIMUtil::setClassroomLayerForTesting(nullptr);
    qunsetenv("PEMVO_API_URL");
    DomainSettings::reload();
    Preferences::setResourcePath(std::nullopt);
}

TEST_F(BoardTest, LooksLikeABoardWithStrokesOfBothSides)
{
    board->pen()->click();
    LearnPaintView *page = board->pages()->paintViews.value(0);
    ASSERT_TRUE(page);
    page->setStrokeSender([](const LearnIMWire::Stroke &) {});
    const QSizeF size = page->pdfRect.size();
    auto mouse = [page](QEvent::Type type, QPointF at) {
        QMouseEvent event(type, at, page->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &event);
    };
    mouse(QEvent::MouseButtonPress, QPointF(size.width() * 0.2, size.height() * 0.45));
    for (int i = 1; i <= 30; ++i)
        mouse(QEvent::MouseMove,
              QPointF(size.width() * (0.2 + i * 0.015), size.height() * (0.45 + 0.04 * std::sin(i / 3.0))));
    mouse(QEvent::MouseButtonRelease, QPointF(size.width() * 0.65, size.height() * 0.45));
    QList<uint64_t> theirs;
    for (int i = 0; i <= 30; ++i)
        theirs.append(LearnIMEncoding::packPoint(0.25 + i * 0.015, 0.6 + 0.03 * std::cos(i / 2.0)));
    board->onHighlighterMessageWithUserId(QStringLiteral("20001"), 1,
                                          LearnIMEncoding::packColor(QColor(0x20, 0x60, 0xd0)), theirs);
    board->onDrawTextMessageWithUserId(QStringLiteral("20001"), 1, LearnIMEncoding::packColor(QColor(0x20, 0x60, 0xd0)),
                                       {LearnIMEncoding::packPoint(0.2, 0.7), LearnIMEncoding::packPoint(0.7, 0.75)},
                                       18, QStringLiteral("I would like the soup, please."));
    drain();
    const QImage shot = window.grab().toImage();
    const QString dir = qEnvironmentVariable("PEMVO_SHOT_DIR");
    if (!dir.isEmpty())
        shot.save(QDir(dir).filePath(QStringLiteral("board.png")));
    EXPECT_EQ(page->draws().size(), 3);
}
