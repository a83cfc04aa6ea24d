#pragma once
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

namespace classroome2e {

using testsupport::MosquittoBroker;
using testsupport::SimulatedStudent;
using testsupport::waitUntil;

inline constexpr int kWait = 20000;
// The sample timetable's lesson that starts soon (the first day's fourth slot), with Grace Liu.
inline const QString kLessonId = QStringLiteral("50004");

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
        // The class ends as the application ends it, through its window. A classroom only
        // destroyed would leave the process's engine in its media channel, reconnecting: the next
        // case's join would be refused, and the old channel would come back on that case's broker.
        if (classroom && classroom->window() && classroom->window()->isVisible())
            classroom->window()->close();
        classroom.reset();
        if (LearnVendorKit::existingInstance()) {
            EXPECT_TRUE(engine()->channelName().isEmpty()) << engine()->channelName().toStdString();
        }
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
        ClassroomServices services = ClassroomServices::process();
        services.sharedReachability = [this] { return &sharedMonitor; };
        classroom = std::make_unique<LearnWindowController>(lesson, services);
        classroom->showWindow();
    }
    PVLearnController *learn() const { return classroom->learnController(); }
    static bool teacherInClass()
    {
        LearnVendorKit *gateway = LearnVendorKit::instance();
        return gateway->loginState == LoginStatus::LoginSuccess
               && gateway->channelID() == std::optional<QString>(kLessonId);
    }

    // Whether the student's client has seen the teacher in the class channel, by a join or in a list.
    static bool studentSeesTheTeacher(const SimulatedStudent &student)
    {
        return waitUntil(
            [&] {
                const QStringList events = student.events();
                return events.contains("userJoined:80231")
                       || !events.filter(QRegularExpression("^userList:.*80231")).isEmpty();
            },
            kWait);
    }

    SampleService service;
    QNetworkAccessManager network;
    ScheduleLesson lesson;
    classroomtest::SwitchSource reachability;
    classroomtest::SwitchSource *sharedSource = new classroomtest::SwitchSource;
    Reachability sharedMonitor{std::unique_ptr<ReachabilitySource>(sharedSource)};
    std::unique_ptr<LearnWindowController> classroom;
};

// The same with the simulated student that a case starts, and the test devices for the teacher's
// picture: the student leaves and both go when the case ends.
class ClassroomWithStudent : public ClassroomEndToEnd
{
protected:
    void TearDown() override
    {
        engine()->setTestDevices(false);
        if (student)
            student->leave();
        student.reset();
        HttpSession::shared().learnIMUserId = {};
        HttpSession::shared().classId = {};
        ClassroomEndToEnd::TearDown();
    }
    std::unique_ptr<SimulatedStudent> student;
};

} // namespace classroome2e
