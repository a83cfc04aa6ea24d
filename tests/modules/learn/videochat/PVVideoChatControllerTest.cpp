// The column as the classroom drives it: its tiles and map, the media join, chat notices against
// the connection flag, the banner while the panel is closed, key renewal, rewards and the kick-out.

#include "PVColumnFixture.h"

#include "app/shell/AppDelegate.h"
#include "app/shell/MainMenu.h"
#include "general/http/LearnAPIRequestUtil.h"

#include <QAction>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using columntest::Classroom;

// Each row builds its own Classroom from a teacher id and a media token, so the recorded join
// depends on those two values alone. The id is read as a number: "00042" joins as 42. An id of
// "-1" or a missing token must leave the engine without a join, while the tiles, the names and the
// opened teacher video come out the same in each row.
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
        // The whole filtered list is compared, not just its first entry, so a second join fails
        // the test as surely as a missing one.
        const QStringList joins = room.layer.engine.calls.filter("joinChannelByKey");
        EXPECT_EQ(joins, c.join.isEmpty() ? QStringList() : QStringList{c.join});
        // Three entries: the teacher and the students 3103 and 3104.
        ASSERT_EQ(room.column->VideoMap.size(), 3);
        LearnVideoView *me = room.column->teacherViewView();
        ASSERT_NE(me, nullptr);
        EXPECT_EQ(me->nicknameLabel()->text(), "Me");
        EXPECT_TRUE(me->isSelfVideo());
        LearnVideoView *grace = room.column->VideoMap.value("3103");
        ASSERT_NE(grace, nullptr);
        // The map is looked up by id and says nothing about placement, so the order down the
        // column is read from the y positions.
        EXPECT_LT(me->y(), grace->y());
        EXPECT_LT(grace->y(), room.column->VideoMap.value("3104")->y());
        EXPECT_EQ(grace->nicknameLabel()->text(), "Grace Liu");
        EXPECT_EQ(grace->statusLabel()->text(), "Student absent");
        EXPECT_TRUE(room.layer.user.teacherVideoOpened());
    }
}

// Five calls give four notices. The first failure reports the loss, the second is silent, the
// success reports the connection, and both logouts report a loss. A failed login therefore depends
// on the state before it, but a logout does not.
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
    // The sequence ends with logouts, so the flag has to be down even though a login succeeded in
    // between.
    EXPECT_FALSE(room.column->connectedMsgShowFlag());
}

// signIn() has to come before the message is sent, because the row takes its nickname from the
// signed-in teacher and not from the "Me" shown on the teacher's tile. The row is read straight
// after sending, so it must be in the list before sendTextWithText() returns.
TEST(PVVideoChatController, TheTeachersOwnLinesCarryTheSignedInTeacherTheClassHolds)
{
    Classroom room;
    room.signIn();
    room.column->chatPanel()->sendTextWithText("hello");
    const LearnMessagePtr own = room.column->chatPanel()->chatList()->messages().last();
    EXPECT_EQ(own->relation, MessageRelation::Myself);
    EXPECT_EQ(own->nickname, "Emma Wilson");
}

// Messages are handed straight to the column's receive methods, once with the panel open and twice
// with it closed, so the banner count shows which state produced it. The last part feeds in error
// codes and counts the reconnects they cause.
TEST(PVVideoChatController, ChatWhileThePanelIsClosedBringsTheBannerAnd400Reconnects)
{
    Classroom room;
    // The classroom opens with the panel closed, its button at the column's foot.
    ASSERT_FALSE(room.column->isChatOpen());
    // QRect::bottom() is top + height - 1, so a panel flush with the column's foot ends at
    // height() - 1 and not at height().
    EXPECT_EQ(room.column->chatPanel()->geometry().bottom(), room.column->height() - 1);
    EXPECT_EQ(room.column->chatPanel()->height(), PVChatPanel::kButtonHeight);
    // openChat() toggles: this call opens the panel, and the same call further down closes it
    // again, which the second ASSERT_FALSE confirms before the closed case is tried.
    room.column->openChat();
    room.column->onPlainMessageReceiveWithUserId("3103", "open");
    EXPECT_EQ(room.banners, 0);
    room.column->openChat();
    ASSERT_FALSE(room.column->isChatOpen());
    room.column->onPlainMessageReceiveWithUserId("3103", "closed");
    room.column->onImageMessageReceiveWithUserId("3103", "http://host/p.png", "http://host/b.png");
    // One banner for the text and one for the picture. The message received while the panel was
    // open still counts for nothing, otherwise this would be 3.
    EXPECT_EQ(room.banners, 2);
    room.column->messageSendFailed("400");
    // "4000" begins with "400" but must not reconnect, so the code has to be compared as a whole
    // and not by its prefix.
    room.column->messageSendFailed("4000");
    EXPECT_EQ(room.reconnects, 1);
}

} // namespace

#include "general/http/HttpTestFixture.h"

namespace {

// Adds nothing to HttpTest; the separate name groups the key tests while giving them answer(),
// recorded() and the service.
class PVMediaKeyRenewal : public HttpTest
{};

// Each row sets the service's answer, asks for a renewal and then looks at two places that must
// agree: the engine's renewChannelKey calls and the column's token. A key sent as the number
// 123456 has to arrive as the text "123456". An answer without media_key, or with an error code,
// must change neither place.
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
        // Without this, recorded() would find the request of the previous row and the first wait
        // below would end before this row had sent anything.
        service->clearRequests();
        answer(QStringLiteral("/PcClass/updateSdkSig"), c.answer);
        Classroom room;
        // Building the classroom has already driven the engine, for instance with the join, so the
        // list is emptied to leave the renewal's calls alone in it.
        room.layer.engine.calls.clear();
        room.column->renewMediaKey();
        // Two waits are needed because a request that reached the service may not have been
        // answered yet. In the rows that renew nothing, neither token nor engine changes, so the
        // release of the request is what shows that the answer was dealt with.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return recorded(QStringLiteral("/PcClass/updateSdkSig")).has_value(); }, 10000));
        // The request is released once its answer has been handled.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !room.column->chatPanel()->apiRequest()->request(); }, 10000));
        EXPECT_EQ(room.layer.engine.calls.filter("renewChannelKey").size(), c.key ? 1 : 0);
        // When nothing is renewed, the classroom's starting token "media-key" must survive rather
        // than be cleared.
        EXPECT_EQ(room.column->token, c.key ? c.key : std::optional<QString>("media-key"));
        if (c.key) {
            EXPECT_EQ(room.layer.engine.lastChannelKey, *c.key);
        }
    }
}

// Both requests leave through the chat panel and column before either answer is awaited. If the
// answers were handed to the wrong handlers, the token would not become "renewed" or the picture's
// address would not reach the signalling kit, and one of the waits would run out.
TEST_F(PVMediaKeyRenewal, AnUploadAndARenewalInFlightTogetherEachReachTheirOwnHandlers)
{
    answer(QStringLiteral("/Public/chatPic"),
           R"({"errorCode":200,"errorMsg":"ok","data":{"url":"https://cdn.example.com/board.png"}})");
    answer(QStringLiteral("/PcClass/updateSdkSig"),
           R"({"errorCode":200,"errorMsg":"ok","data":{"media_key":"renewed"}})");
    Classroom room;
    room.signIn();
    QImage picture(16, 12, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    room.column->chatPanel()->imageCropedWithImage(picture);
    room.column->renewMediaKey();
    // The renewal adds no chat row, so the last message is still the picture's.
    const LearnMessagePtr row = room.column->chatPanel()->chatList()->messages().last();
    ASSERT_TRUE(testsupport::waitUntil([&] { return room.column->token == std::optional<QString>("renewed"); }, 10000));
    QStringList pictures;
    // The answers may come in either order, so the picture gets a wait of its own after the
    // token's. Polling stops at the first batch that holds the address, and the size check then
    // shows that it was in there once.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            pictures << room.layer.kit.takeCalls().filter("https://cdn.example.com/board.png");
            return !pictures.isEmpty();
        },
        10000));
    EXPECT_EQ(pictures.size(), 1);
    EXPECT_EQ(row->msgState, MessageState::Sending); // handed to the signalling layer
    EXPECT_EQ(room.layer.engine.lastChannelKey, "renewed");
}

} // namespace

#include "modules/learn/participants/LearnThumbCountView.h"

namespace {

// Replaces the animation with a record of its target rectangle, so a test can count the rewards
// shown without anything being drawn.
struct RewardDelegate : Classroom
{
    QList<QRect> animations;
    void showEncourageAnimationTo(const QRect &rect, QWidget *) override { animations << rect; }
};

class PVReward : public HttpTest
{};

// Starting from n, the press gives n + 1, the echo of the own account leaves it there, and a
// reward from 3104 makes it n + 2. The animations follow the same steps, ending at two.
TEST_F(PVReward, APressCountsOnceAndTheEchoOfTheOwnAccountIsNotCountedAgain)
{
    answer(QStringLiteral("/PcClass/clickLike"), R"({"errorCode":200,"errorMsg":"ok","data":[]})");
    RewardDelegate room;
    // This is the id that an incoming reward's sender is compared with. It has to be set before
    // the echo arrives, or the echo could not be recognised as the teacher's own.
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
    // A null tile and a student id without a tile are both accepted and ignored: no animation, no
    // crash.
    room.column->encourage(nullptr);
    room.column->onEncourageMessageWithUserId("3104", "99999");
    EXPECT_EQ(room.animations.size(), 2);
    // A later count through the same client starts after anything the ignored ones could have
    // started: once it is answered, the service has seen all of them.
    bool laterAnswered = false;
    room.column->chatPanel()->apiRequest()->addEncourageCount().successWithHandler(
        [&laterAnswered](const QJsonObject &) { laterAnswered = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return laterAnswered; }, 10000));
    // One request for the press and one for the later count. Rewards that arrive as messages
    // change the tile but must not be reported to the service again.
    EXPECT_EQ(service->requests().size(), 2);
}

} // namespace

#include "general/views/AlertView.h"
#include "general/views/NSHoverButton.h"

namespace {

// Each row kicks the teacher out twice, dismisses the one alert in a different way and expects the
// window to close. The two buttons, the Escape key and a plain close() reach the alert by
// different routes, so each has to end in the same result.
TEST(PVVideoChatController, SigningInElsewhereAsksOnceAndEveryWayOfDismissingItClosesTheWindow)
{
    const struct
    {
        const char *way;
        std::function<void(AlertView *)> dismiss;
    } ways[] = {
        {"OK", [](AlertView *alert) { alert->okButton()->click(); }},
        {"the close box", [](AlertView *alert) { alert->closeButton()->click(); }},
        {"Escape", [](AlertView *alert) { QTest::keyClick(alert->window(), Qt::Key_Escape); }},
        {"the window manager", [](AlertView *alert) { alert->window()->close(); }},
    };
    for (const auto &w : ways) {
        SCOPED_TRACE(w.way);
        QWidget window; // outlives the column
        Classroom room;
        room.column->setParent(&window);
        window.show();
        room.column->onKickout();
        // Repeated while the first alert is still open; the column must go on with a single alert.
        room.column->onKickout();
        AlertView *alert = room.column->kickoutAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->isOpen());
        EXPECT_EQ(alert->messageLable()->text(), "Your account is logined in another device.");
        EXPECT_TRUE(window.isVisible()); // nothing closes until the teacher answers
        // The window is checked directly afterwards without waiting, so dismissing the alert has
        // to close it within the same call.
        w.dismiss(alert);
        EXPECT_FALSE(window.isVisible());
    }
}

TEST(PVVideoChatController, TheMenuBarTakesItsInClassStateWhenTheColumnLoads)
{
    // The shared delegate is given the address of this local object. It must be set back to null
    // before the test returns, or later tests would reach a destroyed menu.
    MainMenu menu;
    menu.masterAppearance();
    AppDelegate::shared().setMainMenu(&menu);
    {
        Classroom room;
        EXPECT_FALSE(menu.aboutPemvoItem()->isEnabled());
        EXPECT_FALSE(menu.logoutItem()->isEnabled());
    }
    AppDelegate::shared().setMainMenu(nullptr);
    // Without a menu bar the column loads all the same.
    Classroom bare;
    EXPECT_TRUE(bare.column->isViewLoaded());
}

} // namespace
