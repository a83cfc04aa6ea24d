// A class's state lives in its session: the classroom opens one on the layer, destroying it ends
// the class, and a second class starts with nothing of the first. Also the messages that arrive
// before the channel's member list.

#include "modules/learn/im/LearnIMTestSupport.h"

#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "support/MosquittoBroker.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

using imtest::Layer;
using imtest::LogCapture;
using imtest::Receivers;
using testsupport::MosquittoBroker;
using testsupport::waitUntil;

namespace {

constexpr int kWait = 20000;

QString pageEnvelope(int page, const QString &classId = "c1")
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"type", 301}, {"data", QJsonObject{{"classid", classId}, {"toPage", page}}}})
            .toJson());
}

LearnIMMessage heldStroke(int64_t page)
{
    LearnIMMessage m;
    m.senderId = "20001";
    m.stroke.page = page;
    m.stroke.points = {QPointF(0.0001, 0)};
    return m;
}

TEST(ClassroomSessionTest, EachClassStartsEmptyAndDestroyingItClosesItOnTheLayer)
{
    Layer layer;
    ASSERT_EQ(layer.im->session(), layer.session.get());
    layer.user.setShareWindowId(0);
    layer.user.setTeacherVideoOpened(false);
    layer.user.videoWidth = 1440;
    layer.session->board().setPageCount(6);
    ASSERT_TRUE(layer.session->board().hold(heldStroke(2)));
    layer.im->onChannelUserList({"10001", "20001"});
    layer.im->cachePageMessage(3);
    layer.info.color = Qt::blue;

    // A second class has a record and a board of its own.
    std::unique_ptr<ClassroomSession> second = testsupport::openClass(*layer.im);
    EXPECT_EQ(layer.im->session(), second.get());
    EXPECT_EQ(second->user().shareWindowId(), -1);
    EXPECT_TRUE(second->user().teacherVideoOpened());
    EXPECT_EQ(second->user().videoWidth, 1000.0);
    EXPECT_TRUE(second->user().classId.isEmpty());
    EXPECT_EQ(second->board().count(), 0);
    EXPECT_EQ(second->board().pageCount(), 0);
    EXPECT_FALSE(layer.im->isChannelMember("20001"));
    EXPECT_FALSE(layer.im->cachedPages().has_value());
    // The run's drawing settings stay.
    EXPECT_EQ(layer.info.color, QColor(Qt::blue));

    // Destroyed: the layer has no class, reads an empty record and hears nobody.
    second.reset();
    EXPECT_EQ(layer.im->session(), nullptr);
    EXPECT_TRUE(layer.im->channelID().isEmpty());
    Receivers receivers;
    layer.im->pdfDelegate = &receivers;
    layer.im->onMessageChannelReceive("20001", QVariant(pageEnvelope(2)));
    EXPECT_EQ(receivers.take(), QStringList());
}

TEST(ClassroomSessionTest, ALoginWithoutAClassIsSkippedAndAReloginKeepsTheClass)
{
    Layer layer;
    layer.im->closeClass();
    LogCapture log;
    layer.im->login();
    EXPECT_TRUE(layer.kit.takeCalls().filter("login").isEmpty());
    EXPECT_EQ(log.lines().filter("no class is open").size(), 1) << log.lines().join('\n').toStdString();

    layer.im->openClass(layer.session.get());
    layer.im->login();
    EXPECT_FALSE(layer.kit.takeCalls().filter("login").isEmpty());
    layer.im->onChannelUserList({"10001", "20001"});
    layer.im->cachePageMessage(3);
    // A re-login within the class keeps the class's strokes and the members it knew, and asks
    // for the members again.
    layer.session->board().hold(heldStroke(2));
    layer.gateway->loginState = LoginStatus::LoginFailed;
    layer.im->reconnectIM();
    EXPECT_EQ(layer.im->session(), layer.session.get());
    EXPECT_EQ(layer.session->board().count(), 1);
    EXPECT_TRUE(layer.im->isChannelMember("20001"));
    EXPECT_FALSE(layer.session->memberListKnown());
    EXPECT_FALSE(layer.im->cachedPages().has_value());
}

TEST(ClassroomSessionTest, TheProcessLayerLetsGoOfItsClassWhenTheClassroomCloses)
{
    LearnIMUtil *shared = LearnIMUtil::instance();
    EXPECT_EQ(LearnUser::instance(), nullptr);
    std::unique_ptr<ClassroomSession> session = testsupport::openClass(*shared);
    // The accessor reaches the open class's record.
    EXPECT_EQ(LearnUser::instance(), &session->user());
    NotificationCenter::instance().post(NotificationName::LearningClassClosed);
    QCoreApplication::processEvents();
    EXPECT_EQ(shared->session(), nullptr);
    EXPECT_EQ(LearnUser::instance(), nullptr);
}

// A room receiver that notes what reaches it.
class RoomReceiver : public QObject, public LearnRoomRelevant
{
public:
    QStringList events;
    void tokenExpired() override { events.append("tokenExpired"); }
    void enterRoomSuccess() override { events.append("enterRoomSuccess"); }
    void leaveRoomSuccess() override { events.append("leaveRoomSuccess"); }
};

TEST(ClassroomSessionTest, WhatTheKitsReportAfterTheClassClosedReachesNobody)
{
    Layer layer;
    Receivers receivers;
    RoomReceiver room;
    layer.im->imDelegate = &receivers;
    layer.im->login(&receivers, &receivers, &receivers, &receivers);
    layer.kit.raiseSignedInAndJoined(QStringLiteral("c1"));
    Layer::drain();
    layer.im->onChannelUserList({"10001", "20001"});
    layer.gateway->enterRoom("c1", 10001, "media-key", &room);
    layer.engine.completeJoin();
    ASSERT_EQ(room.events, QStringList{"enterRoomSuccess"});
    ASSERT_FALSE(receivers.take().isEmpty());

    // The class ends as the classroom ends it: out of the room, then closed; its receivers live on.
    layer.gateway->exitRoom();
    layer.im->closeClass();
    layer.engine.completeLeave();
    layer.raise([](AgoraAPI &k) {
        k.onMessageSendSuccess(QStringLiteral("7"));
        k.onChannelUserJoined(QStringLiteral("20002"), 20002);
        k.onMessageInstantReceive(QStringLiteral("20001"), 20001, pageEnvelope(2));
        k.onLogout(AgoraAPI::kLogoutConnectionLost);
    });
    EXPECT_EQ(receivers.take(), QStringList());
    EXPECT_EQ(room.events, QStringList{"enterRoomSuccess"});
    EXPECT_EQ(layer.im->imLoginDelegate.get(), nullptr);
    EXPECT_EQ(layer.im->imDelegate.get(), nullptr);
    EXPECT_EQ(layer.im->messageDelegate.get(), nullptr);
    EXPECT_EQ(layer.im->pdfDelegate.get(), nullptr);
    EXPECT_EQ(layer.im->interactDelegate.get(), nullptr);
    EXPECT_EQ(layer.gateway->roomDelegate.get(), nullptr);
}

// ---- messages before the member list ----

class EarlyMessageTest : public ::testing::Test
{
protected:
    Layer layer;
    Receivers receivers;
    int64_t nowMs = 1000;

    void SetUp() override
    {
        layer.im->dispatcher().setClock([this] { return nowMs; });
        layer.im->login(&receivers, &receivers, &receivers, &receivers);
        receivers.take();
    }
    void receivePeer(const QString &from, int page)
    {
        layer.im->onMessageInstantReceive(from, QVariant(pageEnvelope(page)));
    }
};

TEST_F(EarlyMessageTest, HeldUntilTheMemberListNamesTheSenderThenDeliveredInOrder)
{
    receivePeer("20001", 2);
    receivePeer("30001", 3);
    receivePeer("20001", 4);
    EXPECT_EQ(receivers.take(), QStringList());
    LogCapture log;
    layer.im->onChannelUserList({"10001", "20001"});
    EXPECT_EQ(receivers.take(), QStringList({"userList:20001", "page:20001:2", "page:20001:4"}));
    EXPECT_EQ(log.lines().filter("30001 dropped").size(), 1) << log.lines().join('\n').toStdString();
    // Once the list is known, strangers are dropped at once.
    receivePeer("30001", 5);
    layer.im->onChannelUserJoined("30001");
    EXPECT_EQ(receivers.take(), QStringList{"userJoined:30001"});
}

TEST_F(EarlyMessageTest, AJoinBeforeTheListReleasesThatSenderOnly)
{
    receivePeer("20001", 2);
    receivePeer("20002", 3);
    layer.im->onChannelUserJoined("20002");
    EXPECT_EQ(receivers.take(), QStringList({"userJoined:20002", "page:20002:3"}));
    layer.im->onChannelUserList({"10001", "20001", "20002"});
    EXPECT_EQ(receivers.take(), QStringList({"userList:20001,20002", "page:20001:2"}));
}

TEST_F(EarlyMessageTest, HeldMessagesAreBoundedInNumberAndTime)
{
    for (int i = 0; i < ClassroomSession::kMaxEarlyMessages + 10; ++i)
        receivePeer("20001", 1 + i);
    EXPECT_EQ(layer.im->session()->earlyMessageCount(), ClassroomSession::kMaxEarlyMessages);
    nowMs += ClassroomSession::kEarlyMessageLifetimeMs + 1;
    receivePeer("20001", 99);
    layer.im->onChannelUserList({"10001", "20001"});
    // Only the one that is still fresh arrives.
    EXPECT_EQ(receivers.take(), QStringList({"userList:20001", "page:20001:99"}));

    // A re-login waits for the list again; closing the class drops what waits.
    layer.gateway->loginState = LoginStatus::UnLogin;
    layer.im->reconnectIM();
    receivePeer("30001", 7);
    layer.im->closeClass();
    layer.im->onChannelUserList({"10001", "20001"});
    EXPECT_TRUE(receivers.take().filter("page:").isEmpty());
}

TEST_F(EarlyMessageTest, AReloginHearsTheMembersItKnewUntilTheNewListReplacesThem)
{
    layer.im->onChannelUserList({"10001", "20001", "20002"});
    receivers.take();
    layer.gateway->loginState = LoginStatus::UnLogin;
    layer.im->reconnectIM();
    // What the broker kept while the connection was away comes before the new list: more than
    // could be held, all of it heard; an account the old list did not name waits.
    QStringList expected;
    for (int i = 0; i < ClassroomSession::kMaxEarlyMessages * 3; ++i) {
        receivePeer("20001", 1 + i);
        expected << QString("page:20001:%1").arg(1 + i);
    }
    receivePeer("30001", 7);
    EXPECT_EQ(receivers.take(), expected);
    EXPECT_EQ(layer.im->session()->earlyMessageCount(), 1);
    // The new list replaces the old one: 20002 left meanwhile, 30001 came.
    layer.im->onChannelUserList({"10001", "20001", "30001"});
    EXPECT_EQ(receivers.take(), QStringList({"userList:20001,30001", "page:30001:7"}));
    receivePeer("20002", 8);
    EXPECT_EQ(receivers.take(), QStringList());
    EXPECT_FALSE(layer.im->isChannelMember("20002"));
}

TEST_F(EarlyMessageTest, DroppedMessagesAreLoggedAtABoundedRate)
{
    layer.im->onChannelUserList({"10001"});
    LogCapture log;
    for (int i = 0; i < 200; ++i)
        receivePeer("30001", 2);
    const auto dropLines = [&] { return log.lines().filter(QRegularExpression("^W .*dropped")).size(); };
    EXPECT_EQ(dropLines(), LearnIMDispatcher::kDropLinesPerWindow);
    // The next window says how many went unlogged, then logs again.
    nowMs += LearnIMDispatcher::kDropWindowMs;
    receivePeer("30001", 2);
    const QStringList lines = log.lines();
    EXPECT_TRUE(lines.contains(
        QString("W %1 more messages dropped without a line").arg(200 - LearnIMDispatcher::kDropLinesPerWindow)))
        << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter("30001 dropped").size(), LearnIMDispatcher::kDropLinesPerWindow + 1);
}

// ---- two classes on a real broker ----

using Participant = imtest::BrokerParticipant;

TEST(ClassroomSessionBrokerTest, ASecondClassStartsWithNothingOfTheFirst)
{
    MosquittoBroker broker;
    PEMVO_START_BROKER(broker);
    Participant teacher(broker.url(), "c1", "10001");
    Participant student(broker.url(), "c1", "20001");
    teacher.login();
    ASSERT_TRUE(waitUntil([&] { return teacher.has("channelJoined"); }, kWait));
    student.login();
    ASSERT_TRUE(
        waitUntil([&] { return teacher.im->isChannelMember("20001") && student.im->isChannelMember("10001"); }, kWait));
    // The first class leaves things behind: strokes held, a page count, a cached page, a share.
    ASSERT_TRUE(teacher.session->board().hold(heldStroke(3)));
    teacher.session->board().setPageCount(8);
    teacher.im->cachePageMessage(3);
    teacher.user().setShareWindowId(0);
    teacher.user().setVideoShareVoiceFileURL("/v.mp3");

    // The classroom closes and a second class opens.
    teacher.gateway->exitRoom();
    teacher.im->closeClass();
    teacher.session = testsupport::openClass(*teacher.im);
    teacher.user().setClassroomIdentity("c2", "10001", "nick-10001", "sig-10001-sample");
    teacher.receivers.take();
    teacher.login();
    ASSERT_TRUE(waitUntil([&] { return teacher.has("channelJoined") && teacher.has("userList:"); }, kWait))
        << teacher.receivers.events.join('\n').toStdString();
    EXPECT_FALSE(teacher.im->isChannelMember("20001"));
    EXPECT_EQ(teacher.session->board().count(), 0);
    EXPECT_EQ(teacher.session->board().pageCount(), 0);
    EXPECT_FALSE(teacher.im->cachedPages().has_value());
    EXPECT_EQ(teacher.user().shareWindowId(), -1);
    EXPECT_TRUE(teacher.user().videoShareVoiceFileURL().isEmpty());

    // The first class's student still reaches the teacher's account, but is not heard in the second.
    teacher.receivers.take();
    LogCapture log;
    student.im->sendChangePageMessageTo("10001", 2);
    ASSERT_TRUE(waitUntil([&] { return !log.lines().filter("message from 20001 dropped").isEmpty(); }, kWait))
        << log.lines().join('\n').toStdString();
    EXPECT_TRUE(teacher.receivers.events.filter(QRegularExpression("^page:")).isEmpty())
        << teacher.receivers.events.join('\n').toStdString();
}

} // namespace
