// The gateway against fake kits: signalling state and delivery on the main thread, sends, the
// media call sequences, room events and the bounded channel-key renewal.
#include "modules/learn/vendor/LearnVendorKit.h"

#include "support/FakeRtcEngine.h"
#include "support/FakeSignallingKit.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

#include <memory>

namespace {

// The application object lives on the thread that created it, which is the one the tests run on.
bool onMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Writes down the signalling callbacks as text in the order they arrive, so a test can compare a
// whole sequence at once, and an unexpected extra call fails it as surely as a missing one. The
// callbacks go through note, which also checks the thread.
class RecordingIM : public QObject, public LearnRawIMDelegate
{
public:
    QStringList events;
    // Once set it stays set, so a single callback on the wrong thread is still visible when the
    // test ends.
    bool calledOffMain = false;

    void note(const QString &event)
    {
        calledOffMain = calledOffMain || !onMainThread();
        events.append(event);
    }
    void onLoginSuccess() override { note("loginSuccess"); }
    void onLoginFailed(uint64_t code) override { note(QString("loginFailed:%1").arg(code)); }
    void onLoginout(uint64_t code) override { note(QString("loginout:%1").arg(code)); }
    void onKickout() override { note("kickout"); }
    void onChannelJoined() override { note("channelJoined"); }
    void onChannelJoinFailed(uint64_t code) override { note(QString("channelJoinFailed:%1").arg(code)); }
    void onChannelLeaved() override { note("channelLeaved"); }
    void onChannelUserJoined(const QString &u) override { note("userJoined:" + u); }
    void onChannelUserLeaved(const QString &u) override { note("userLeaved:" + u); }
    void onMessageSendError(uint64_t code, int64_t seq) override
    {
        note(QString("sendError:%1:%2").arg(code).arg(seq));
    }
    void onMessageSendSuccess(int64_t seq) override { note(QString("sendSuccess:%1").arg(seq)); }
    void onMessageChannelReceive(const QString &u, const QVariant &m) override
    {
        // The type name is part of the text, as in "channelMsg:20001:hello:QString", so a payload
        // that reads the same but arrives as another type fails the comparison.
        note(QString("channelMsg:%1:%2:%3").arg(u, m.toString(), m.typeName()));
    }
    void onMessageInstantReceive(const QString &u, const QVariant &m) override
    {
        note(QString("instantMsg:%1:%2").arg(u, m.toString()));
    }
    void onChannelUserList(const QStringList &uids) override { note("userList:" + uids.join(',')); }
    void onChannelUserJoinedError() override { note("userJoinedError"); }
    void onChannelUserLeavedError() override { note("userLeavedError"); }
    void onMessageChannelReceiveError() override { note("channelMsgError"); }
    void onMessageInstantReceiveError() override { note("instantMsgError"); }
};

// The room counterpart of RecordingIM. It does not watch the thread, since these tests drive the
// engine's events from the main thread themselves.
class RecordingRoom : public QObject, public LearnRoomRelevant
{
public:
    QStringList events;
    // Owns the view the gateway handed over. A further remoteVideoReady deletes the previous view,
    // so a test must not keep a pointer to the older one.
    std::unique_ptr<QWidget> lastView;

    void tokenExpired() override { events.append("tokenExpired"); }
    void enterRoomSuccess() override { events.append("enterRoomSuccess"); }
    void enterRoomFailedWithMsg(const QString &msg) override { events.append("enterRoomFailed:" + msg); }
    void remoteVideoReadyWithView(QWidget *view, const QString &userId) override
    {
        lastView.reset(view);
        events.append("remoteVideoReady:" + userId);
    }
    void remoteVideoLeaveWithUserId(const QString &userId) override { events.append("remoteVideoLeave:" + userId); }
    void leaveRoomSuccess() override { events.append("leaveRoomSuccess"); }
    void leaveRoomFailedWithMsg(const QString &msg) override { events.append("leaveRoomFailed:" + msg); }
    void localVideoReady() override { events.append("localVideoReady"); }
};

// A room receiver that answers only what it must.
class MinimalRoom : public QObject, public LearnRoomRelevant
{
public:
    int expired = 0;
    void tokenExpired() override { ++expired; }
};

// Records device changes and volume as text. The three device callbacks carry no arguments, so the
// order of the entries tells which changes were passed on.
class RecordingTestDelegate : public QObject, public LearnTestDelegate
{
public:
    QStringList events;
    void onMicrophoneVolume(int64_t volume) override { events.append(QString("volume:%1").arg(volume)); }
    void microphoneDevicesChanged() override { events.append("microphones"); }
    void speakerDevicesChanged() override { events.append("speakers"); }
    void cameraDevicesChanged() override { events.append("cameras"); }
};

// One gateway over a fake engine and a fake kit, with a recorder for each side. A test calls the
// gateway, reads the calls the fakes recorded, raises kit events and compares what the recorders
// got. The gateway is declared last, so it is destroyed while the objects it points to still
// exist.
class LearnVendorKitTest : public ::testing::Test
{
protected:
    FakeRtcEngine engine;
    FakeSignallingKit kit;
    RecordingIM im;
    RecordingRoom room;
    // The open class's account and channel, as a class's session holds them.
    LearnChannelState channel;
    // This initializer runs gatewayOf, which uses the engine, the kit and the channel. They have
    // to stay declared above it to be constructed by then.
    std::unique_ptr<LearnVendorKit> gateway = gatewayOf(channel);

    std::unique_ptr<LearnVendorKit> gatewayOf(LearnChannelState &state)
    {
        auto created = std::make_unique<LearnVendorKit>(&engine, &kit);
        created->setChannelState(&state);
        return created;
    }

    // Lets the main thread run what the kit thread posted.
    void drain()
    {
        // Handling one event may post another, so a single pass may not be enough. Five passes do
        // for the few events most tests raise; a flood is delivered in slices and needs waitUntil
        // instead.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    // Raises the events on the kit's thread and then lets the main thread handle them. A test that
    // has to act between those two steps calls raiseOnKitThread and drain itself.
    void raise(const std::function<void(AgoraAPI &)> &events)
    {
        kit.raiseOnKitThread(events);
        drain();
    }

    // Brings the gateway to the state of a running class. No joinChannel call is needed, because
    // the kit's joined event is what sets the channel. The parameter hides the fixture's channel
    // member, which still receives the name through the gateway.
    void loginAndJoin(const QString &account = "10001", const QString &channel = "c1")
    {
        gateway->agoraLogin(account, "token-secret", &im);
        raise([&](AgoraAPI &k) {
            k.onLoginSuccess(0, 0);
            k.onChannelJoined(channel);
        });
        // Drops the calls and events of the setup, so that a test can compare complete lists of
        // its own.
        kit.takeCalls();
        im.events.clear();
    }
};

TEST_F(LearnVendorKitTest, CreationMakesTheGatewayTheEnginesDelegate)
{
    // The engine was given no delegate by the fixture; the gateway's constructor registers itself.
    EXPECT_EQ(engine.delegate, gateway.get());
    EXPECT_EQ(gateway->loginState, LoginStatus::UnLogin);
    EXPECT_FALSE(gateway->channelID().has_value());
    EXPECT_EQ(gateway->defaultLocalVideoFrame, QRectF(0, 0, 260, 194));
    EXPECT_EQ(gateway->defaultRemoteVideoFrame, QRectF(0, 0, 260, 194));
    // Raw values outside the known states give no value instead of a wrong state: 4 is still
    // LoginKicked, 5 is nothing.
    EXPECT_FALSE(loginStatusFromRawValue(5).has_value());
    EXPECT_EQ(loginStatusFromRawValue(4), LoginStatus::LoginKicked);
}

TEST_F(LearnVendorKitTest, ASecondLoginWhileLoggingInCallsTheKitOnce)
{
    RecordingIM other;
    gateway->agoraLogin("10001", "token-a", &im);
    // This call comes while the first login is pending and is dropped as a whole. Token, account
    // and receiver all stay those of the first call, as the checks below show one by one.
    gateway->agoraLogin("20001", "token-b", &other);

    EXPECT_EQ(kit.calls(), QStringList{"login2(10001,0,,10,3)"});
    // The token is not part of the recorded call text, so it is compared separately.
    EXPECT_EQ(kit.lastToken(), "token-a");
    EXPECT_EQ(gateway->loginState, LoginStatus::Logining);
    EXPECT_EQ(gateway->userId(), "10001");
    EXPECT_EQ(gateway->imDelegate.get(), &im);

    raise([](AgoraAPI &k) { k.onLoginSuccess(0, 0); });
    EXPECT_EQ(im.events, QStringList{"loginSuccess"});
    EXPECT_TRUE(other.events.isEmpty());
}

TEST_F(LearnVendorKitTest, LoginStateFollowsTheKitsEvents)
{
    // The events the kit raises after a login has started, and the state and receiver calls they
    // must lead to.
    struct Case
    {
        const char *name;
        std::function<void(AgoraAPI &)> events;
        LoginStatus state;
        QStringList delegateCalls;
    };
    // Three logout codes part ways here after the same successful login: 101 leaves the state and
    // the receiver alone, 103 becomes a kick-out, and 102 resets the state and passes its code on.
    const QList<Case> cases = {
        {"success", [](AgoraAPI &k) { k.onLoginSuccess(1, 2); }, LoginStatus::LoginSuccess, {"loginSuccess"}},
        {"failure", [](AgoraAPI &k) { k.onLoginFailed(202); }, LoginStatus::LoginFailed, {"loginFailed:202"}},
        {"own logout 101 changes nothing",
         [](AgoraAPI &k) {
             k.onLoginSuccess(0, 0);
             k.onLogout(101);
         },
         LoginStatus::LoginSuccess,
         {"loginSuccess"}},
        {"kick-out 103",
         [](AgoraAPI &k) {
             k.onLoginSuccess(0, 0);
             k.onLogout(103);
         },
         LoginStatus::LoginKicked,
         {"loginSuccess", "kickout"}},
        {"other logout code",
         [](AgoraAPI &k) {
             k.onLoginSuccess(0, 0);
             k.onLogout(102);
         },
         LoginStatus::UnLogin,
         {"loginSuccess", "loginout:102"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingIM receiver;
        // A new gateway for each case, because the login state would otherwise carry over: after
        // the first case it would be LoginSuccess instead of the fresh start the next one expects.
        LearnVendorKit fresh(&engine, &kit);
        LearnChannelState freshChannel;
        fresh.setChannelState(&freshChannel);
        fresh.agoraLogin("10001", "token", &receiver);
        EXPECT_EQ(fresh.loginState, LoginStatus::Logining);
        kit.raiseOnKitThread(c.events);
        drain();
        EXPECT_EQ(fresh.loginState, c.state);
        EXPECT_EQ(receiver.events, c.delegateCalls);
    }
}

// Logining is the state that blocks a further login. After a failure the state has moved on, so
// the second call reaches the kit and the recorded calls number two.
TEST_F(LearnVendorKitTest, ALoginAfterAnyResultRunsAgain)
{
    gateway->agoraLogin("10001", "t", &im);
    raise([](AgoraAPI &k) { k.onLoginFailed(203); });
    gateway->agoraLogin("10001", "t", &im);
    EXPECT_EQ(kit.calls().size(), 2);
    EXPECT_EQ(gateway->loginState, LoginStatus::Logining);
}

TEST_F(LearnVendorKitTest, KitEventsReachTheDelegateOnTheMainThreadInOrder)
{
    gateway->agoraLogin("10001", "t", &im);
    // The expected list starts with the two login events and then follows the loop below step for
    // step. With 100 messages, 10 arrivals and one departure it comes to 113 entries.
    QStringList expected{"loginSuccess", "channelJoined"};
    kit.raiseOnKitThread([](AgoraAPI &k) {
        k.onLoginSuccess(0, 0);
        k.onChannelJoined(QString("c1"));
        for (int i = 0; i < 100; ++i) {
            k.onMessageChannelReceive("c1", QString("20001"), 0, QString::number(i));
            // An arrival is mixed in after messages 0, 10, 20 and so on up to 90. If messages and
            // presence were delivered through separate queues, their order relative to each other
            // would be lost and the comparison would fail.
            if (i % 10 == 0)
                k.onChannelUserJoined(QString("2%1").arg(i), 0);
        }
        k.onChannelUserLeaved(QString("20001"), 0);
    });
    for (int i = 0; i < 100; ++i) {
        expected.append(QString("channelMsg:20001:%1:QString").arg(i));
        if (i % 10 == 0)
            expected.append(QString("userJoined:2%1").arg(i));
    }
    expected.append("userLeaved:20001");

    // Nothing has run on the kit's thread: it all waits for the main thread.
    EXPECT_TRUE(im.events.isEmpty());
    // The state, too, changes on the main thread and not where the kit raised the event, so it
    // still shows the pending login.
    EXPECT_EQ(gateway->loginState, LoginStatus::Logining);
    ASSERT_TRUE(testsupport::waitUntil([&] { return im.events.size() >= expected.size(); }));
    EXPECT_EQ(im.events, expected);
    EXPECT_FALSE(im.calledOffMain);
    EXPECT_EQ(gateway->channelID(), QString("c1"));
}

// A receiver that takes 1 ms over each channel message.
class SlowIM : public RecordingIM
{
public:
    void onMessageChannelReceive(const QString &u, const QVariant &m) override
    {
        QElapsedTimer spent;
        spent.start();
        // Spins instead of sleeping, so a message takes about 1 ms; a sleep could last much longer
        // and make the number handled in a slice hard to bound.
        while (spent.elapsed() < 1) {}
        RecordingIM::onMessageChannelReceive(u, m);
    }
};

TEST_F(LearnVendorKitTest, AFloodOfMessagesIsTakenASliceATurn)
{
    SlowIM slow;
    gateway->agoraLogin("10001", "t", &slow);
    raise([](AgoraAPI &k) {
        k.onLoginSuccess(0, 0);
        k.onChannelJoined(QString("c1"));
    });
    // The login and join entries go, so that the size of the list is the number of flood messages
    // delivered.
    slow.events.clear();
    const int count = 200;
    // At 1 ms or more for a message, handling 200 of them in one go would hold the main thread for
    // at least 200 ms.
    kit.raiseOnKitThread([&](AgoraAPI &k) {
        for (int i = 0; i < count; ++i)
            k.onMessageChannelReceive("c1", QString("20001"), 0, QString::number(i));
    });
    // One turn of the main thread takes a slice, not the flood: other work gets its turn.
    QCoreApplication::processEvents();
    const qsizetype firstTurn = slow.events.size();
    // The first turn has to make some progress; a slice that delivered nothing would let the queue
    // stand still.
    EXPECT_GE(firstTurn, 1);
    // A message costs at least 1 ms, so a slice of N ms has room for N of them, plus the one
    // already begun when the time runs out.
    EXPECT_LE(firstTurn, LearnVendorKit::kDeliverySliceMs + 1);
    // The rest follows, in order.
    ASSERT_TRUE(testsupport::waitUntil([&] { return slow.events.size() >= count; }));
    QStringList expected;
    for (int i = 0; i < count; ++i)
        expected.append(QString("channelMsg:20001:%1:QString").arg(i));
    EXPECT_EQ(slow.events, expected);
}

TEST_F(LearnVendorKitTest, MessagesOfTheSignedInAccountAreDropped)
{
    loginAndJoin("10001");
    // Four situations are mixed: messages from the own account vanish without a callback, a
    // message without text arrives with an empty one, an event without an account becomes the
    // matching error callback, and the user list is passed on unfiltered with the own account in
    // it.
    raise([](AgoraAPI &k) {
        k.onMessageChannelReceive("c1", QString("10001"), 0, QString("own"));
        k.onMessageInstantReceive(QString("10001"), 0, QString("own"));
        k.onMessageChannelReceive("c1", QString("20001"), 0, QString("hello"));
        k.onMessageInstantReceive(QString("20001"), 0, std::nullopt);
        k.onMessageChannelReceive("c1", std::nullopt, 0, QString("x"));
        k.onMessageInstantReceive(std::nullopt, 0, QString("x"));
        k.onChannelUserJoined(std::nullopt, 0);
        k.onChannelUserLeaved(std::nullopt, 0);
        // The names are reported and the numeric ids beside them are not: the receiver gets
        // "10001,20001". Dropping the own account applies to messages, not to this list.
        k.onChannelUserList({"10001", "20001"}, {10001, 20001});
    });
    EXPECT_EQ(im.events,
              (QStringList{"channelMsg:20001:hello:QString", "instantMsg:20001:", "channelMsgError", "instantMsgError",
                           "userJoinedError", "userLeavedError", "userList:10001,20001"}));
}

TEST_F(LearnVendorKitTest, SendsCarryTheSequenceAsMessageIdAndGetItBack)
{
    loginAndJoin("10001", "c1");
    // The signalling layer hands over n + 1 for envelope sequence n; the id is that number.
    const int64_t envelopeSequence = 41;
    // The id goes to the kit as text: 41 + 1 is sent as "42", and the kit's result for "42" comes
    // back below as the number 42.
    gateway->agoraSendMessageByChannel("{\"a\":1}", envelopeSequence + 1);
    gateway->agoraSendMessageToUser("20001", "peer", 43);
    EXPECT_EQ(kit.takeCalls(),
              (QStringList{"messageChannelSend(c1,{\"a\":1},42)", "messageInstantSend(20001,0,peer,43)"}));

    // Ids are turned back into numbers. "42", "43" and "-7" give their values, while "abc" and a
    // missing id both give 0, so the receiver still hears of the result but can't match it to a
    // send.
    raise([](AgoraAPI &k) {
        k.onMessageSendSuccess(QString("42"));
        k.onMessageSendError(QString("43"), 504);
        k.onMessageSendSuccess(QString("abc"));
        k.onMessageSendSuccess(std::nullopt);
        k.onMessageSendError(QString("-7"), 1);
    });
    EXPECT_EQ(im.events,
              (QStringList{"sendSuccess:42", "sendError:504:43", "sendSuccess:0", "sendSuccess:0", "sendError:1:-7"}));
}

TEST_F(LearnVendorKitTest, AChannelSendWithoutAChannelGoesNowhereAndFails)
{
    gateway->agoraLogin("10001", "t", &im);
    raise([](AgoraAPI &k) { k.onLoginSuccess(0, 0); });
    // Clears the login's traces, so that the checks below see just the effect of the send.
    im.events.clear();
    kit.takeCalls();

    // Logged in but not joined: the gateway has no channel name, so it makes no kit call and
    // reports the failure itself. The report is posted, so a caller is not called back from inside
    // its own send.
    gateway->agoraSendMessageByChannel("hello", 5);
    EXPECT_TRUE(kit.calls().isEmpty());
    EXPECT_TRUE(im.events.isEmpty()) << "reported later, like the kit's own results";
    drain();
    EXPECT_EQ(im.events, QStringList{QString("sendError:%1:5").arg(LearnVendorKit::kMessageSendErrorNotInChannel)});
}

TEST_F(LearnVendorKitTest, LeavingWith602ClearsTheChannelAndNothingElseDoes)
{
    loginAndJoin("10001", "c1");
    // Code 603 is a leave that does not end the membership as far as the gateway is concerned, so
    // the channel name stays and sends would still go to it.
    raise([](AgoraAPI &k) { k.onChannelLeaved("c1", 603); });
    EXPECT_EQ(gateway->channelID(), QString("c1"));
    raise([](AgoraAPI &k) { k.onLogout(102); });
    EXPECT_EQ(gateway->channelID(), QString("c1")) << "a logout does not leave the channel";
    raise([](AgoraAPI &k) { k.onChannelLeaved("c1", 602); });
    EXPECT_FALSE(gateway->channelID().has_value());
    // The receiver is not told of a leave for either code; the effect shows in channelID alone.
    EXPECT_FALSE(im.events.contains("channelLeaved"));

    // A joined event without a name still reaches the receiver, but there is nothing to store, so
    // the channel stays empty.
    raise([](AgoraAPI &k) { k.onChannelJoined(std::nullopt); });
    EXPECT_FALSE(gateway->channelID().has_value());
    EXPECT_TRUE(im.events.contains("channelJoined"));
}

// Each class's login writes its account and channel into that class's state: what a closed class's
// login reports late never reaches the next class, and without an open class there is no channel.
TEST_F(LearnVendorKitTest, AClassesChannelAndAccountStayWithThatClass)
{
    loginAndJoin("10001", "c1");
    EXPECT_EQ(channel.userId, "10001");
    gateway->exitRoom();

    LearnChannelState second;
    // From here on the gateway reads and writes the second state. The account and channel seem to
    // disappear because the new state is empty, while the first keeps its account, as checked
    // further down.
    gateway->setChannelState(&second);
    EXPECT_FALSE(gateway->channelID().has_value());
    EXPECT_TRUE(gateway->userId().isEmpty());
    gateway->agoraLogin("10002", "t", &im);
    raise([](AgoraAPI &k) {
        k.onLoginSuccess(0, 0);
        k.onChannelJoined(QString("c2"));
    });
    EXPECT_EQ(gateway->channelID(), QString("c2"));
    EXPECT_EQ(gateway->userId(), "10002");
    EXPECT_EQ(channel.userId, "10001");

    // The first class's leave, confirmed only now, clears nothing of the second's.
    kit.takeCalls();
    raise([](AgoraAPI &k) { k.onChannelLeaved("c1", 602); });
    EXPECT_EQ(gateway->channelID(), QString("c2"));
    // The send proves more than the getter: the name that goes out to the kit is the second
    // class's as well.
    gateway->agoraSendMessageByChannel("hello", 4);
    EXPECT_EQ(kit.calls(), QStringList{"messageChannelSend(c2,hello,4)"});

    // The class's state is gone with its session: the gateway has no channel to send to.
    gateway->setChannelState(nullptr);
    EXPECT_FALSE(gateway->channelID().has_value());
    {
        LearnChannelState third;
        gateway->setChannelState(&third);
        // Written straight into the state, without the gateway, and yet visible through it: the
        // gateway keeps no copy of the channel name.
        third.channelID = QString("c3");
        EXPECT_EQ(gateway->channelID(), QString("c3"));
    }
    // The state was destroyed while still set. The gateway notices this and reports no channel, so
    // a session may end without calling setChannelState(nullptr) first.
    EXPECT_FALSE(gateway->channelID().has_value());
}

TEST_F(LearnVendorKitTest, JoinAndLeaveGoToTheKit)
{
    loginAndJoin("10001", "c1");
    gateway->joinChannel("c2");
    // Leaves c1 and not c2: joinChannel alone does not change the stored name, which moves on when
    // the kit reports the join.
    gateway->leaveChannel();
    gateway->agoraLogout();
    EXPECT_EQ(kit.calls(), (QStringList{"channelJoin(c2)", "channelLeave(c1)", "logout"}));
    EXPECT_EQ(gateway->loginState, LoginStatus::LoginSuccess) << "the state follows the kit's logout event";
}

TEST_F(LearnVendorKitTest, AReleasedDelegateMissesTheCallButTheStateStillChanges)
{
    auto receiver = std::make_unique<RecordingIM>();
    gateway->agoraLogin("10001", "t", receiver.get());
    // The receiver disappears between the login call and its result. The gateway has to find its
    // reference empty, skip the callback and still carry on with its own state.
    receiver.reset();
    raise([](AgoraAPI &k) {
        k.onLoginSuccess(0, 0);
        k.onChannelJoined(QString("c1"));
    });
    EXPECT_EQ(gateway->loginState, LoginStatus::LoginSuccess);
    EXPECT_EQ(gateway->channelID(), QString("c1"));
}

TEST_F(LearnVendorKitTest, ExitRoomLeavesEverythingAndForgetsTheChannel)
{
    loginAndJoin("10001", "c1");
    gateway->enterRoom("r1", 10001, "media-key", &room);
    // Drops the recorded join, so that the list below holds just what exitRoom does.
    engine.takeCalls();

    gateway->exitRoom();
    // One call ends three things: the media channel, the signalling channel and the login. The
    // channel name must be read before it is cleared, as the kit is still told to leave c1.
    EXPECT_EQ(engine.takeCalls(), QStringList{"leaveChannel"});
    EXPECT_EQ(kit.takeCalls(), (QStringList{"channelLeave(c1)", "logout"}));
    // Unlike agoraLogout, exitRoom does not wait for the kit's logout event to reset the state.
    EXPECT_EQ(gateway->loginState, LoginStatus::UnLogin);
    EXPECT_FALSE(gateway->channelID().has_value());
    EXPECT_TRUE(room.events.isEmpty());
    // The engine accepted the leave earlier but had not finished it. The room hears of success
    // when the engine completes, even though the gateway has already forgotten the channel.
    engine.completeLeave();
    EXPECT_EQ(room.events, QStringList{"leaveRoomSuccess"});

    // A send after the class closed reaches no channel.
    gateway->agoraSendMessageByChannel("late", 9);
    drain();
    EXPECT_TRUE(kit.calls().isEmpty());
    EXPECT_TRUE(im.events.contains(QString("sendError:%1:9").arg(LearnVendorKit::kMessageSendErrorNotInChannel)));
}

TEST_F(LearnVendorKitTest, ExitRoomReportsARefusedLeaveAndStillLogsOut)
{
    gateway->enterRoom("r1", 1, "k", &room);
    // With a non-zero result no completion follows, so the failure is reported before exitRoom
    // returns. The signalling side is shut down regardless; a refused media leave must not keep
    // the account logged in.
    engine.leaveResult = -18;
    gateway->exitRoom();
    EXPECT_EQ(room.events, QStringList{"leaveRoomFailed:离开频道调用失败: -18"});
    EXPECT_EQ(kit.calls(), (QStringList{"channelLeave()", "logout"}));
    EXPECT_EQ(gateway->loginState, LoginStatus::UnLogin);
}

TEST_F(LearnVendorKitTest, LoginResultsArrivingAfterExitRoomAreIgnored)
{
    // Events that are already queued for the main thread when the class closes.
    struct Case
    {
        const char *name;
        std::function<void(AgoraAPI &)> late;
    };
    const QList<Case> cases = {
        {"success then join",
         [](AgoraAPI &k) {
             k.onLoginSuccess(0, 0);
             k.onChannelJoined(QString("c1"));
         }},
        {"failure", [](AgoraAPI &k) { k.onLoginFailed(203); }},
        {"logout", [](AgoraAPI &k) { k.onLogout(102); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingIM receiver;
        LearnVendorKit fresh(&engine, &kit);
        LearnChannelState freshChannel;
        fresh.setChannelState(&freshChannel);
        // The login is still pending when the room is left, so whatever result arrives belongs to
        // a class that no longer exists.
        fresh.agoraLogin("10001", "t", &receiver);
        // Raised by the kit before the class closed, handled on the main thread after.
        kit.raiseOnKitThread(c.late);
        fresh.exitRoom();
        drain();
        EXPECT_EQ(fresh.loginState, LoginStatus::UnLogin);
        EXPECT_FALSE(fresh.channelID().has_value());
        EXPECT_TRUE(receiver.events.isEmpty()) << receiver.events.join(' ').toStdString();
    }

    // The next class logs in normally.
    gateway->agoraLogin("10001", "t", &im);
    // Closing the room during the login must also lift the block on a second login; otherwise the
    // next call would be ignored as a repeat and its success would go unreported.
    gateway->exitRoom();
    gateway->agoraLogin("10001", "t", &im);
    raise([](AgoraAPI &k) { k.onLoginSuccess(0, 0); });
    EXPECT_EQ(im.events, QStringList{"loginSuccess"});
    EXPECT_EQ(gateway->loginState, LoginStatus::LoginSuccess);
}

TEST_F(LearnVendorKitTest, MediaOperationsMakeTheirEngineCalls)
{
    // An operation on the gateway and the exact engine calls it must make, in order.
    struct Case
    {
        const char *name;
        std::function<void(LearnVendorKit &)> operation;
        QStringList calls;
    };
    // The order within a list matters. Opening the camera enables it before the preview starts,
    // and closing undoes that in reverse. Sharing sets the video profile to 40 before the capture
    // starts, and stopping sets it back to 30 first. The window handle appears in decimal: 0x1234
    // is 4660, and 0 shares the whole screen.
    const QList<Case> cases = {
        {"open local video", [](LearnVendorKit &g) { g.openLocalVideo(); }, {"enableLocalVideo(true)", "startPreview"}},
        {"close local video",
         [](LearnVendorKit &g) { g.closeLocalVideo(); },
         {"stopPreview", "enableLocalVideo(false)"}},
        {"share a window",
         [](LearnVendorKit &g) { g.shareScreen(0x1234); },
         {"setVideoProfile(40,false)", "startScreenCapture(4660)"}},
        {"share the screen",
         [](LearnVendorKit &g) { g.shareScreen(0); },
         {"setVideoProfile(40,false)", "startScreenCapture(0)"}},
        {"stop sharing",
         [](LearnVendorKit &g) { g.stopScreenShare(); },
         {"setVideoProfile(30,false)", "stopScreenCapture"}},
        {"enable audio", [](LearnVendorKit &g) { g.enableLocalAudio(); }, {"enableAudio"}},
        {"open local audio", [](LearnVendorKit &g) { g.openLocalAudio(); }, {"muteLocalAudioStream(false)"}},
        {"close local audio", [](LearnVendorKit &g) { g.closeLocalAudio(); }, {"muteLocalAudioStream(true)"}},
        {"open remote audio",
         [](LearnVendorKit &g) { g.openRemoteAudio("1001"); },
         {"muteRemoteAudioStream(1001,false)"}},
        {"close remote audio",
         [](LearnVendorKit &g) { g.closeRemoteAudio("1001"); },
         {"muteRemoteAudioStream(1001,true)"}},
        {"open remote video", [](LearnVendorKit &g) { g.openRemoteVideo("7"); }, {"muteRemoteVideoStream(7,false)"}},
        {"close remote video", [](LearnVendorKit &g) { g.closeRemoteVideo("7"); }, {"muteRemoteVideoStream(7,true)"}},
        {"remote ids that are not numbers",
         [](LearnVendorKit &g) {
             // User ids come as text and must consist of digits alone. The list includes forms a
             // lenient parser might accept, such as " 12" and "+3", and a number too large for an
             // integer. None of them may lead to an engine call.
             for (const char *id : {"abc", "", "-1", " 12", "12 ", "+3", "99999999999999999999999"}) {
                 g.openRemoteAudio(id);
                 g.closeRemoteVideo(id);
             }
         },
         {}},
        {"mix a file",
         [](LearnVendorKit &g) { g.playMixAudio("/tmp/a.mp3"); },
         {"startAudioMixing(/tmp/a.mp3,false,false,-1)"}},
        {"pause, resume, stop mixing",
         [](LearnVendorKit &g) {
             g.pauseMixAudio();
             g.resumeMixAudio();
             g.stopMixAudio();
         },
         {"pauseAudioMixing", "resumeAudioMixing", "stopAudioMixing"}},
        {"recording",
         [](LearnVendorKit &g) {
             g.startRecording("rk");
             g.stopRecording("rk");
         },
         {"startRecordingService", "stopRecordingService"}},
        {"renew key", [](LearnVendorKit &g) { g.renewChannelKey("new-key"); }, {"renewChannelKey"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the fake's record, so calls from before this operation are not counted as its
        // own.
        engine.takeCalls();
        c.operation(*gateway);
        EXPECT_EQ(engine.takeCalls(), c.calls);
    }
    // The recorded texts leave the keys out, so they are checked here. They hold the values of the
    // last cases that passed one: "new-key" from the renewal and "rk" from the recording.
    EXPECT_EQ(engine.lastChannelKey, "new-key");
    EXPECT_EQ(engine.lastRecordingKey, "rk");
}

TEST_F(LearnVendorKitTest, MediaOperationsAnswerTheEnginesCode)
{
    // Each operation, and the engine call whose failure it must pass on.
    struct Case
    {
        const char *failing;
        std::function<int(LearnVendorKit &)> operation;
    };
    // An operation made of two engine calls appears once for each of them. openLocalVideo, for
    // instance, must report a failing enableLocalVideo as well as a failing startPreview, so
    // neither code may be lost behind the other.
    const QList<Case> cases = {
        {"enableAudio", [](LearnVendorKit &g) { return g.enableLocalAudio(); }},
        {"muteLocalAudioStream", [](LearnVendorKit &g) { return g.openLocalAudio(); }},
        {"muteLocalAudioStream", [](LearnVendorKit &g) { return g.closeLocalAudio(); }},
        {"muteRemoteAudioStream", [](LearnVendorKit &g) { return g.openRemoteAudio("1001"); }},
        {"muteRemoteAudioStream", [](LearnVendorKit &g) { return g.closeRemoteAudio("1001"); }},
        {"muteRemoteVideoStream", [](LearnVendorKit &g) { return g.openRemoteVideo("7"); }},
        {"muteRemoteVideoStream", [](LearnVendorKit &g) { return g.closeRemoteVideo("7"); }},
        {"startAudioMixing", [](LearnVendorKit &g) { return g.playMixAudio("/tmp/a.mp3"); }},
        {"pauseAudioMixing", [](LearnVendorKit &g) { return g.pauseMixAudio(); }},
        {"resumeAudioMixing", [](LearnVendorKit &g) { return g.resumeMixAudio(); }},
        {"stopAudioMixing", [](LearnVendorKit &g) { return g.stopMixAudio(); }},
        {"startRecordingService", [](LearnVendorKit &g) { return g.startRecording("rk"); }},
        {"stopRecordingService", [](LearnVendorKit &g) { return g.stopRecording("rk"); }},
        {"enableLocalVideo", [](LearnVendorKit &g) { return g.openLocalVideo(); }},
        {"startPreview", [](LearnVendorKit &g) { return g.openLocalVideo(); }},
        {"stopPreview", [](LearnVendorKit &g) { return g.closeLocalVideo(); }},
        {"enableLocalVideo", [](LearnVendorKit &g) { return g.closeLocalVideo(); }},
        {"startScreenCapture", [](LearnVendorKit &g) { return g.shareScreen(0); }},
        {"stopScreenCapture", [](LearnVendorKit &g) { return g.stopScreenShare(); }},
        {"renewChannelKey", [](LearnVendorKit &g) { return g.renewChannelKey("k"); }},
        {"setDevice", [](LearnVendorKit &g) { return g.setDevice(0, "mic-1"); }},
        {"monitorDeviceChange", [](LearnVendorKit &g) { return g.monitorDeviceChange(true); }},
        {"enableLocalVideo", [](LearnVendorKit &g) { return g.setLocalVideoEnabled(true); }},
        {"startRecordingDeviceTest", [](LearnVendorKit &g) { return g.startRecordingDeviceTest(200); }},
        {"stopRecordingDeviceTest", [](LearnVendorKit &g) { return g.stopRecordingDeviceTest(); }},
        {"startPlaybackDeviceTest", [](LearnVendorKit &g) { return g.startPlaybackDeviceTest("/tmp/v.mp3"); }},
        {"stopPlaybackDeviceTest", [](LearnVendorKit &g) { return g.stopPlaybackDeviceTest(); }},
        {"startCaptureDeviceTest", [](LearnVendorKit &g) { return g.startCaptureDeviceTest(nullptr); }},
        {"stopCaptureDeviceTest", [](LearnVendorKit &g) { return g.stopCaptureDeviceTest(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failing);
        // Each operation first runs with nothing failing and must answer 0. Then the one named
        // call fails, so the code that comes back can be traced to it.
        engine.codes.clear();
        EXPECT_EQ(c.operation(*gateway), 0);
        engine.codes.insert(c.failing, -AgoraRtcErrorCodeNotReady);
        EXPECT_EQ(c.operation(*gateway), -AgoraRtcErrorCodeNotReady);
    }
    engine.codes.clear();

    // A user id that is no uid never reaches the engine and answers an invalid argument.
    engine.takeCalls();
    // The gateway makes up this code itself, negated like the engine's own, so a caller can treat
    // both kinds of failure alike.
    EXPECT_EQ(gateway->openRemoteAudio("abc"), -AgoraRtcErrorCodeInvalidArgument);
    EXPECT_EQ(gateway->closeRemoteVideo("-1"), -AgoraRtcErrorCodeInvalidArgument);
    EXPECT_TRUE(engine.takeCalls().isEmpty());
}

TEST_F(LearnVendorKitTest, EnableLocalVideoSetsUpTheCameraCanvasInANewView)
{
    // The caller owns the returned view and has to delete it; the smart pointer does that here.
    std::unique_ptr<QWidget> view(gateway->enableLocalVideo());
    EXPECT_EQ(engine.takeCalls(), (QStringList{"enableLocalVideo(true)", "setChannelProfile(0)", "enableVideo",
                                               "setVideoProfile(30,false)", "setupLocalVideo(0,1)"}));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->geometry(), QRect(0, 0, 260, 194));
    EXPECT_EQ(engine.lastLocalCanvas.view, view.get());
    // The first view is still alive at this point, so two different addresses do mean two widgets
    // and not one address used again.
    std::unique_ptr<QWidget> second(gateway->enableLocalVideo());
    EXPECT_NE(second.get(), view.get());
}

TEST_F(LearnVendorKitTest, EnterRoomReportsSuccessOnCompletionAndFailureAtOnce)
{
    gateway->enterRoom("room-1", 10001, "media-key", &room);
    // The key is missing from the recorded text and is compared on the next line. The empty middle
    // field is the extra information the gateway does not supply.
    EXPECT_EQ(engine.takeCalls(), QStringList{"joinChannelByKey(room-1,,10001)"});
    EXPECT_EQ(engine.lastChannelKey, "media-key");
    // The engine took the join, but that is not yet success; the room hears of it when the join
    // completes.
    EXPECT_TRUE(room.events.isEmpty());
    engine.completeJoin();
    EXPECT_EQ(room.events, QStringList{"enterRoomSuccess"});

    RecordingRoom refused;
    // The fake now refuses the join, so the failure must be reported within enterRoom itself.
    // There is no completion to wait for.
    engine.joinResult = -17;
    gateway->enterRoom("room-1", 10001, "media-key", &refused);
    EXPECT_EQ(refused.events, QStringList{"enterRoomFailed:进入频道调用失败: -17"});

    // This receiver leaves the failure callback to the interface's own version. A non-zero join
    // result must do no harm with it, and the receiver stays set as the room delegate afterwards.
    MinimalRoom quiet;
    engine.joinResult = 5;
    gateway->enterRoom("room-1", 10001, "media-key", &quiet);
    EXPECT_EQ(gateway->roomDelegate.get(), &quiet);
}

TEST_F(LearnVendorKitTest, ChannelKeyExpiryIsPassedOnAtMostThreeTimesPerRoom)
{
    MinimalRoom lesson;
    gateway->enterRoom("r1", 1, "k", &lesson);
    // Five expiries in a row with no successful renewal between them: the first three are passed
    // on and the last two dropped. The counter stops at 3 instead of running on to 5, and error 17
    // leaves it alone.
    for (int i = 0; i < 5; ++i)
        gateway->rtcEngineDidOccurError(&engine, 109);
    gateway->rtcEngineDidOccurError(&engine, 17);
    EXPECT_EQ(lesson.expired, 3);
    EXPECT_EQ(gateway->videoKeyExpiredRetryTimes, 3);

    // The next lesson may renew again.
    MinimalRoom next;
    // Entering a room sets the counter back to 0, so renewals used up in one lesson do not count
    // against the next.
    gateway->enterRoom("r2", 1, "k", &next);
    EXPECT_EQ(gateway->videoKeyExpiredRetryTimes, 0);
    gateway->rtcEngineDidOccurError(&engine, 109);
    EXPECT_EQ(next.expired, 1);

    // A renewal the engine took resets the count; a failed one or another call does not.
    gateway->rtcEngineDidOccurError(&engine, 109);
    gateway->rtcEngineDidOccurError(&engine, 109);
    EXPECT_EQ(next.expired, 3);
    // The count stands at 3 here. The failed renewal (-2) and the success of another call both
    // leave it there, so the expiry that follows is dropped. Once the renewal succeeds with 0 the
    // count starts again, and the next expiry becomes the fourth call.
    gateway->rtcEngineDidApiCallExecute(&engine, QString(AgoraRtcApiRenewChannelKey), -2);
    gateway->rtcEngineDidApiCallExecute(&engine, QString("rtc.api.other"), 0);
    gateway->rtcEngineDidOccurError(&engine, 109);
    EXPECT_EQ(next.expired, 3);
    gateway->rtcEngineDidApiCallExecute(&engine, QString(AgoraRtcApiRenewChannelKey), 0);
    gateway->rtcEngineDidOccurError(&engine, 109);
    EXPECT_EQ(next.expired, 4);
}

TEST_F(LearnVendorKitTest, AnExpiryWithoutARoomDelegateStillCounts)
{
    gateway->rtcEngineDidOccurError(&engine, 109);
    gateway->rtcEngineDidOccurError(&engine, 109);
    EXPECT_EQ(gateway->videoKeyExpiredRetryTimes, 2);
    auto lesson = std::make_unique<MinimalRoom>();
    // Set directly, because enterRoom would reset the counter. Two expiries are already counted,
    // so one more is passed on and the next is dropped, which leaves the receiver with one call
    // out of four expiries.
    gateway->roomDelegate = lesson.get();
    gateway->rtcEngineDidOccurError(&engine, 109);
    gateway->rtcEngineDidOccurError(&engine, 109);
    EXPECT_EQ(lesson->expired, 1);
}

TEST_F(LearnVendorKitTest, RoomEventsReachTheRoomDelegate)
{
    // Without a room delegate a first remote frame makes no view.
    gateway->rtcEngineFirstRemoteVideoDecodedOfUid(&engine, 1234, QSizeF(640, 480), 5);
    EXPECT_TRUE(engine.takeCalls().isEmpty());

    gateway->enterRoom("r1", 1, "k", &room);
    engine.takeCalls();
    // The gateway creates the view, gives it to the engine as the canvas and then hands it to the
    // room, which becomes its owner. The same pointer must turn up in both places.
    gateway->rtcEngineFirstRemoteVideoDecodedOfUid(&engine, 1234, QSizeF(640, 480), 5);
    EXPECT_EQ(engine.takeCalls(), QStringList{"setupRemoteVideo(1234,1)"});
    ASSERT_TRUE(room.lastView);
    EXPECT_EQ(room.lastView->geometry(), QRect(0, 0, 260, 194));
    EXPECT_EQ(engine.lastRemoteCanvas.view, room.lastView.get());

    // Of these seven engine events the first local frame and the user going offline are passed on
    // to the room. The other five must leave no trace there, and the stream message carries bytes
    // that are not valid UTF-8.
    gateway->rtcEngineFirstLocalVideoFrameWithSize(&engine, QSizeF(640, 360), 3);
    gateway->rtcEngineDidJoinedOfUid(&engine, 9, 1);
    gateway->rtcEngineDidOfflineOfUid(&engine, 9, 0);
    gateway->rtcEngineConnectionDidLost(&engine);
    gateway->rtcEngineDidVideoEnabled(&engine, true, 9);
    gateway->rtcEngineRemoteVideoStats(&engine, AgoraRtcRemoteVideoStats{9, 1, 2, 3, 4, 5, 6});
    gateway->rtcEngineReceiveStreamMessage(&engine, 9, 1, QByteArray("\xff\xfe"));
    EXPECT_EQ(room.events, (QStringList{"remoteVideoReady:1234", "localVideoReady", "remoteVideoLeave:9"}));

    MinimalRoom quiet;
    // Replaces the receiver with one that does not override the leave callback, so the interface's
    // own version handles the event.
    gateway->roomDelegate = &quiet;
    gateway->rtcEngineDidOfflineOfUid(&engine, 9, 0);
    EXPECT_EQ(quiet.expired, 0);
}

TEST_F(LearnVendorKitTest, DeviceEventsAndVolumeReachTheTestDelegate)
{
    RecordingTestDelegate tester;
    // No test delegate is set yet, so this event has nowhere to go and must be ignored.
    gateway->rtcEngineDeviceStateChanged(&engine, QString("x"), 0, 1);
    gateway->testDelegate = &tester;
    // Five device types go in and three events come out, so the types the gateway has no callback
    // for are passed over without an error.
    for (qint64 type : {0, 1, 2, 3, 4})
        gateway->rtcEngineDeviceStateChanged(&engine, std::nullopt, type, 8);
    // The speaker list is empty; the reported volume is the total given as the last argument.
    gateway->rtcEngineReportAudioVolumeIndicationOfSpeakers(&engine, {}, 200);
    EXPECT_EQ(tester.events, (QStringList{"microphones", "speakers", "cameras", "volume:200"}));

    // A destroyed receiver reads as none.
    {
        RecordingTestDelegate shortLived;
        gateway->testDelegate = &shortLived;
    }
    EXPECT_EQ(gateway->testDelegate.get(), nullptr);
    // The receiver has just been destroyed, and the event must find an empty reference instead of
    // a dangling one.
    gateway->rtcEngineReportAudioVolumeIndicationOfSpeakers(&engine, {}, 10);
}

TEST_F(LearnVendorKitTest, LoadDeviceOfKeepsTheListOfItsType)
{
    const AgoraRtcDeviceInfo mic{0, 0, "mic-1", "Microphone"};
    const AgoraRtcDeviceInfo speaker{0, 1, "spk-1", "Speaker"};
    const AgoraRtcDeviceInfo camera{0, 3, "cam-1", "Camera"};
    // The fake has a device under type 2 as well. The empty answer for 2 below is therefore the
    // gateway's decision and not a lack of devices.
    engine.devices = {{0, {mic}}, {1, {speaker}}, {2, {camera}}, {3, {camera}}};

    EXPECT_EQ(gateway->loadDeviceOf(0), AgoraRtcDeviceInfoList{mic});
    EXPECT_EQ(gateway->loadDeviceOf(1), AgoraRtcDeviceInfoList{speaker});
    EXPECT_EQ(gateway->loadDeviceOf(3), AgoraRtcDeviceInfoList{camera});
    EXPECT_TRUE(gateway->loadDeviceOf(2).isEmpty());
    // Besides returning the list, a load stores it in the member for its type. The three loads
    // must not overwrite one another.
    EXPECT_EQ(gateway->recordingDevices, AgoraRtcDeviceInfoList{mic});
    EXPECT_EQ(gateway->playoutDevices, AgoraRtcDeviceInfoList{speaker});
    EXPECT_EQ(gateway->captureDevices, AgoraRtcDeviceInfoList{camera});

    // A later load replaces the stored list even when nothing is found, so an unplugged device
    // does not linger in it.
    engine.devices.clear();
    EXPECT_TRUE(gateway->loadDeviceOf(0).isEmpty());
    EXPECT_TRUE(gateway->recordingDevices.isEmpty());
}

} // namespace

namespace {

// The reference relies on QObject to learn that a receiver has been destroyed. For a plain class
// there is nothing to tell it, so it stays empty rather than keep a pointer that could dangle.
TEST(LearnWeakDelegate, HoldsQObjectReceiversWeaklyAndRefusesOthers)
{
    struct PlainReceiver : LearnTestDelegate
    {};
    PlainReceiver plain;
    LearnWeakDelegate<LearnTestDelegate> ref(&plain);
    EXPECT_EQ(ref.get(), nullptr);

    auto receiver = std::make_unique<RecordingTestDelegate>();
    // A reference that refused one receiver can still take another.
    ref = receiver.get();
    EXPECT_EQ(ref.get(), receiver.get());
    receiver.reset();
    // Nobody cleared the reference; the destruction of the receiver did.
    EXPECT_FALSE(ref);
}

} // namespace
