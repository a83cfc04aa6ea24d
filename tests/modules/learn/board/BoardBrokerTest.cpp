// End to end: the teacher's courseware (fetched from the sample service) with a page board laid
// over it, its signalling layer on a real broker, and a student's signalling kit signed in on the
// same broker. A page turn and a drawn stroke reach the student; the student's page turn moves
// nothing on the teacher's side.

#include "general/utils/Preferences.h"
#include "models/LessonPdf.h"
#include "modules/learn/board/BoardHarness.h"
#include "modules/learn/board/BoardTestSupport.h"
#include "modules/learn/im/LearnIMEncoding.h"
#include "modules/learn/im/LearnIMTestSupport.h"
#include "support/MosquittoBroker.h"
#include "support/TestSupport.h"

#include <SampleService.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPdfDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::waitUntil;

namespace {

constexpr int kWait = 20000;

// Passes page changes on to the controller and notes who sent them.
class PageRelay : public QObject, public LearnPDFDelegate
{
public:
    explicit PageRelay(PVPDFController *pdf) : m_pdf(pdf) {}
    void onChangePageMessageWithUserId(const QString &userId, int64_t toPage) override
    {
        seen.append(QStringLiteral("%1:%2").arg(userId).arg(toPage));
        m_pdf->onChangePageMessageWithUserId(userId, toPage);
    }
    QStringList seen;

private:
    PVPDFController *m_pdf;
};

} // namespace

TEST(BoardBrokerTest, PageTurnsAndStrokesReachTheStudent)
{
    testsupport::MosquittoBroker broker;
    PEMVO_START_BROKER(broker);
    SampleService service;
    ASSERT_TRUE(service.listen());
    QTemporaryDir root;
    Preferences::setResourcePath(root.path());

    imtest::BrokerParticipant teacher(broker.url(), "c1", "10001");
    imtest::BrokerParticipant student(broker.url(), "c1", "20001");
    teacher.user().teacherId = QStringLiteral("10001");

    LessonPdf lesson;
    lesson.setMid(QStringLiteral("m2101"));
    lesson.setPath(service.baseUrl().toString() + QStringLiteral("/files/courseware/m2101/at-the-restaurant.pdf"));
    PVPDFController pdf(*teacher.session, lesson);
    pdf.resize(900, 650);
    boardtest::BoardHarness harness(&pdf);

    PageRelay relay(&pdf);
    teacher.im->login(&teacher.receivers, &teacher.receivers, &relay, &teacher.receivers);
    ASSERT_TRUE(waitUntil([&] { return teacher.has("channelJoined"); }, kWait))
        << teacher.receivers.events.join('\n').toStdString();
    student.login();
    ASSERT_TRUE(waitUntil(
        [&] {
            return student.has("channelJoined") && student.im->isChannelMember("10001")
                   && teacher.im->isChannelMember("20001");
        },
        kWait))
        << student.receivers.events.join('\n').toStdString();

    pdf.show();
    ASSERT_TRUE(waitUntil([&] { return pdf.document() && harness.paintView(); }, kWait));
    ASSERT_GE(pdf.document()->pageCount(), 2);
    EXPECT_EQ(teacher.session->board().pageCount(), pdf.document()->pageCount());
    student.receivers.take();

    // The teacher turns to page 2 (index 1) and tells the class.
    pdf.onChangePageMessage(teacher.user().teacherId, 2);
    teacher.im->sendChangePageMessage(2);
    ASSERT_EQ(pdf.currentPageIndex(), 1);
    ASSERT_TRUE(harness.paintView() && harness.paintView()->page == 1);
    ASSERT_TRUE(waitUntil([&] { return student.has("page:10001:2"); }, kWait))
        << student.receivers.events.join('\n').toStdString();

    // A drag on the board arrives as one stroke on page 2 in the pen colour.
    LearnPaintView *paint = harness.paintView();
    paint->setStrokeSender([&](const LearnIMWire::Stroke &stroke) { teacher.im->sendStroke(stroke); });
    teacher.info.color = QColor(0x1e, 0x90, 0xff);
    const QSizeF page = paint->pdfRect.size();
    QList<QPointF> drag;
    for (int i = 0; i <= 10; ++i)
        drag.append(QPointF(page.width() * (0.2 + 0.05 * i), page.height() * (0.3 + 0.02 * i)));
    auto send = [paint](QEvent::Type type, const QPointF &at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, paint->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(paint, &event);
    };
    student.receivers.take();
    send(QEvent::MouseButtonPress, drag.first(), Qt::LeftButton);
    for (qsizetype i = 1; i + 1 < drag.size(); ++i)
        send(QEvent::MouseMove, drag[i], Qt::LeftButton);
    send(QEvent::MouseButtonRelease, drag.last(), Qt::NoButton);

    ASSERT_TRUE(waitUntil([&] { return !student.receivers.events.filter("stroke:").isEmpty(); }, kWait))
        << student.receivers.events.join('\n').toStdString();
    const QStringList strokes = student.receivers.events.filter("stroke:");
    ASSERT_EQ(strokes.size(), 1);
    const QStringList fields = strokes.first().split(':');
    ASSERT_EQ(fields.size(), 5);
    EXPECT_EQ(fields[1], QStringLiteral("10001"));
    EXPECT_EQ(fields[2], QStringLiteral("2"));
    EXPECT_EQ(fields[3].toLongLong(), int64_t(LearnIMEncoding::packColor(QColor(0x1e, 0x90, 0xff))));
    const QStringList packed = fields[4].split(' ');
    ASSERT_EQ(packed.size(), drag.size());
    for (qsizetype i = 0; i < drag.size(); ++i) {
        const QPointF fraction = LearnIMEncoding::unpackPoint(packed[i].toULongLong());
        EXPECT_NEAR(fraction.x(), drag[i].x() / page.width(), 1.0 / 10000);
        EXPECT_NEAR(fraction.y(), drag[i].y() / page.height(), 1.0 / 10000);
    }

    // The student's own page turn moves nothing here.
    student.im->sendChangePageMessage(3);
    ASSERT_TRUE(waitUntil([&] { return relay.seen.contains(QStringLiteral("20001:3")); }, kWait));
    EXPECT_EQ(pdf.currentPageIndex(), 1);
    EXPECT_EQ(harness.paintView(), paint) << "no board rebuilt";

    Preferences::setResourcePath(std::nullopt);
}
