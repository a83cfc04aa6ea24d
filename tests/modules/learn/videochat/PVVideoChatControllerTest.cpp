// The column as the classroom drives it: its tiles and map, the media join, presence marks,
// chat notices against the connection flag, and the banner while the panel is closed.

#include "modules/learn/videochat/PVVideoChatController.h"
#include "modules/learn/chat/LearnChatList.h"
#include "modules/learn/im/LearnIMTestSupport.h"
#include "modules/learn/participants/LearnVideoView.h"
#include "modules/learn/util/LearnVideoUtil.h"
#include "modules/learn/videochat/PVChatPanel.h"
#include "modules/login/manager/UserProfile.h"

#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Classroom : QObject, PVVideoChatDelegate
{
    imtest::Layer layer;
    int banners = 0;
    int reconnects = 0;
    std::unique_ptr<PVVideoChatController> column;

    explicit Classroom(const QString &teacherId = "80231", std::optional<QString> token = QString("media-key"))
    {
        UserProfile::shared().user = Teacher(QJsonObject{{"id", teacherId}, {"tid", teacherId}});
        LearnVideoUtil::instance()->gateway = layer.gateway.get();
        LearnVideoUtil::instance()->imUtil = layer.im.get();
        LearnVideoUtil::instance()->user = &layer.user;
        layer.user.teacherId = teacherId;
        ScheduleLesson lesson;
        Student a, b;
        a.sid = "3103";
        a.nickname = "Grace Liu";
        a.like_num = "4";
        b.sid = "3104";
        b.nickname = "Leo";
        lesson.students = QList<Student>{a, b};
        column = std::make_unique<PVVideoChatController>();
        column->roomId = "50004";
        column->token = std::move(token);
        column->lesson = lesson;
        column->delegate = this;
        column->im = layer.im.get();
        column->user = &layer.user;
        column->resize(280, 650);
        column->loadViewIfNeeded();
    }
    ~Classroom() override
    {
        column.reset();
        LearnVideoUtil::instance()->gateway = nullptr;
        LearnVideoUtil::instance()->imUtil = nullptr;
        LearnVideoUtil::instance()->user = nullptr;
        UserProfile::shared().user.reset();
    }
    void newMessageComing() override { ++banners; }
    void sendMessage400Error() override { ++reconnects; }

    QStringList notices() const
    {
        QStringList out;
        for (const LearnMessagePtr &m : column->chatPanel()->chatList()->messages())
            if (m->relation == MessageRelation::Alert)
                out << m->content;
        return out;
    }
};

TEST(PVVideoChatController, TheTeacherFirstThenEachStudentAndTheJoinUnderTheNumericId)
{
    const struct
    {
        const char *teacher;
        std::optional<QString> token;
        QString join; // the engine's join call, empty for none
    } cases[] = {
        {"80231", QString("media-key"), "joinChannelByKey(50004,,80231)"},
        {"00042", QString("media-key"), "joinChannelByKey(50004,,42)"},
        {"-1", QString("media-key"), ""},
        {"80231", std::nullopt, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.teacher);
        Classroom room(c.teacher, c.token);
        const QStringList joins = room.layer.engine.calls.filter("joinChannelByKey");
        EXPECT_EQ(joins, c.join.isEmpty() ? QStringList() : QStringList{c.join});
        ASSERT_EQ(room.column->VideoMap.size(), 3);
        LearnVideoView *me = room.column->teacherViewView();
        ASSERT_NE(me, nullptr);
        EXPECT_EQ(me->nicknameLabel()->text(), "Me");
        EXPECT_TRUE(me->isSelfVideo());
        LearnVideoView *grace = room.column->VideoMap.value("3103");
        ASSERT_NE(grace, nullptr);
        EXPECT_LT(me->y(), grace->y());
        EXPECT_LT(grace->y(), room.column->VideoMap.value("3104")->y());
        EXPECT_EQ(grace->nicknameLabel()->text(), "Grace Liu");
        EXPECT_EQ(grace->statusLabel()->text(), "Student absent");
        EXPECT_TRUE(room.layer.user.teacherVideoOpened());
    }
}

TEST(PVVideoChatController, PresenceMarksTheStudentsTileAndAnUnknownIdChangesNothing)
{
    Classroom room;
    LearnVideoView *grace = room.column->VideoMap.value("3103");
    room.column->userJoined("3103");
    EXPECT_TRUE(grace->userJoined());
    EXPECT_EQ(grace->statusLabel()->text(), "");
    room.column->userJoined("99999");
    EXPECT_EQ(room.column->VideoMap.size(), 3);
    room.column->userLeft("3103");
    EXPECT_FALSE(grace->userJoined());
    EXPECT_EQ(grace->statusLabel()->text(), "Student absent");
    // The teacher's own tile never shows absent.
    room.column->userLeft("80231");
    EXPECT_TRUE(room.column->teacherViewView()->userJoined());
}

TEST(PVVideoChatController, ConnectionNoticesFollowTheFlag)
{
    Classroom room;
    room.column->onLoginFailed("101");
    room.column->onLoginFailed("101"); // no second notice while it stays down
    room.column->onLoginSuccess();
    room.column->onLogout();
    room.column->onLogout(); // logging out always says so
    EXPECT_EQ(room.notices(), (QStringList{"Lost connection to chat server.", "Connected to chat server.",
                                           "Lost connection to chat server.", "Lost connection to chat server."}));
    EXPECT_FALSE(room.column->connectedMsgShowFlag());
}

TEST(PVVideoChatController, ChatWhileThePanelIsClosedBringsTheBannerAnd400Reconnects)
{
    Classroom room;
    room.column->onPlainMessageReceiveWithUserId("3103", "open");
    EXPECT_EQ(room.banners, 0);
    room.column->openChat();
    ASSERT_FALSE(room.column->isChatOpen());
    room.column->onPlainMessageReceiveWithUserId("3103", "closed");
    room.column->onImageMessageReceiveWithUserId("3103", "http://host/p.png", "http://host/b.png");
    EXPECT_EQ(room.banners, 2);
    room.column->messageSendFailed("400");
    room.column->messageSendFailed("4000");
    EXPECT_EQ(room.reconnects, 1);
}

} // namespace

#include "general/http/HttpTestFixture.h"

namespace {

class PVMediaKeyRenewal : public HttpTest
{};

TEST_F(PVMediaKeyRenewal, AnExpiredKeyIsReplacedByTheServicesTextOrNumber)
{
    const struct
    {
        const char *name;
        QByteArray answer;
        std::optional<QString> key; // the new key, none when nothing is renewed
    } cases[] = {
        {"text", R"({"errorCode":200,"errorMsg":"ok","data":{"media_key":"renewed-key"}})", QString("renewed-key")},
        {"number", R"({"errorCode":200,"errorMsg":"ok","data":{"media_key":123456}})", QString("123456")},
        {"absent", R"({"errorCode":200,"errorMsg":"ok","data":{"other":"x"}})", std::nullopt},
        {"an error", R"({"errorCode":500,"errorMsg":"busy"})", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service->clearRequests();
        answer(QStringLiteral("/PcClass/updateSdkSig"), c.answer);
        Classroom room;
        room.layer.engine.calls.clear();
        room.column->renewMediaKey();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return recorded(QStringLiteral("/PcClass/updateSdkSig")).has_value(); }, 10000));
        testsupport::waitUntil([&] { return !room.layer.engine.calls.filter("renewChannelKey").isEmpty(); }, 1000);
        EXPECT_EQ(room.layer.engine.calls.filter("renewChannelKey").size(), c.key ? 1 : 0);
        EXPECT_EQ(room.column->token, c.key ? c.key : std::optional<QString>("media-key"));
        if (c.key) {
            EXPECT_EQ(room.layer.engine.lastChannelKey, *c.key);
        }
    }
}

} // namespace

#include "modules/learn/participants/LearnThumbCountView.h"

namespace {

struct RewardDelegate : Classroom
{
    QList<QRect> animations;
    void showEncourageAnimationTo(const QRect &rect, QWidget *) override { animations << rect; }
};

class PVReward : public HttpTest
{};

TEST_F(PVReward, APressCountsOnceAndTheEchoOfTheOwnAccountIsNotCountedAgain)
{
    answer(QStringLiteral("/PcClass/clickLike"), R"({"errorCode":200,"errorMsg":"ok","data":[]})");
    RewardDelegate room;
    room.layer.user.learnIMUserId = "80231";
    LearnVideoView *grace = room.column->VideoMap.value("3103");
    const int64_t before = grace->thumbView()->count();
    room.column->encourage(grace);
    EXPECT_EQ(grace->thumbView()->count(), before + 1); // at once, before any answer
    EXPECT_EQ(room.animations.size(), 1);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return recorded(QStringLiteral("/PcClass/clickLike")).has_value(); }, 10000));
    room.column->onEncourageMessageWithUserId("80231", "3103"); // the own account's message
    EXPECT_EQ(grace->thumbView()->count(), before + 1);
    room.column->onEncourageMessageWithUserId("3104", "3103"); // from anyone else: counted
    EXPECT_EQ(grace->thumbView()->count(), before + 2);
    EXPECT_EQ(room.animations.size(), 2);
    room.column->encourage(nullptr);
    room.column->onEncourageMessageWithUserId("3104", "99999");
    EXPECT_EQ(room.animations.size(), 2);
    QTest::qWait(50);
    EXPECT_EQ(service->requests().size(), 1);
}

} // namespace

#include "general/views/AlertView.h"
#include "general/views/NSHoverButton.h"

namespace {

TEST(PVVideoChatController, SigningInElsewhereAsksOnceAndOkClosesTheWindow)
{
    QWidget window; // outlives the column
    Classroom room;
    room.column->setParent(&window);
    window.show();
    room.column->onKickout();
    room.column->onKickout();
    AlertView *alert = room.column->kickoutAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isOpen());
    EXPECT_EQ(alert->messageLable()->text(), "Your account is logined in another device.");
    EXPECT_TRUE(window.isVisible()); // nothing closes until the teacher answers
    alert->okButton()->click();
    EXPECT_FALSE(window.isVisible());
}

} // namespace
