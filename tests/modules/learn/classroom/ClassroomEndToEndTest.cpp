// The classroom end to end: a sample lesson from the sample service, the teacher's real kits on
// a real broker, and the simulated student on the other side.

#include "ClassroomTestSupport.h"

#include "SampleService.h"
#include "general/http/Domain.h"
#include "general/http/HttpSession.h"
#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/views/LearnAnimateNotification.h"
#include "modules/learn/chat/LearnChatList.h"
#include "modules/learn/classroom/LearnMessageBanners.h"
#include "modules/learn/classroom/LearnWindowController.h"
#include "modules/learn/classroom/PVLearnController.h"
#include "modules/learn/participants/LearnThumbCountView.h"
#include "modules/learn/participants/LearnVideoView.h"
#include "modules/learn/videochat/PVChatPanel.h"
#include "modules/learn/videochat/PVVideoChatController.h"
#include "platform/rtc/AgoraRtcEngineKit.h"
#include "platform/signalling/AgoraAPI.h"
#include "support/MosquittoBroker.h"
#include "support/SimulatedStudent.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrlQuery>

#include <gtest/gtest.h>

using testsupport::MosquittoBroker;
using testsupport::SimulatedStudent;
using testsupport::waitUntil;

namespace {

constexpr int kWait = 20000;
// The sample timetable's lesson that starts soon (the first day's fourth slot), with Grace Liu.
const QString kLessonId = QStringLiteral("50004");

class ClassroomEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.listen());
        qputenv("PEMVO_API_URL", service.baseUrl().toString().toUtf8());
        DomainSettings::reload();
        // The teacher signs in and opens the lesson, as the shell and the lesson pane do.
        const QJsonValue teacher =
            call("/PcTeacher/login", QUrlQuery{{"username", "teacher@example.com"}, {"password", md5("pemvo-sample")}},
                 true);
        UserProfile::shared().user = Teacher(teacher);
        // The timetable request fixes the day whose lessons the service describes.
        call("/PcTeacher/getScheduleByDay",
             QUrlQuery{{"date", QString::number(QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch())}});
        lesson = ScheduleLesson(call("/PcTeacher/getClassInfo", QUrlQuery{{"cid", kLessonId}}));
        ASSERT_EQ(lesson.classId, std::optional<QString>(kLessonId));
        reachability.value = ReachabilityFlag::reachable;
    }
    void TearDown() override
    {
        classroom.reset();
        LearnIMUtil::instance()->retryTimes = LearnIMUtil::kRetryTimes;
        UserProfile::shared().user.reset();
        qunsetenv("PEMVO_API_URL");
        DomainSettings::reload();
    }

    static QString md5(const QString &text)
    {
        return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
    }

    QJsonValue call(const QString &path, const QUrlQuery &query, bool post = false)
    {
        QUrl url(service.baseUrl().toString() + "/api-https-pc/morv77/PVV1" + path);
        QNetworkReply *reply;
        if (post) {
            QNetworkRequest request(url);
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
            reply = network.post(request, query.toString(QUrl::FullyEncoded).toUtf8());
        } else {
            url.setQuery(query);
            reply = network.get(QNetworkRequest(url));
        }
        waitUntil([reply] { return reply->isFinished(); }, 10000);
        const QJsonObject envelope = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        EXPECT_EQ(envelope.value("errorCode").toInt(), 200) << path.toStdString();
        return envelope.value("data");
    }

    // The process's kits, pointed at the test's broker.
    void useBroker(const MosquittoBroker &broker)
    {
        LearnVendorKit::instance(); // makes the process's kits
        AgoraAPI::getInstanceWithoutMedia(LearnVendorKit::applicationId())->setBrokerUrl(broker.url());
        engine()->setBrokerUrl(broker.url());
    }
    static AgoraRtcEngineKit *engine()
    {
        // The process's engine, handed its own delegate (the process's gateway) again.
        return AgoraRtcEngineKit::sharedEngineWithAppId(LearnVendorKit::applicationId(), LearnVendorKit::instance());
    }

    void openClassroom()
    {
        ClassroomServices services;
        services.sharedReachability = [this] { return &sharedMonitor; };
        classroom = std::make_unique<LearnWindowController>(lesson, services);
        classroom->showWindow();
    }
    PVLearnController *learn() const { return classroom->learnController(); }
    static bool teacherInClass()
    {
        LearnVendorKit *gateway = LearnVendorKit::instance();
        return gateway->loginState == LoginStatus::LoginSuccess
               && gateway->channelID == std::optional<QString>(kLessonId);
    }

    SampleService service;
    QNetworkAccessManager network;
    ScheduleLesson lesson;
    classroomtest::SwitchSource reachability;
    classroomtest::SwitchSource *sharedSource = new classroomtest::SwitchSource;
    Reachability sharedMonitor{std::unique_ptr<ReachabilitySource>(sharedSource)};
    std::unique_ptr<LearnWindowController> classroom;
};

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
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList events = student.events();
            return events.contains("userJoined:80231")
                   || !events.filter(QRegularExpression("^userList:.*80231")).isEmpty();
        },
        kWait))
        << student.events().join(' ').toStdString();
    ASSERT_TRUE(student.waitFor("mediaJoined:80231")) << student.events().join(' ').toStdString();
    ASSERT_TRUE(waitUntil([] { return engine()->remoteUids().contains(3103); }, kWait));
    PVVideoChatController *column = learn()->videoController();
    ASSERT_TRUE(column->VideoMap.contains("3103"));
    EXPECT_TRUE(column->VideoMap.value("3103")->userJoined());

    // The chat panel closed: the student's message brings a banner.
    column->openChat();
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
    HttpSession::shared().teacherId = [] { return LearnUser::instance()->teacherId; };
    LearnVideoView *grace = column->VideoMap.value("3103");
    const int64_t thumbs = grace->thumbView()->count();
    grace->encourageEvent();
    EXPECT_EQ(grace->thumbView()->count(), thumbs + 1);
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
