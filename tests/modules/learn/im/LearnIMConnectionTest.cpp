// Login, the class channel, the re-login budget, kick-out, reconnecting and the page cache.

#include "LearnIMTestSupport.h"

#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using imtest::Layer;
using imtest::LogCapture;
using imtest::Receivers;

namespace {

// Drives the signalling layer against a recording kit and checks login, re-login and what a
// classroom keeps. A test calls the layer, reads the calls the kit recorded, raises the kit's
// callbacks by hand and compares the events that reached the receivers. Login state and the
// remaining attempts carry over from step to step, so the order within a test matters. Reading the
// recorded calls or events also empties them, and each check therefore covers only what happened
// since the previous read.
class LearnIMConnectionTest : public ::testing::Test
{
protected:
    Layer layer;
    Receivers receivers;

    // Counts the login calls since the last read but discards the whole record, channel joins
    // included. Read takeCalls() first when the other calls matter; a bare logins() simply clears
    // the record.
    int logins() { return layer.kit.takeCalls().filter("login2(").size(); }
};

TEST_F(LearnIMConnectionTest, LoginUsesTheClassroomUserAndJoinsTheClassChannelAfterSuccess)
{
    LogCapture log;
    layer.im->login(&receivers, &receivers, &receivers, &receivers);
    EXPECT_EQ(layer.im->channelID(), "c1");
    EXPECT_EQ(layer.kit.takeCalls(), QStringList{"login2(10001,0,,10,3)"});
    // The recorded call shows an empty field and not the token, so the token is checked on its
    // own.
    EXPECT_EQ(layer.kit.lastToken(), "sig-10001");
    EXPECT_EQ(layer.im->loginState(), LoginStatus::Logining);

    // The join call must follow from the login success. The joined event is raised by the test
    // itself, as the recording kit does not answer the join.
    layer.raise([](AgoraAPI &k) {
        k.onLoginSuccess(0, 0);
        k.onChannelJoined(QStringLiteral("c1"));
    });
    EXPECT_EQ(layer.kit.takeCalls(), QStringList{"channelJoin(c1)"});
    EXPECT_EQ(receivers.take(), QStringList({"loginSuccess", "channelJoined"}));
    EXPECT_EQ(log.lines(), QStringList({"I login success: c1", "I onChannelJoined"}));

    layer.raise([](AgoraAPI &k) { k.onChannelJoinFailed(QStringLiteral("c1"), 7); });
    EXPECT_EQ(receivers.take(), QStringList{"channelJoinFailed:7"});
    EXPECT_TRUE(log.lines().contains("E onChannelJoinFailed: 7"));
    // A failed channel join is reported and logged but starts no new login.
    EXPECT_EQ(logins(), 0);
}

TEST_F(LearnIMConnectionTest, FailuresSpendTheBudgetAndASuccessRestoresIt)
{
    layer.im->login(&receivers);
    // Clears the first login from the record so that the loop counts only re-logins.
    logins();
    layer.raise([](AgoraAPI &k) { k.onLoginSuccess(0, 0); });
    layer.kit.takeCalls();
    receivers.take();

    LogCapture log;
    // The success above leaves three attempts. The first three failures take the budget through 2,
    // 1 and 0 and each logs in again; the fourth finds 0, stays there and logs in no more.
    const QList<int64_t> budgetAfter = {2, 1, 0, 0};
    const QList<int> reloginsAfter = {1, 1, 1, 0};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        layer.raise([](AgoraAPI &k) { k.onLoginFailed(202); });
        // The receiver hears of every failure, including the last one, which brings no re-login.
        EXPECT_EQ(receivers.take(), QStringList{"loginFailed:202"});
        EXPECT_EQ(layer.im->retryTimes, budgetAfter[i]);
        EXPECT_EQ(logins(), reloginsAfter[i]);
    }
    EXPECT_EQ(log.lines().filter("login fail: 202").size(), 4);
    // The network coming back logs in although the budget is spent.
    layer.im->reconnectIM();
    EXPECT_EQ(logins(), 1);
    layer.raise([](AgoraAPI &k) { k.onLoginSuccess(0, 0); });
    // The reconnect itself does not refill the budget as far as this test checks; it is the login
    // success after it that must read 3.
    EXPECT_EQ(layer.im->retryTimes, 3);
}

TEST_F(LearnIMConnectionTest, ALostLoginLogsInAgainWithTheStoredReceivers)
{
    layer.im->login(&receivers, &receivers, &receivers, &receivers);
    layer.raise([](AgoraAPI &k) { k.onLoginSuccess(0, 0); });
    layer.kit.takeCalls();
    receivers.take();
    LogCapture log;
    // A logout with a code other than the kick-out's counts as a lost login: it spends one
    // attempt, 3 to 2, and logs in again at once.
    layer.raise([](AgoraAPI &k) { k.onLogout(5); });
    EXPECT_EQ(receivers.take(), QStringList{"logout"});
    EXPECT_EQ(log.lines(), QStringList{"I login out: 5"});
    EXPECT_EQ(layer.im->retryTimes, 2);
    EXPECT_EQ(logins(), 1);
    // The receivers are those stored at the classroom's login.
    layer.raise([](AgoraAPI &k) { k.onLoginSuccess(0, 0); });
    EXPECT_EQ(receivers.take(), QStringList{"loginSuccess"});
}

TEST_F(LearnIMConnectionTest, AKickOutEndsTheLoginUntilTheNextClassroom)
{
    layer.im->login(&receivers);
    layer.raise([](AgoraAPI &k) { k.onLoginSuccess(0, 0); });
    layer.kit.takeCalls();
    receivers.take();
    LogCapture log;
    // Code 103 is the kick-out: the receiver gets "kickout" in place of "logout", and no attempt
    // is spent.
    layer.raise([](AgoraAPI &k) { k.onLogout(103); });
    EXPECT_EQ(receivers.take(), QStringList{"kickout"});
    EXPECT_EQ(log.lines(), QStringList{"I kick out"});
    EXPECT_EQ(layer.im->retryTimes, 3);
    layer.im->reconnectIM();
    // The record was last emptied before the kick-out, so this 0 covers both the kick-out itself
    // and the reconnect after it.
    EXPECT_EQ(logins(), 0);
    layer.im->login(&receivers);
    // An explicit login from a classroom is accepted again, where reconnectIM() was refused.
    EXPECT_EQ(logins(), 1);
}

TEST_F(LearnIMConnectionTest, ReconnectOnlyFromLoggedOutOrFailed)
{
    struct Case
    {
        LoginStatus state;
        int logins;
    };
    // Logging in, logged in and kicked out all refuse: a second login would disturb the first two,
    // and a kicked-out user must wait for the next classroom.
    for (const Case &c :
         {Case{LoginStatus::UnLogin, 1}, Case{LoginStatus::LoginFailed, 1}, Case{LoginStatus::Logining, 0},
          Case{LoginStatus::LoginSuccess, 0}, Case{LoginStatus::LoginKicked, 0}}) {
        SCOPED_TRACE(int(c.state));
        // Set directly, without a callback, which also overwrites the state left behind by the
        // previous case's login.
        layer.gateway->loginState = c.state;
        layer.im->reconnectIM();
        EXPECT_EQ(logins(), c.logins);
    }
}

TEST_F(LearnIMConnectionTest, ALateLoginResultAfterLeavingTheRoomIsIgnored)
{
    layer.im->login(&receivers);
    layer.kit.takeCalls();
    layer.gateway->exitRoom();
    // Drops the calls made by leaving the room, so that the final check sees only what the late
    // results cause.
    layer.kit.takeCalls();
    // Both results arrive late. If they were handled, the success would join the channel and the
    // failure would spend an attempt and log in again.
    layer.raise([](AgoraAPI &k) {
        k.onLoginSuccess(0, 0);
        k.onLoginFailed(202);
    });
    EXPECT_EQ(receivers.take(), QStringList());
    EXPECT_TRUE(layer.kit.takeCalls().isEmpty());
    EXPECT_EQ(layer.im->loginState(), LoginStatus::UnLogin);
    EXPECT_EQ(layer.im->retryTimes, 3);
}

TEST_F(LearnIMConnectionTest, AnIncompleteIdentitySkipsTheLogin)
{
    // A second classroom whose lesson has no class id must not reuse the first one's channel.
    EXPECT_FALSE(layer.user.setClassroomIdentity("", "10001", "Ms T", "sig-10001"));
    // A refused identity also clears the stored one, so no part of the earlier class remains to
    // log in with.
    EXPECT_TRUE(layer.user.classId.isEmpty());
    EXPECT_TRUE(layer.user.imToken.isEmpty());
    EXPECT_TRUE(layer.user.learnIMUserId.isEmpty());
    LogCapture log;
    layer.im->login(&receivers);
    EXPECT_EQ(logins(), 0);
    EXPECT_EQ(layer.im->loginState(), LoginStatus::UnLogin);
    // Counted before the reconnect, so the single warning belongs to login().
    EXPECT_EQ(log.lines().filter(QRegularExpression("^W signalling login skipped")).size(), 1);
    // The state is UnLogin, from which a reconnect is normally allowed; here the missing identity
    // alone stops it.
    layer.im->reconnectIM();
    EXPECT_EQ(logins(), 0);
}

TEST_F(LearnIMConnectionTest, ClassroomIdentityTable)
{
    struct Case
    {
        const char *name;
        QString classId, userId, nickname, token;
        bool stored;
    };
    // Class, account and token are required; the nickname may be empty and the identity is still
    // stored.
    for (const Case &c :
         {Case{"complete", "c2", "10002", "N", "t", true}, Case{"without nickname", "c2", "10002", "", "t", true},
          Case{"without class", "", "10002", "N", "t", false}, Case{"without account", "c2", "", "N", "t", false},
          Case{"without token", "c2", "10002", "N", "", false}}) {
        SCOPED_TRACE(c.name);
        LearnUser user;
        // Starts from a complete identity, so that a refusal is seen to clear the old values and
        // not merely to skip the new ones.
        user.setClassroomIdentity("c1", "10001", "old", "old-token");
        EXPECT_EQ(user.setClassroomIdentity(c.classId, c.userId, c.nickname, c.token), c.stored);
        EXPECT_EQ(user.classId, c.stored ? c.classId : QString());
        EXPECT_EQ(user.imToken, c.stored ? c.token : QString());
        EXPECT_EQ(user.nickname, c.stored ? c.nickname : QString());
        EXPECT_EQ(user.hasClassroomIdentity(), c.stored);
    }
}

TEST_F(LearnIMConnectionTest, ClassroomUserStartsEmptyAndEndsWithItsClass)
{
    LearnUser fresh;
    EXPECT_TRUE(fresh.classId.isEmpty());
    EXPECT_EQ(fresh.shareWindowId(), -1);
    EXPECT_EQ(fresh.videoWidth, 1000.0);
    EXPECT_EQ(fresh.videoHeight, 800.0);
    EXPECT_TRUE(fresh.teacherVideoOpened());

    // The shared accessor reaches the open class's record, and nothing once the class ended (a
    // sign-out closes the classroom window).
    EXPECT_EQ(LearnUser::instance(), nullptr);
    // Opened on the shared signalling object. The fixture's layer has a user of its own, yet the
    // accessor was still null just above.
    std::unique_ptr<ClassroomSession> session = testsupport::openClass(*LearnIMUtil::instance());
    ASSERT_EQ(LearnUser::instance(), &session->user());
    LearnUser::instance()->setClassroomIdentity("c1", "10001", "Ms T", "sig");
    session.reset();
    EXPECT_EQ(LearnUser::instance(), nullptr);
    // The new class starts with a record of its own, so the identity set in the ended class does
    // not carry over.
    std::unique_ptr<ClassroomSession> next = testsupport::openClass(*LearnIMUtil::instance());
    EXPECT_FALSE(LearnUser::instance()->hasClassroomIdentity());
}

// The cache tells "nothing cached since login" (no value) from "cached, then cleared" (an empty
// list). Clearing before any page was cached leaves it without a value, pages 3 and 5 keep their
// order, and a new login takes even the empty list back to no value.
TEST_F(LearnIMConnectionTest, PageCache)
{
    layer.im->login();
    EXPECT_FALSE(layer.im->cachedPages().has_value());
    layer.im->clearCachedPageMessage();
    EXPECT_FALSE(layer.im->cachedPages().has_value());
    layer.im->cachePageMessage(3);
    layer.im->cachePageMessage(5);
    EXPECT_EQ(layer.im->cachedPages(), (QList<int64_t>{3, 5}));
    layer.im->clearCachedPageMessage();
    EXPECT_EQ(layer.im->cachedPages(), QList<int64_t>());
    layer.im->login();
    EXPECT_FALSE(layer.im->cachedPages().has_value());
}

TEST_F(LearnIMConnectionTest, RawEventLogLines)
{
    layer.im->login(&receivers, &receivers, &receivers, &receivers);
    layer.im->imDelegate = &receivers;
    LogCapture log;
    // The handlers are called directly, not through the kit, so each log line can be matched to
    // one call in order.
    layer.im->onChannelUserJoined("20001");
    layer.im->onChannelUserLeaved("20001");
    layer.im->onChannelLeaved();
    layer.im->onMessageSendError(505, 9);
    layer.im->onMessageSendSuccess(9);
    // An empty array is logged as received but yields no event for the receivers.
    layer.im->onMessageChannelReceive("20001", QVariant(QStringLiteral("[]")));
    layer.im->onMessageInstantReceive("20001", QVariant(QStringLiteral("[]")));
    layer.im->onChannelUserJoinedError();
    layer.im->onChannelUserLeavedError();
    layer.im->onMessageChannelReceiveError();
    layer.im->onMessageInstantReceiveError();
    EXPECT_EQ(
        log.lines(),
        QStringList({"I onChannelUserJoined: 20001", "I onChannelUserLeaved: 20001", "I onChannelLeaved",
                     "E onMessageSendError: 505: 9", "I onMessageSendSuccess: 9",
                     "I onMessageChannelReceive: 20001: []", "I onMessageInstantReceive: 20001: []",
                     "I onChannelUserJoinedError: useid = nil", "I onChannelUserLeavedError: useid = nil",
                     "I onMessageChannelReceiveError: useid = nil", "I onMessageInstantReceiveError: useid = nil"}));
    // Only four of the eleven calls reach a receiver; leaving the channel, the two empty messages
    // and the four calls without a user id end in the log.
    EXPECT_EQ(receivers.take(),
              QStringList({"userJoined:20001", "userLeaved:20001", "sendError:505:9", "sendSuccess:9"}));
}

TEST_F(LearnIMConnectionTest, OpeningAClassroomDropsStrokesHeldFromTheLastOne)
{
    layer.im->login(&receivers);
    LearnIMMessage held;
    held.stroke.page = 4;
    ASSERT_TRUE(layer.session->board().hold(held));
    // A reconnect is refused while a login is in progress, so the state is moved to failed first.
    layer.gateway->loginState = LoginStatus::LoginFailed;
    layer.im->reconnectIM();
    // Two, because the record has not been read since the first login: that one and the reconnect.
    EXPECT_EQ(logins(), 2);
    EXPECT_EQ(layer.session->board().count(), 1); // a re-login within the class keeps them
    // The next classroom opens its own class.
    layer.gateway->loginState = LoginStatus::UnLogin;
    std::unique_ptr<ClassroomSession> next = testsupport::openClass(*layer.im);
    layer.im->login(&receivers);
    // Held strokes belong to the session's own board, so the check reads the new session and not
    // the fixture's.
    EXPECT_EQ(next->board().count(), 0);
}

} // namespace
