// The classroom end to end: meeting, chatting, rewarding each other and parting with the simulated
// student, signing out, and a login that waits for the network.

#include "ClassroomEndToEndFixture.h"

#include "app/shell/AppDelegate.h"
#include "app/shell/MainMenu.h"
#include "modules/learn/chat/LearnChatTableView.h"
#include "modules/learn/chat/LearnChatText.h"
#include "modules/learn/chat/LearnComingCell.h"
#include "modules/learn/classroom/LearnRewardAnimation.h"
#include "platform/rtc/AgoraRtcEffectPlayer.h"
#include "platform/rtc/AgoraRtcMediaChannel.h"
#include "support/LogCapture.h"
#include "support/MainThreadGaps.h"
#include "support/SwallowingAddress.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QTemporaryFile>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>

namespace {

using namespace classroome2e;

TEST_F(ClassroomEndToEnd, TeacherAndStudentMeetChatAndPartByClosing)
{
    MosquittoBroker broker;
    PEMVO_START_BROKER(broker);
    useBroker(broker);
    openClassroom();
    ASSERT_TRUE(waitUntil(teacherInClass, kWait)) << broker.log().toStdString();
    ASSERT_TRUE(waitUntil([] { return engine()->isInChannel(); }, kWait));
    EXPECT_EQ(engine()->channelName(), kLessonId);
    EXPECT_EQ(engine()->localUid(), 80231u);

    const auto identity = SimulatedStudent::Identity::fromLesson(lesson);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->sid, "3103");
    SimulatedStudent student(*identity, broker.url());
    student.join();
    ASSERT_TRUE(student.waitFor("channelJoined")) << student.events().join(' ').toStdString();
    // Each side sees the other, in the class channel and in the media channel.
    ASSERT_TRUE(waitUntil([] { return LearnIMUtil::instance()->isChannelMember("3103"); }, kWait));
    ASSERT_TRUE(studentSeesTheTeacher(student)) << student.events().join(' ').toStdString();
    ASSERT_TRUE(student.waitFor("mediaJoined:80231")) << student.events().join(' ').toStdString();
    ASSERT_TRUE(waitUntil([] { return engine()->remoteUids().contains(3103); }, kWait));
    PVVideoChatController *column = learn()->videoController();
    ASSERT_TRUE(column->VideoMap.contains("3103"));
    EXPECT_TRUE(column->VideoMap.value("3103")->userJoined());
    // The student's picture shows in its tile, with or without a speaker for its sound.
    ASSERT_TRUE(waitUntil([] { return engine()->remoteFramesDrawn(3103) > 0; }, kWait));
    LearnVideoView *studentTile = column->VideoMap.value("3103");
    ASSERT_TRUE(waitUntil([&] { return studentTile->videoView() && studentTile->coverView()->isHidden(); }, kWait));

    // The chat panel starts closed: the student's message brings a banner.
    ASSERT_FALSE(column->isChatOpen());
    student.im()->sendPlainMessage("Good morning!");
    ASSERT_TRUE(waitUntil([&] { return learn()->banners()->notifications().size() == 1; }, kWait));
    const QList<LearnMessagePtr> &rows = column->chatPanel()->chatList()->messages();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.last()->nickname, "Grace Liu");
    EXPECT_EQ(rows.last()->content, "Good morning!");
    // The teacher's line reaches the student, and its row turns delivered on the broker's receipt.
    column->chatPanel()->sendTextWithText("Hello Grace");
    const LearnMessagePtr own = rows.last();
    EXPECT_EQ(own->relation, MessageRelation::Myself);
    ASSERT_TRUE(student.waitFor("plain:80231:Hello Grace"));
    ASSERT_TRUE(waitUntil([&] { return own->msgState == MessageState::Success; }, kWait));
    // A reward press counts at once and reaches the student for its sid.
    // As the application wires it: the service hears the classroom's teacher id as "tid".
    HttpSession::shared().teacherId = [] {
        return LearnUser::instance() ? LearnUser::instance()->teacherId : QString();
    };
    LearnVideoView *grace = column->VideoMap.value("3103");
    const int64_t thumbs = grace->thumbView()->count();
    // Each celebration's sound: its player made, and gone with the celebration.
    QList<QPointer<AgoraRtcEffectPlayer>> sounds;
    const auto soundsGone = [&] {
        return int(std::count_if(sounds.cbegin(), sounds.cend(), [](const auto &sound) { return sound.isNull(); }));
    };
    const auto summary = [&] {
        return QStringLiteral("%1 sound(s) made, %2 gone").arg(sounds.size()).arg(soundsGone()).toStdString();
    };
    const auto soundUp = [&](int celebrations) {
        return waitUntil(
            [&] {
                AgoraRtcEffectPlayer *sound = learn()->reward()->audioPlayer();
                if (sound && !sounds.contains(sound))
                    sounds << sound;
                return sounds.size() == celebrations;
            },
            kWait);
    };
    grace->encourageEvent();
    EXPECT_EQ(grace->thumbView()->count(), thumbs + 1);
    ASSERT_TRUE(soundUp(1)) << summary();
    ASSERT_TRUE(student.waitFor("encourage:80231:3103")) << student.events().join(' ').toStdString();
    const auto likes = [&] {
        QList<RecordedRequest> out;
        for (const RecordedRequest &r : service.requests())
            if (r.path.endsWith("/PcClass/clickLike"))
                out << r;
        return out;
    };
    ASSERT_TRUE(waitUntil([&] { return !likes().isEmpty(); }, kWait));
    EXPECT_EQ(likes().size(), 1);
    EXPECT_EQ(likes().first().param("tid"), "80231");
    HttpSession::shared().teacherId = {};
    // The student's echo of the teacher's own reward is not counted again.
    column->onEncourageMessageWithUserId("80231", "3103");
    EXPECT_EQ(grace->thumbView()->count(), thumbs + 1);
    // The celebration ends, its sound with it.
    ASSERT_TRUE(waitUntil([&] { return soundsGone() == 1; }, kWait)) << summary();
    EXPECT_EQ(learn()->reward()->audioPlayer(), nullptr);

    // The student rewards the teacher: the teacher's tile counts it and celebrates with a sound.
    LearnVideoView *teacher = column->teacherViewView();
    const int64_t teacherThumbs = teacher->thumbView()->count();
    student.im()->sendEncourageMessage("80231");
    ASSERT_TRUE(waitUntil([&] { return teacher->thumbView()->count() == teacherThumbs + 1; }, kWait));
    ASSERT_TRUE(soundUp(2)) << summary();

    // Closing ends the class: the exit is reported, the student sees the teacher go.
    int closed = 0;
    QObject receiver;
    NotificationCenter::instance().addObserver(NotificationName::LearningClassClosed, &receiver,
                                               [&](const Notification &) { ++closed; });
    classroom->window()->close();
    EXPECT_EQ(closed, 1);
    ASSERT_TRUE(student.waitFor("userLeaved:80231")) << student.events().join(' ').toStdString();
    ASSERT_TRUE(student.waitFor("mediaLeft:80231")) << student.events().join(' ').toStdString();
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const RecordedRequest &r : service.requests()) {
                if (r.path.endsWith("/Public/kv") && r.formValue("json_str").contains("class/exit"))
                    return true;
            }
            return false;
        },
        kWait));
    NotificationCenter::instance().removeObserver(&receiver);
    student.leave();
    // The closed classroom goes as the lesson pane lets it go, with whatever is left of the
    // second celebration.
    classroom.release()->deleteLater();
    ASSERT_TRUE(waitUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return soundsGone() == 2;
        },
        kWait))
        << summary();
}

// Start Class with a media broker whose packets are swallowed (a firewall, a router without its
// uplink) while the class's broker answers: the window opens and stays live, the chat goes both
// ways, and closing the window ends the class at once, during the media connect as well as after
// the join failed later as a refused one does.
TEST_F(ClassroomEndToEnd, AMediaBrokerThatSwallowsPacketsFreezesNeitherTheClassNorItsEnd)
{
    MosquittoBroker broker;
    PEMVO_START_BROKER(broker);
    useBroker(broker);
    testsupport::SwallowingAddress nowhere;
    QString why;
    ASSERT_TRUE(nowhere.start(&why)) << why.toStdString();
    engine()->setBrokerUrl(nowhere.url());
    // The process's engine outlives the test: its limit goes back however the test ends.
    struct Limit
    {
        ~Limit() { engine()->setBrokerConnectTimeoutForTesting(AgoraRtcMediaChannel::kConnectTimeoutMs); }
    } limit;
    LogCapture log;
    const QString refused = QStringLiteral("进入频道调用失败: -%1").arg(AgoraRtcErrorCodeNotReady);

    struct Case
    {
        const char *name;
        int connectLimitMs;
        bool closedAfterTheJoinFailed;
    };
    // A limit far beyond the first class keeps its connect under way until the window closes.
    const Case cases[] = {{"closed during the connect", 120000, false}, {"closed after the join failed", 2000, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engine()->setBrokerConnectTimeoutForTesting(c.connectLimitMs);
        const qsizetype refusals = log.text().count(refused);
        QElapsedTimer clock;
        clock.start();
        openClassroom();
        EXPECT_LT(clock.elapsed(), testsupport::scaledMs(10000)) << "the window waits for no broker";
        testsupport::MainThreadGaps gaps;
        ASSERT_TRUE(waitUntil(teacherInClass, kWait)) << broker.log().toStdString();

        SimulatedStudent student(*SimulatedStudent::Identity::fromLesson(lesson), broker.url());
        student.join();
        ASSERT_TRUE(student.waitFor("channelJoined")) << student.events().join(' ').toStdString();
        ASSERT_TRUE(waitUntil([] { return LearnIMUtil::instance()->isChannelMember("3103"); }, kWait));
        student.im()->sendPlainMessage("Can you see me?");
        PVVideoChatController *column = learn()->videoController();
        const QList<LearnMessagePtr> &rows = column->chatPanel()->chatList()->messages();
        ASSERT_TRUE(waitUntil([&] { return !rows.isEmpty() && rows.last()->content == "Can you see me?"; }, kWait));
        column->chatPanel()->sendTextWithText("Not yet, the video is not through");
        ASSERT_TRUE(student.waitFor("plain:80231:Not yet, the video is not through"));

        if (c.closedAfterTheJoinFailed) {
            ASSERT_TRUE(waitUntil([&] { return log.text().count(refused) > refusals; }, kWait))
                << log.text().toStdString();
            EXPECT_TRUE(engine()->channelName().isEmpty());
        } else {
            ASSERT_EQ(log.text().count(refused), refusals);
            ASSERT_EQ(engine()->channelName(), kLessonId) << "the media connect is under way";
        }
        EXPECT_FALSE(engine()->isInChannel());

        clock.restart();
        classroom->window()->close();
        EXPECT_LT(clock.elapsed(), testsupport::scaledMs(1000));
        EXPECT_TRUE(engine()->channelName().isEmpty());
        ASSERT_TRUE(student.waitFor("userLeaved:80231")) << student.events().join(' ').toStdString();
        EXPECT_LT(gaps.longestMs(), testsupport::scaledMs(1000)) << gaps.longestWhere().toStdString();
        student.leave();
        classroom.reset();
    }
    // The connect the first class broke off reported nothing afterwards.
    EXPECT_EQ(log.text().count(refused), 1) << log.text().toStdString();
}

// Which of the menu bar's items can be chosen, item by item.
QList<std::pair<QString, bool>> usableItems(const MainMenu &menu)
{
    QList<std::pair<QString, bool>> items;
    for (const QMenu *bar : {menu.pemvoMenu(), menu.editMenu(), menu.helpMenu(), menu.developMenu()})
        for (const QAction *item : bar->actions())
            if (!item->isSeparator())
                items.append({bar->title() + " > " + item->text(), item->isEnabled()});
    return items;
}

TEST_F(ClassroomEndToEnd, TheMenuBarLosesAboutAndSignOutDuringTheClassAndIsBackInItsMasterStateAfter)
{
    MainMenu menu;
    menu.masterAppearance(); // as the main window leaves it
    const auto master = usableItems(menu);
    struct InUse
    {
        explicit InUse(MainMenu *menu) { AppDelegate::shared().setMainMenu(menu); }
        ~InUse() { AppDelegate::shared().setMainMenu(nullptr); }
    } inUse(&menu);
    MosquittoBroker broker;
    PEMVO_START_BROKER(broker);
    useBroker(broker);

    openClassroom();
    ASSERT_TRUE(waitUntil(teacherInClass, kWait)) << broker.log().toStdString();
    auto inClass = master;
    for (auto &[item, usable] : inClass)
        if (item.endsWith(menu.aboutPemvoItem()->text()) || item.endsWith(menu.logoutItem()->text()))
            usable = false;
    EXPECT_EQ(usableItems(menu), inClass);

    classroom->window()->close();
    EXPECT_EQ(usableItems(menu), master);
}

// The process's resident memory, in bytes.
qint64 residentBytes()
{
    // What the process holds, not what the allocator keeps cached for its threads: how much of the
    // freed memory stays in the per-thread arenas depends on how busy the machine is.
    malloc_trim(0);
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

TEST_F(ClassroomEndToEnd, AMegabyteChatLineShowsItsFirst2000CharactersAndTheChatGoesOn)
{
    MosquittoBroker broker;
    PEMVO_START_BROKER(broker);
    useBroker(broker);
    openClassroom();
    ASSERT_TRUE(waitUntil(teacherInClass, kWait)) << broker.log().toStdString();
    const auto identity = SimulatedStudent::Identity::fromLesson(lesson);
    ASSERT_TRUE(identity);
    SimulatedStudent student(*identity, broker.url());
    student.join();
    ASSERT_TRUE(student.waitFor("channelJoined")) << student.events().join(' ').toStdString();
    PVVideoChatController *column = learn()->videoController();
    PVChatPanel *panel = column->chatPanel();
    const QList<LearnMessagePtr> &rows = panel->chatList()->messages();
    column->openChat();
    student.im()->sendPlainMessage("first");
    ASSERT_TRUE(waitUntil([&] { return !rows.isEmpty() && rows.last()->content == "first"; }, kWait));
    [[maybe_unused]] const qint64 before = residentBytes();

    // One word of 1,000,000 characters, about the largest message the broker takes, published as
    // the student by a plain MQTT client (the kit itself sends nothing that large).
    QTemporaryFile payload;
    ASSERT_TRUE(payload.open());
    payload.write(QJsonDocument(QJsonObject{{"type", 1}, {"data", QJsonObject{{"content", QString(1000000, 'w')}}}})
                      .toJson(QJsonDocument::Compact));
    payload.flush();
    QProcess publish;
    publish.start("mosquitto_pub",
                  {"-h", broker.host(), "-p", QString::number(broker.port()), "-u", identity->sid, "-P",
                   identity->sigKey, "-i", "hostile-" + identity->sid, "-q", "1", "-t",
                   QString("chan/%1/from/%2").arg(identity->classId, identity->sid), "-f", payload.fileName()});
    ASSERT_TRUE(publish.waitForFinished(kWait));
    ASSERT_EQ(publish.exitCode(), 0) << publish.readAllStandardError().toStdString();
    student.im()->sendPlainMessage("after it");
    ASSERT_TRUE(waitUntil([&] { return !rows.isEmpty() && rows.last()->content == "after it"; }, kWait));
    const LearnMessagePtr huge = rows.at(rows.size() - 2);
    EXPECT_EQ(huge->content, QString(2000, QChar('w')) + QChar(0x2026));
    const int row = panel->chatList()->rowOf(huge.get());
    panel->chatTable()->scrollRowToVisible(row);
    auto *cell = qobject_cast<LearnComingCell *>(panel->chatTable()->viewAtRow(row));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->message()->laidOutText()->shownText(), huge->content);
    // The classroom answers at once: the teacher's next line goes out and is delivered.
    panel->sendTextWithText("Got it");
    const LearnMessagePtr own = rows.last();
    ASSERT_TRUE(student.waitFor("plain:80231:Got it"));
    ASSERT_TRUE(waitUntil([&] { return own->msgState == MessageState::Success; }, kWait));
#ifndef __SANITIZE_ADDRESS__ // AddressSanitizer keeps freed memory in its quarantine
    EXPECT_LT(residentBytes() - before, 50 * 1024 * 1024) << "memory stays bounded";
#endif
    student.leave();
}

TEST_F(ClassroomEndToEnd, SigningOutEndsTheClassForTheStudentToo)
{
    MosquittoBroker broker;
    PEMVO_START_BROKER(broker);
    useBroker(broker);
    openClassroom();
    ASSERT_TRUE(waitUntil(teacherInClass, kWait));
    SimulatedStudent student(*SimulatedStudent::Identity::fromLesson(lesson), broker.url());
    student.join();
    ASSERT_TRUE(student.waitFor("channelJoined"));
    ASSERT_TRUE(student.waitFor("mediaJoined:80231"));

    NotificationCenter::instance().post(NotificationName::TeacherSignedOut);
    EXPECT_FALSE(classroom->window()->isVisible());
    ASSERT_TRUE(student.waitFor("userLeaved:80231")) << student.events().join(' ').toStdString();
    ASSERT_TRUE(student.waitFor("mediaLeft:80231"));
    student.leave();
}

TEST_F(ClassroomEndToEnd, ALoginThatFailedWithTheBrokerDownJoinsOnceTheNetworkIsBack)
{
    MosquittoBroker broker;
    PEMVO_START_BROKER(broker);
    useBroker(broker);
    broker.stop();
    // The layer's own retries are used up, so the failure stands until something asks again.
    LearnIMUtil::instance()->retryTimes = 0;
    openClassroom();
    // The kit tries three more times, ten seconds apart, before it gives up.
    ASSERT_TRUE(waitUntil([] { return LearnVendorKit::instance()->loginState == LoginStatus::LoginFailed; }, 60000));
    EXPECT_FALSE(teacherInClass());

    ASSERT_TRUE(broker.restart());
    sharedSource->value = ReachabilityFlag::reachable;
    NotificationCenter::instance().post(NotificationName::ReachabilityChanged,
                                        QVariant::fromValue(static_cast<QObject *>(&sharedMonitor)));
    ASSERT_TRUE(waitUntil(teacherInClass, kWait)) << broker.log().toStdString();

    SimulatedStudent student(*SimulatedStudent::Identity::fromLesson(lesson), broker.url());
    student.joinSignalling();
    ASSERT_TRUE(student.waitFor("channelJoined"));
    ASSERT_TRUE(waitUntil([] { return LearnIMUtil::instance()->isChannelMember("3103"); }, kWait));
    student.leave();
}

} // namespace
