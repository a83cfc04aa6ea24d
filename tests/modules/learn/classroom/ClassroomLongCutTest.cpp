// The teacher's connection cut for longer than the kit's retries, while the student goes on
// sending: after the re-logins, everything the broker kept reaches the chat and the board, in
// order, once each.

#include "ClassroomEndToEndFixture.h"

#include "modules/learn/im/LearnIMEncoding.h"
#include "support/TcpProxy.h"

#include <QPdfDocument>

#include <chrono>

namespace {

using namespace classroome2e;
using testsupport::TcpProxy;

constexpr int kChats = 200;
constexpr int kStrokes = 50;

class ClassroomLongCut : public ClassroomEndToEnd
{
protected:
    void TearDown() override
    {
        // The process's kit outlives the test: back to the intervals the gateway asks for.
        signalling()->setRetryIntervalForTesting(std::chrono::milliseconds(0));
        ClassroomEndToEnd::TearDown();
    }
    static AgoraAPI *signalling() { return AgoraAPI::getInstanceWithoutMedia(LearnVendorKit::applicationId()); }

    // The student's chat lines in the teacher's list, in list order.
    QStringList studentChats() const
    {
        QStringList out;
        for (const LearnMessagePtr &row : learn()->videoController()->chatPanel()->chatList()->messages()) {
            if (row->relation != MessageRelation::Myself && row->content.startsWith("chat "))
                out << row->content;
        }
        return out;
    }
    // The numbers the student's strokes on the first page carry, in the board's order.
    static QList<int> studentStrokes(const QString &sid)
    {
        QList<int> out;
        const LearnBoardModel &board = LearnIMUtil::instance()->session()->board();
        for (const LearnIMMessage &held : board.held().value(0)) {
            if (held.senderId == sid && !held.stroke.points.isEmpty())
                out << qRound(held.stroke.points.first().x() * 100);
        }
        for (const LearnSingleDrawRef &item : board.draws(0)) {
            if (item->uid == sid && item->type == DrawType::LINE && !item->stroke.points.isEmpty())
                out << qRound(item->stroke.points.first().x() * 100);
        }
        return out;
    }
};

TEST_F(ClassroomLongCut, WhatTheStudentSentDuringACutLongerThanTheRetriesArrivesInOrderOnceEach)
{
    MosquittoBroker broker;
    PEMVO_START_BROKER(broker);
    useBroker(broker);
    // Only the teacher's signalling passes through the relay; the student is on the broker itself.
    TcpProxy proxy(broker.port());
    QString error;
    ASSERT_TRUE(proxy.start(&error)) << error.toStdString();
    signalling()->setBrokerUrl(proxy.url());
    // The kit's retries as the gateway asks for them (three, one interval apart), at a second apart
    // instead of ten.
    signalling()->setRetryIntervalForTesting(std::chrono::seconds(1));
    openClassroom();
    ASSERT_TRUE(waitUntil(teacherInClass, kWait)) << broker.log().toStdString();
    ASSERT_TRUE(waitUntil(
        [&] {
            PVPDFController *pdf = learn()->pdfController();
            return pdf && pdf->document() && pdf->document()->pageCount() > 2;
        },
        kWait));
    learn()->videoController()->openChat();

    SimulatedStudent student(*SimulatedStudent::Identity::fromLesson(lesson), broker.url());
    const QString sid = student.identity().sid;
    student.joinSignalling();
    ASSERT_TRUE(student.waitFor("channelJoined")) << student.events().join(' ').toStdString();
    ASSERT_TRUE(waitUntil([&] { return LearnIMUtil::instance()->isChannelMember(sid); }, kWait));
    ASSERT_TRUE(studentSeesTheTeacher(student)) << student.events().join(' ').toStdString();

    // The teacher's network goes; the broker stays up and keeps the teacher's session.
    student.clearEvents();
    proxy.setMode(TcpProxy::Mode::Refuse);
    proxy.cut();
    ASSERT_TRUE(student.waitFor("userLeaved:80231")) << student.events().join(' ').toStdString();
    QStringList chats;
    QList<int> strokes;
    for (int i = 0; i < kChats; ++i) {
        chats << QString("chat %1").arg(i);
        student.im()->sendPlainMessage(chats.last());
        if (i % (kChats / kStrokes) == 0) {
            strokes << static_cast<int>(strokes.size());
            const double x = strokes.last() / 100.0;
            student.im()->sendHighlighterMessage(
                1, 0xff0000, {LearnIMEncoding::packPoint(x, 0.25), LearnIMEncoding::packPoint(x, 0.75)});
        }
    }
    ASSERT_EQ(strokes.size(), kStrokes);
    ASSERT_TRUE(waitUntil([&] { return student.events().filter("sendSuccess:").size() == kChats + kStrokes; }, kWait))
        << student.events().filter(QRegularExpression("^send")).size();

    // The cut outlasts the kit's own reconnects and two of the layer's re-logins; the third
    // re-login gets through.
    ASSERT_TRUE(waitUntil([] { return LearnIMUtil::instance()->retryTimes == 0; }, 60000));
    ASSERT_EQ(LearnVendorKit::instance()->loginState, LoginStatus::Logining);
    EXPECT_FALSE(teacherInClass());
    EXPECT_TRUE(studentChats().isEmpty());
    proxy.setMode(TcpProxy::Mode::Relay);
    ASSERT_TRUE(waitUntil(teacherInClass, kWait)) << broker.log().toStdString();

    ASSERT_TRUE(
        waitUntil([&] { return studentChats().size() >= kChats && studentStrokes(sid).size() >= kStrokes; }, kWait))
        << studentChats().size() << " chats, " << studentStrokes(sid).size() << " strokes";
    // A last line after the rest: nothing more of the cut is on its way.
    student.im()->sendPlainMessage("chat after");
    ASSERT_TRUE(waitUntil([&] { return studentChats().contains("chat after"); }, kWait));
    EXPECT_EQ(studentChats(), chats + QStringList{"chat after"});
    EXPECT_EQ(studentStrokes(sid), strokes);
    student.leave();
}

} // namespace
