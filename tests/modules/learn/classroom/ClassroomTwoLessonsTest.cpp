// Two lessons one after the other in one run: the second, with another lesson, another student
// and other courseware, starts with nothing of the first, and its messages continue the first's
// message counter.

#include "ClassroomEndToEndFixture.h"

#include "modules/learn/board/LearnPaintView.h"
#include "modules/learn/board/PVInteractiveController.h"
#include "modules/learn/util/LearnAVManager.h"
#include "support/LogCapture.h"

#include <QPdfDocument>

namespace {

using namespace classroome2e;

// The sample timetable's second lesson of the first day: Tom Wang, other courseware.
const QString kOtherLessonId = QStringLiteral("50002");

// A courseware player the registry holds; it only remembers its state.
class StubAudioPlayer : public LearnCoursewareAudioPlayer
{
public:
    void play() override { playing = true; }
    void pause() override { playing = false; }
    void stop() override { playing = false; }
    bool isPlaying() const override { return playing; }
    void setCurrentTime(double) override {}
    void setVolume(float) override {}
    QUrl url() const override { return QUrl(QStringLiteral("file:///sample/unit.mp3")); }
    bool playing = false;
};

class ClassroomTwoLessons : public ClassroomEndToEnd
{
protected:
    bool inClass(const QString &classId) const
    {
        LearnVendorKit *gateway = LearnVendorKit::instance();
        return gateway->loginState == LoginStatus::LoginSuccess
               && gateway->channelID() == std::optional<QString>(classId);
    }
    // Opens the lesson and waits until the teacher is in its channel and its courseware shows.
    void openLesson(const QString &lessonId)
    {
        lesson = ScheduleLesson(call("/PcTeacher/getClassInfo", QUrlQuery{{"cid", lessonId}}));
        ASSERT_EQ(lesson.classId, std::optional<QString>(lessonId));
        openClassroom();
        ASSERT_TRUE(waitUntil([&] { return inClass(lessonId); }, kWait));
        ASSERT_TRUE(waitUntil([&] { return engine()->isInChannel() && engine()->channelName() == lessonId; }, kWait));
        ASSERT_TRUE(waitUntil(
            [&] {
                PVPDFController *pdf = learn()->pdfController();
                return pdf && pdf->document() && pdf->document()->pageCount() > 2;
            },
            kWait));
    }
    static int heldStrokes() { return LearnIMUtil::instance()->session()->board().count(); }
};

TEST_F(ClassroomTwoLessons, NothingOfTheFirstLessonReachesTheSecondAndTheCounterGoesOn)
{
    MosquittoBroker broker;
    PEMVO_START_BROKER(broker);
    useBroker(broker);
    LogCapture log;

    // ---- the first lesson, with Grace Liu ----
    openLesson(kLessonId);
    SimulatedStudent grace(*SimulatedStudent::Identity::fromLesson(lesson), broker.url());
    grace.join();
    ASSERT_TRUE(grace.waitFor("channelJoined")) << grace.events().join(' ').toStdString();
    ASSERT_TRUE(waitUntil([] { return LearnIMUtil::instance()->isChannelMember("3103"); }, kWait));
    ASSERT_TRUE(grace.waitFor("mediaJoined:80231")) << grace.events().join(' ').toStdString();
    ASSERT_TRUE(waitUntil([] { return engine()->remoteUids().contains(3103); }, kWait));
    PVVideoChatController *column = learn()->videoController();
    ASSERT_TRUE(waitUntil([&] { return column->VideoMap.contains("3103"); }, kWait));

    // A chat row, a reward, a stroke held for a page not shown yet, a page turned, a player.
    grace.im()->sendPlainMessage("Good morning!");
    ASSERT_TRUE(waitUntil([&] { return !column->chatPanel()->chatList()->messages().isEmpty(); }, kWait));
    const int64_t graceThumbs = column->VideoMap.value("3103")->thumbView()->count();
    column->VideoMap.value("3103")->encourageEvent();
    ASSERT_TRUE(grace.waitFor("encourage:80231:3103")) << grace.events().join(' ').toStdString();
    ASSERT_EQ(column->VideoMap.value("3103")->thumbView()->count(), graceThumbs + 1);
    grace.im()->sendHighlighterMessage(2, 0xff0000, {10, 20, 30, 40});
    ASSERT_TRUE(waitUntil([] { return heldStrokes() == 1; }, kWait));
    learn()->interactController()->goNext();
    ASSERT_TRUE(grace.waitFor("page:80231:2")) << grace.events().join(' ').toStdString();
    ASSERT_EQ(learn()->pdfController()->currentPageIndex(), 1);
    ASSERT_NE(LearnAVManager::instance(), nullptr);
    LearnAVManager::instance()->addAudioPlayer(std::make_shared<StubAudioPlayer>());
    ASSERT_EQ(LearnAVManager::instance()->audioPlayers.size(), 1);
    const int64_t counter = LearnIMUtil::instance()->sequence;
    ASSERT_GT(counter, 0);

    classroom->window()->close();
    ASSERT_TRUE(grace.waitFor("userLeaved:80231")) << grace.events().join(' ').toStdString();
    ASSERT_TRUE(grace.waitFor("mediaLeft:80231")) << grace.events().join(' ').toStdString();
    classroom.reset();
    grace.leave();
    // Nothing of the class outlives it: no open class's players, account or channel.
    EXPECT_EQ(LearnAVManager::instance(), nullptr);
    EXPECT_EQ(LearnIMUtil::instance()->gateway()->channelState(), nullptr);
    EXPECT_FALSE(LearnIMUtil::instance()->gateway()->channelID().has_value());

    // ---- the second lesson, with Tom Wang ----
    openLesson(kOtherLessonId);
    EXPECT_EQ(LearnUser::instance()->classId, kOtherLessonId);
    EXPECT_FALSE(LearnIMUtil::instance()->isChannelMember("3103"));
    EXPECT_EQ(heldStrokes(), 0);
    EXPECT_EQ(learn()->pdfController()->currentPageIndex(), 0);
    ASSERT_NE(LearnAVManager::instance(), nullptr);
    EXPECT_TRUE(LearnAVManager::instance()->audioPlayers.isEmpty());
    EXPECT_EQ(LearnAVManager::instance()->videoPlayer, nullptr);
    column = learn()->videoController();
    const auto chatRows = [&] {
        QStringList out;
        for (const LearnMessagePtr &row : column->chatPanel()->chatList()->messages())
            out << row->nickname + ": " + row->content;
        return out;
    };
    EXPECT_TRUE(chatRows().filter("Grace").isEmpty()) << chatRows().join('\n').toStdString();
    EXPECT_FALSE(column->VideoMap.contains("3103"));
    EXPECT_FALSE(engine()->remoteUids().contains(3103));

    SimulatedStudent tom(*SimulatedStudent::Identity::fromLesson(lesson), broker.url());
    ASSERT_EQ(tom.identity().sid, "3102");
    tom.join();
    ASSERT_TRUE(tom.waitFor("channelJoined")) << tom.events().join(' ').toStdString();
    ASSERT_TRUE(waitUntil([] { return LearnIMUtil::instance()->isChannelMember("3102"); }, kWait));
    ASSERT_TRUE(waitUntil([&] { return column->VideoMap.contains("3102"); }, kWait));
    EXPECT_FALSE(column->VideoMap.contains("3103"));
    // Tom's tile counts his own rewards, as the lesson gives them, and nothing of Grace's.
    const auto &students = *lesson.students;
    const auto tomRecord = std::find_if(students.begin(), students.end(),
                                        [](const auto &s) { return s.sid == std::optional<QString>("3102"); });
    ASSERT_NE(tomRecord, students.end());
    EXPECT_EQ(column->VideoMap.value("3102")->thumbView()->count(), tomRecord->like_num.value_or("0").toLongLong());
    // Grace's stroke does not come back on the page it was held for.
    learn()->interactController()->goNext();
    learn()->interactController()->goNext();
    ASSERT_TRUE(tom.waitFor("page:80231:3")) << tom.events().join(' ').toStdString();
    EXPECT_EQ(heldStrokes(), 0);

    // The second lesson's first envelope carries the counter where the first lesson left it.
    const int64_t before = LearnIMUtil::instance()->sequence;
    EXPECT_GE(before, counter);
    column->chatPanel()->sendTextWithText("Hello Tom");
    ASSERT_TRUE(tom.waitFor("plain:80231:Hello Tom")) << tom.events().join(' ').toStdString();
    EXPECT_EQ(LearnIMUtil::instance()->sequence, before + 1);
    ASSERT_TRUE(waitUntil(
        [&] {
            return log.text().contains(QStringLiteral("Hello Tom"))
                   && log.text().contains(QRegularExpression(QStringLiteral("\"sequence\":\\s*%1\\b").arg(before)));
        },
        kWait))
        << log.text().split('\n').filter("Hello Tom").join('\n').toStdString();
    EXPECT_TRUE(chatRows().filter("Grace").isEmpty()) << chatRows().join('\n').toStdString();
    EXPECT_TRUE(chatRows().last().endsWith("Hello Tom"));
    tom.leave();
}

} // namespace
