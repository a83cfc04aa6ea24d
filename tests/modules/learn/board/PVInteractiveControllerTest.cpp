// The teaching board: the resize rule, paging from the tool bar and the keys, drawing permission,
// and, end to end on a real broker with the simulated student, pages, strokes and erasures both ways.

#include "modules/learn/board/PVInteractiveController.h"
#include "general/utils/Preferences.h"
#include "general/views/LearnButton.h"
#include "models/LessonPdf.h"
#include "modules/learn/board/BoardTestSupport.h"
#include "modules/learn/board/LearnPDFToolBar.h"
#include "modules/learn/board/LearnPDFView.h"
#include "modules/learn/board/LearnPageBoards.h"
#include "modules/learn/board/LearnPaintView.h"
#include "modules/learn/board/LearnScrollView.h"
#include "modules/learn/board/PVPDFController.h"
#include "modules/learn/im/LearnIMEncoding.h"
#include "modules/learn/im/LearnIMTestSupport.h"
#include "support/MosquittoBroker.h"
#include "support/SimulatedStudent.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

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
        const auto scale = PVInteractiveController::resizedScale(2.0, c.frame, c.previous, c.current);
        ASSERT_EQ(scale.has_value(), c.factor.has_value());
        if (scale) {
            EXPECT_NEAR(*scale, 2.0 * *c.factor, 1e-9);
        }
    }
}

namespace {

class BoardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        Preferences::setResourcePath(root.path());
        QDir(root.path()).mkpath(QStringLiteral("m1"));
        ASSERT_TRUE(boardtest::writeSamplePdf(root.filePath(QStringLiteral("m1/lesson.pdf")), 5, QSizeF(600, 800)));
        layer.user.teacherId = QStringLiteral("10001");
        LessonPdf pdf;
        pdf.setMid(QStringLiteral("m1"));
        pdf.setPath(QStringLiteral("http://127.0.0.1:9/lesson.pdf"));
        window.resize(900, 650);
        controller = new PVPDFController(pdf, &window);
        controller->setClassroom(&layer.info, &layer.user, layer.im.get());
        controller->setGeometry(window.rect());
        board = new PVInteractiveController(&window);
        board->pdfController = controller;
        board->im = layer.im.get();
        board->user = &layer.user;
        controller->pageChangeDelegate = board;
        board->setGeometry(window.rect());
        board->loadViewIfNeeded();
        window.show();
        drain();
        ASSERT_TRUE(controller->document());
    }
    void TearDown() override { Preferences::setResourcePath(std::nullopt); }

    QString label() const { return board->toolbar()->pageLabel()->text(); }
    bool shown(int page) const
    {
        LearnScrollView *scroll = board->pages()->paintScollViews.value(page);
        return scroll && scroll->isVisible();
    }

    QTemporaryDir root;
    imtest::Layer layer;
    QWidget window;
    PVPDFController *controller = nullptr;
    PVInteractiveController *board = nullptr;
};

} // namespace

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
}

TEST(BoardBrokerEndToEnd, TeacherAndSimulatedStudentShareTheBoard)
{
    testsupport::MosquittoBroker broker;
    PEMVO_START_BROKER(broker);
    QTemporaryDir root;
    Preferences::setResourcePath(root.path());
    QDir(root.path()).mkpath(QStringLiteral("m1"));
    ASSERT_TRUE(boardtest::writeSamplePdf(root.filePath(QStringLiteral("m1/lesson.pdf")), 4, QSizeF(600, 800)));

    imtest::BrokerParticipant teacher(broker.url(), "c1", "10001");
    teacher.user.teacherId = QStringLiteral("10001");
    LessonPdf pdf;
    pdf.setMid(QStringLiteral("m1"));
    pdf.setPath(QStringLiteral("http://127.0.0.1:9/lesson.pdf"));
    QWidget window;
    window.resize(900, 650);
    auto *controller = new PVPDFController(pdf, &window);
    controller->setClassroom(&teacher.info, &teacher.user, teacher.im.get());
    controller->setGeometry(window.rect());
    auto *board = new PVInteractiveController(&window);
    board->pdfController = controller;
    board->im = teacher.im.get();
    board->user = &teacher.user;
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

    board->goNext();
    ASSERT_TRUE(student.waitFor(QStringLiteral("page:10001:2"))) << student.events().join('\n').toStdString();

    // The student's stroke shows on the teacher's page 2 at its fractions.
    student.im()->sendHighlighterMessage(
        2, LearnIMEncoding::packColor(Qt::blue),
        {LearnIMEncoding::packPoint(0.25, 0.5), LearnIMEncoding::packPoint(0.75, 0.5)});
    LearnPaintView *page = board->pages()->paintViews.value(1);
    ASSERT_TRUE(page);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !page->draws.isEmpty(); }, 20000));
    EXPECT_EQ(page->draws[0]->uid, QStringLiteral("20001"));
    EXPECT_EQ(page->draws[0]->path.elementAt(0), page->convertPercentage({0.25, 0.5}));
    const QImage grab = page->grab().toImage();
    EXPECT_EQ(grab.pixelColor(page->convertPercentage({0.5, 0.5}).toPoint()), QColor(Qt::blue));

    // The student's own page turn moves nothing here.
    student.im()->sendChangePageMessage(4);
    QTest::qWait(500);
    EXPECT_EQ(controller->currentPageIndex(), 1);

    // The student's erase hides only theirs; the teacher's eraser clears both sides.
    page->draws.append(std::make_shared<LearnSingleDraw>());
    page->draws.last()->uid = QStringLiteral("10001");
    student.im()->sendEraseMessage(2);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !page->draws[0]->enableDraw; }, 20000));
    EXPECT_TRUE(page->draws[1]->enableDraw);
    student.clearEvents();
    board->eraser()->click();
    EXPECT_FALSE(page->draws[1]->enableDraw);
    ASSERT_TRUE(student.waitFor(QStringLiteral("erase:10001:2"))) << student.events().join('\n').toStdString();
    Preferences::setResourcePath(std::nullopt);
}

TEST_F(BoardTest, LooksLikeABoardWithStrokesOfBothSides)
{
    board->pen()->click();
    LearnPaintView *page = board->pages()->paintViews.value(0);
    ASSERT_TRUE(page);
    page->setStrokeSender([](int64_t, int64_t, const QList<uint64_t> &) {});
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
    EXPECT_EQ(page->draws.size(), 3);
}
