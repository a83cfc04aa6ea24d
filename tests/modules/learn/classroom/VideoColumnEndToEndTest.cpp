// The video column end to end, against the sample service, a real broker and the simulated
// student: a picture, an enlarged video, the student's request to mute the teacher, a second
// sign-in of the teacher's account, a broker that goes away and comes back, and an expired media key.

#include "ClassroomEndToEndFixture.h"

#include "general/views/AlertView.h"
#include "general/views/NSHoverButton.h"
#include "modules/learn/classroom/LearnVideoZoomer.h"
#include "platform/rtc/AgoraRtcEngineDelegate.h"
#include "support/LogCapture.h"
#include "support/TcpProxy.h"

#include <QElapsedTimer>
#include <QImage>

namespace {

using namespace classroome2e;

class VideoColumnEndToEnd : public ClassroomWithStudent
{
protected:
    // The classroom open with the student in both channels.
    // `mediaBrokerUrl`: where the teacher's media engine reaches the broker, when not directly.
    void meetStudent(MosquittoBroker &broker, const QString &mediaBrokerUrl = {})
    {
        useBroker(broker);
        if (!mediaBrokerUrl.isEmpty())
            engine()->setBrokerUrl(mediaBrokerUrl);
        openClassroom();
        ASSERT_TRUE(waitUntil(teacherInClass, kWait)) << broker.log().toStdString();
        ASSERT_TRUE(waitUntil([] { return engine()->isInChannel() && engine()->channelName() == kLessonId; }, kWait))
            << engine()->channelName().toStdString();
        student = std::make_unique<SimulatedStudent>(*SimulatedStudent::Identity::fromLesson(lesson), broker.url());
        student->join();
        ASSERT_TRUE(student->waitFor("channelJoined")) << student->events().join(' ').toStdString();
        ASSERT_TRUE(waitUntil([] { return LearnIMUtil::instance()->isChannelMember("3103"); }, kWait));
        ASSERT_TRUE(student->waitFor("mediaJoined:80231")) << student->events().join(' ').toStdString();
    }
    PVVideoChatController *column() const { return learn()->videoController(); }
    QStringList notices() const
    {
        QStringList out;
        for (const LearnMessagePtr &m : column()->chatPanel()->chatList()->messages())
            if (m->relation == MessageRelation::Alert)
                out << m->content;
        return out;
    }
    // What the media engine tells its delegate, the gateway.
    static AgoraRtcEngineDelegate *engineEvents() { return LearnVendorKit::instance(); }
};

TEST_F(VideoColumnEndToEnd, APictureAnEnlargedVideoAndTheStudentsMuteRequest)
{
    MosquittoBroker broker;
    PEMVO_START_BROKER(broker);
    ASSERT_NO_FATAL_FAILURE(meetStudent(broker));
    EXPECT_TRUE(notices().contains("Connected to chat server."));

    // A picture: uploaded as PNG in the part "chatPic", its address goes to the student.
    QImage picture(64, 48, QImage::Format_ARGB32);
    picture.fill(QColor(0x33, 0x99, 0xcc));
    column()->chatPanel()->imageCropedWithImage(picture);
    ASSERT_TRUE(
        waitUntil([&] { return !student->events().filter(QRegularExpression("^image:80231:")).isEmpty(); }, kWait))
        << student->events().join(' ').toStdString();
    const QString address = student->events()
                                .filter(QRegularExpression("^image:80231:"))
                                .first()
                                .mid(QStringLiteral("image:80231:").size());
    EXPECT_TRUE(address.startsWith(service.baseUrl().toString())) << address.toStdString();
    const auto upload = [&]() -> std::optional<RecordedRequest> {
        for (const RecordedRequest &r : service.requests())
            if (r.path.endsWith("/Public/chatPic"))
                return r;
        return std::nullopt;
    }();
    ASSERT_TRUE(upload);
    ASSERT_EQ(upload->parts.size(), 1);
    EXPECT_EQ(upload->parts[0].name, "chatPic");
    EXPECT_TRUE(upload->parts[0].data.startsWith("\x89PNG\r\n\x1a\n"));
    QImage sent;
    ASSERT_TRUE(sent.loadFromData(upload->parts[0].data, "PNG"));
    EXPECT_EQ(sent.size(), QSize(64, 48));
    ASSERT_TRUE(waitUntil(
        [&] { return column()->chatPanel()->chatList()->messages().last()->msgState == MessageState::Success; },
        kWait));

    // The student's video shows in its tile; its zoom button enlarges it for the whole class.
    engineEvents()->rtcEngineFirstRemoteVideoDecodedOfUid(engine(), 3103, QSizeF(640, 480), 0);
    LearnVideoView *grace = column()->VideoMap.value("3103");
    ASSERT_TRUE(waitUntil([&] { return grace->videoView() && grace->coverView()->isHidden(); }, kWait));
    grace->zoomInEvent();
    EXPECT_EQ(column()->zoomingVideoView(), grace);
    ASSERT_NE(learn()->zoomer()->videoZoomingWindow(), nullptr);
    ASSERT_TRUE(student->waitFor("zoomin:3103")) << student->events().join(' ').toStdString();
    learn()->remoteVideoZoomout();
    EXPECT_EQ(column()->zoomingVideoView(), nullptr);

    // The student asks the teacher's microphone off: dropped, the microphone stays on.
    LogCapture log;
    student->im()->sendDisableRemoteAudioMessage("80231");
    ASSERT_TRUE(waitUntil([&] { return log.text().contains("audio permission message from the student 3103 dropped"); },
                          kWait));
    EXPECT_FALSE(engine()->isLocalAudioMuted());
}

// The teacher's network switches in the middle of a class: the broker still holds the old media
// connection, and the student its peer connection to the teacher, which carries nothing any more.
// The teacher does what a teacher does when the class freezes, closes the classroom and starts the
// class again: the pictures come back both ways within a short drop, although the student is the
// side that offers (the lower uid), long before the broker gives up on the old connection.
TEST_F(VideoColumnEndToEnd, StartingTheClassAgainAfterANetworkSwitchBringsThePicturesBackBothWays)
{
    MosquittoBroker broker;
    PEMVO_START_BROKER(broker);
    testsupport::TcpProxy teachersNetwork(broker.port()); // the teacher's media connection only
    QString why;
    ASSERT_TRUE(teachersNetwork.start(&why)) << why.toStdString();
    engine()->setTestDevices(true); // a picture to send
    ASSERT_NO_FATAL_FAILURE(meetStudent(broker, teachersNetwork.url()));
    ASSERT_LT(student->identity().sid.toULongLong(), 80231u);
    const auto studentsPicturesDrawn = [] { return engine()->remoteFramesDrawn(3103); };
    ASSERT_TRUE(student->waitFor("mediaVideo:80231")) << student->events().join(' ').toStdString();
    ASSERT_TRUE(waitUntil([&] { return studentsPicturesDrawn() > 0; }, kWait));

    teachersNetwork.cutClientSide();
    teachersNetwork.setMode(testsupport::TcpProxy::Mode::Refuse);
    ASSERT_TRUE(waitUntil([] { return !engine()->isInChannel(); }, kWait));
    classroom->window()->close();
    teachersNetwork.setMode(testsupport::TcpProxy::Mode::Relay);
    student->clearEvents();
    const int drawnBefore = studentsPicturesDrawn();
    QElapsedTimer entry;
    entry.start();
    openClassroom();
    EXPECT_TRUE(
        waitUntil([&] { return student->has("mediaVideo:80231") && studentsPicturesDrawn() > drawnBefore; }, 8000))
        << "after " << entry.elapsed() << " ms: " << student->events().join(' ').toStdString();
    // The student's tile shows the picture, and the student never saw the teacher go.
    LearnVideoView *grace = column()->VideoMap.value("3103");
    ASSERT_NE(grace, nullptr);
    EXPECT_TRUE(waitUntil([&] { return grace->videoView() && grace->coverView()->isHidden(); }, kWait));
    EXPECT_FALSE(student->has("mediaLeft:80231")) << student->events().join(' ').toStdString();
}

TEST_F(VideoColumnEndToEnd, ASecondSignInOfTheTeachersAccountBringsTheAlertAndOkClosesTheClassroom)
{
    MosquittoBroker broker;
    PEMVO_START_BROKER(broker);
    useBroker(broker);
    openClassroom();
    ASSERT_TRUE(waitUntil(teacherInClass, kWait)) << broker.log().toStdString();

    // The same account signs in elsewhere.
    SimulatedStudent::Identity elsewhere;
    elsewhere.sid = LearnUser::instance()->learnIMUserId;
    elsewhere.sigKey = LearnUser::instance()->imToken;
    elsewhere.classId = kLessonId;
    elsewhere.nickname = "Emma Wilson";
    SimulatedStudent other(elsewhere, broker.url());
    other.joinSignalling();
    ASSERT_TRUE(other.waitFor("loginSuccess")) << other.events().join(' ').toStdString();
    ASSERT_TRUE(waitUntil([&] { return column()->kickoutAlert() != nullptr; }, kWait));
    AlertView *alert = column()->kickoutAlert();
    EXPECT_EQ(alert->messageLable()->text(), "Your account is logined in another device.");
    EXPECT_TRUE(classroom->window()->isVisible()); // until the teacher answers
    alert->okButton()->click();
    EXPECT_FALSE(classroom->window()->isVisible());
    other.leave();
}

TEST_F(VideoColumnEndToEnd, ABrokerGoneUntilTheKitGivesUpIsOneNoticeAndReconnectingAnother)
{
    MosquittoBroker broker;
    PEMVO_START_BROKER(broker);
    useBroker(broker);
    openClassroom();
    ASSERT_TRUE(waitUntil(teacherInClass, kWait)) << broker.log().toStdString();
    ASSERT_EQ(notices(), QStringList{"Connected to chat server."});
    // No retries of the layer's own after the kit gives up (a login sets them back, so only now).
    LearnIMUtil::instance()->retryTimes = 0;

    broker.stop();
    // The kit reconnects a few times, then reports the logout.
    ASSERT_TRUE(waitUntil([] { return LearnVendorKit::instance()->loginState == LoginStatus::UnLogin; }, 90000));
    EXPECT_EQ(notices(), (QStringList{"Connected to chat server.", "Lost connection to chat server."}));

    ASSERT_TRUE(broker.restart());
    learn()->reconnectIM();
    ASSERT_TRUE(waitUntil([&] { return notices().size() == 3; }, kWait)) << notices().join('|').toStdString();
    EXPECT_EQ(notices().last(), "Connected to chat server.");
}

TEST_F(VideoColumnEndToEnd, AnExpiredMediaKeyIsRenewedFromTheServiceAndHandedToTheEngine)
{
    MosquittoBroker broker;
    PEMVO_START_BROKER(broker);
    useBroker(broker);
    openClassroom();
    ASSERT_TRUE(waitUntil([] { return engine()->isInChannel(); }, kWait));
    const std::optional<QString> before = column()->token;
    ASSERT_TRUE(before);

    // As the application wires it: the service hears the classroom's ids.
    HttpSession::shared().learnIMUserId = [] {
        return LearnUser::instance() ? LearnUser::instance()->learnIMUserId : QString();
    };
    HttpSession::shared().classId = [] { return LearnUser::instance() ? LearnUser::instance()->classId : QString(); };
    LogCapture log;
    engineEvents()->rtcEngineDidOccurError(engine(), 109);
    EXPECT_EQ(LearnVendorKit::instance()->videoKeyExpiredRetryTimes, 1);
    const auto renewal = [&]() -> std::optional<RecordedRequest> {
        for (const RecordedRequest &r : service.requests())
            if (r.path.endsWith("/PcClass/updateSdkSig"))
                return r;
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return renewal().has_value(); }, kWait));
    EXPECT_EQ(renewal()->param("class_id"), kLessonId);
    EXPECT_EQ(renewal()->param("tid"), "80231");
    ASSERT_TRUE(waitUntil([&] { return column()->token != before; }, kWait));
    const QString key = *column()->token;
    EXPECT_TRUE(key.startsWith("media-key-50004-")) << key.toStdString();
    // The engine took the key: the gateway may renew this lesson's key again.
    ASSERT_TRUE(waitUntil([] { return LearnVendorKit::instance()->videoKeyExpiredRetryTimes == 0; }, kWait));
    // No key in the log.
    EXPECT_FALSE(log.text().contains(key));
}

} // namespace
