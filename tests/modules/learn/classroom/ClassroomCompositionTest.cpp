// The classroom's start: the classroom user it fills, the signalling login and the media join it
// makes or skips, what it logs, and the links between its panels.

#include "ClassroomTestSupport.h"
#include "modules/learn/im/LearnIMTestSupport.h"
#include "modules/learn/participants/LearnVideoView.h"

#include "modules/learn/board/PVInteractiveController.h"
#include "modules/learn/chat/LearnChatList.h"
#include "modules/learn/classroom/LearnWindowController.h"
#include "modules/learn/classroom/PVLearnController.h"
#include "modules/learn/videochat/PVChatPanel.h"
#include "modules/learn/videochat/PVVideoChatController.h"

#include <QLabel>
#include <QRegularExpression>

#include <gtest/gtest.h>

using classroomtest::Kits;
using classroomtest::lessonJson;
using classroomtest::signIn;

namespace {

struct Case
{
    const char *name;
    std::optional<QJsonObject> lesson; // none: no lesson at all
    QString profileId;
    QString sigKey;
    // Expected:
    bool login;
    QString mediaChannel; // empty: no media join
    QString classId;      // the classroom user's afterwards
    QString teacherId;
    QString teacherNickname;
    QString warning; // the one warning line, empty when none
};

QJsonObject withoutTeacherNickname()
{
    QJsonObject lesson = lessonJson();
    lesson.insert("teacher", classroomtest::teacherJson("80231", QString()));
    return lesson;
}

TEST(ClassroomComposition, FillsTheClassroomUserAndMakesOrSkipsLoginAndMediaJoin)
{
    const QString key = "sample-signalling-key-80231";
    const Case cases[] = {
        {"complete", lessonJson(), "80231", key, true, "50004", "50004", "80231", "Emma Wilson", ""},
        {"no class id", lessonJson(QString()), "80231", key, false, "", "", "80231", "Emma Wilson",
         "W classroom opened without the signalling login: no class id"},
        {"no signalling key", lessonJson(), "80231", QString(), false, "50004", "", "80231", "Emma Wilson",
         "W classroom opened without the signalling login: no signalling key"},
        {"teacher without nickname", withoutTeacherNickname(), "80231", key, true, "50004", "50004", "80231", "", ""},
        {"no lesson", std::nullopt, "80231", key, false, "", "", "", "",
         "W classroom opened without the signalling login: no class id"},
        {"class id unlike room id", lessonJson("50004", "room_77"), "80231", key, true, "50004", "50004", "80231",
         "Emma Wilson", ""},
        {"no media key", lessonJson("50004", "room_50004", QString()), "80231", key, true, "", "50004", "80231",
         "Emma Wilson", ""},
        {"profile id not a number", lessonJson(), "t-80231", key, true, "", "50004", "80231", "Emma Wilson", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Kits kits;
        // What an earlier class on the same layer holds must not be used.
        kits.user.setClassroomIdentity("49999", "80231", "Emma", "old-key");
        signIn(c.profileId, c.sigKey);
        imtest::LogCapture log;
        PVLearnController learn(kits.services());
        if (c.lesson)
            learn.setLesson(ScheduleLesson(*c.lesson));
        learn.loadViewIfNeeded();

        const QStringList signalling = kits.signallingCalls();
        const QStringList engine = kits.engineCalls();
        EXPECT_EQ(signalling.contains(QString("login2(%1,0,,10,3)").arg(c.profileId)), c.login)
            << signalling.join(' ').toStdString();
        EXPECT_FALSE(classroomtest::containsPrefix(signalling, "login2(80231,0") && !c.login);
        if (c.login) {
            EXPECT_EQ(kits.signalling.lastToken(), c.sigKey);
        }
        const QStringList joins = engine.filter("joinChannelByKey");
        if (c.mediaChannel.isEmpty()) {
            EXPECT_TRUE(joins.isEmpty()) << joins.join(' ').toStdString();
        } else {
            EXPECT_EQ(joins, QStringList{QString("joinChannelByKey(%1,,80231)").arg(c.mediaChannel)});
        }
        EXPECT_EQ(learn.session()->user().classId, c.classId);
        EXPECT_EQ(learn.session()->user().teacherId, c.teacherId);
        EXPECT_EQ(learn.session()->user().teacherNickname, c.teacherNickname);
        if (c.classId.isEmpty()) {
            EXPECT_TRUE(learn.session()->user().imToken.isEmpty()); // never the earlier class's token
        }

        const QStringList lines = log.lines();
        const QStringList warnings = lines.filter(QRegularExpression("^[WE] "));
        EXPECT_EQ(warnings, c.warning.isEmpty() ? QStringList() : QStringList{c.warning});
        for (const QString &line : lines) {
            EXPECT_FALSE(line.contains(c.sigKey.isEmpty() ? QString("sample-signalling-key") : c.sigKey))
                << line.toStdString();
            EXPECT_FALSE(line.contains("media-key")) << line.toStdString();
            EXPECT_FALSE(line.contains("old-key")) << line.toStdString();
        }
    }
}

TEST(ClassroomComposition, LinksThePanelsAndStartsTheWatches)
{
    Kits kits;
    PVLearnController learn(kits.services());
    EXPECT_FALSE(learn.isViewLoaded());
    EXPECT_EQ(learn.interactController(), nullptr);
    EXPECT_TRUE(learn.petals().isEmpty());
    // The panels and the class's session are made when the view loads.
    EXPECT_EQ(learn.videoController(), nullptr);
    EXPECT_EQ(learn.session(), nullptr);

    learn.setLesson(ScheduleLesson(lessonJson()));
    // A copy: changing what was read changes nothing.
    std::optional<ScheduleLesson> copy = learn.lesson();
    copy->classId = "other";
    EXPECT_EQ(learn.lesson()->classId, std::optional<QString>("50004"));

    learn.loadViewIfNeeded();
    PVVideoChatController *column = learn.videoController();
    ASSERT_NE(column, nullptr);
    ASSERT_NE(learn.session(), nullptr);
    PVInteractiveController *board = learn.interactController();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(column->roomId, std::optional<QString>("50004"));
    EXPECT_EQ(column->token, std::optional<QString>("media-key-50004"));
    EXPECT_EQ(column->delegate.get(), &learn);
    EXPECT_EQ(column->textfieldDelegate.get(), board);
    EXPECT_EQ(board->videoController, column);
    EXPECT_EQ(board->lesson->classId, std::optional<QString>("50004"));
    // The layer's receivers: the column for login and chat, the board for strokes and presence.
    EXPECT_EQ(kits.im->imLoginDelegate.get(), column);
    EXPECT_EQ(kits.im->messageDelegate.get(), column);
    EXPECT_EQ(kits.im->interactDelegate.get(), board);
    EXPECT_EQ(kits.im->channelID(), "50004");
    // Device changes reach the classroom until its view disappears.
    EXPECT_EQ(kits.gateway->testDelegate.get(), &learn);
    learn.show();
    learn.hide();
    EXPECT_EQ(kits.gateway->testDelegate.get(), nullptr);
    EXPECT_TRUE(kits.engineCalls().contains("monitorDeviceChange(false)"));

    // Each appearance gives the teacher's own tile the board as its receiver, once more.
    LearnVideoView *tile = column->teacherViewView();
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->videoViewDelegate(), static_cast<LearnVideoViewDelegate *>(board));
    const qsizetype receivers = tile->delegates().size();
    learn.show();
    learn.hide();
    EXPECT_EQ(tile->delegates().size(), receivers + 1);
    EXPECT_EQ(tile->delegates().last().get(), static_cast<LearnVideoViewDelegate *>(board));
}

TEST(ClassroomComposition, PresenceAndChatReachTheColumnThroughTheLayer)
{
    Kits kits;
    PVLearnController learn(kits.services());
    learn.setLesson(ScheduleLesson(lessonJson()));
    learn.loadViewIfNeeded();
    imtest::Layer::drain();
    // The kit reports the login, the channel and the student's arrival.
    kits.signalling.raiseOnKitThread([](AgoraAPI &kit) {
        kit.onLoginSuccess(0, 0);
        kit.onChannelJoined(QString("50004"));
        kit.onChannelUserJoined(QString("3103"), 0);
    });
    Kits::drain();
    PVVideoChatController *column = learn.videoController();
    // The connection shows as the chat's notice only: the column holds its tiles and the chat
    // panel, nothing over them.
    for (QWidget *child : column->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(child == column->chatPanel() || child->objectName() == "videoScroll")
            << child->objectName().toStdString();
    ASSERT_GE(column->chatPanel()->chatList()->count(), 1);
    EXPECT_EQ(column->chatPanel()->chatList()->messageAt(0)->content, "Connected to chat server.");
    ASSERT_TRUE(column->VideoMap.contains("3103"));
    EXPECT_TRUE(column->VideoMap.value("3103")->userJoined());

    // Leaving and the member list reach the tiles the same way.
    kits.signalling.raiseOnKitThread([](AgoraAPI &kit) { kit.onChannelUserLeaved(QString("3103"), 0); });
    Kits::drain();
    EXPECT_FALSE(column->VideoMap.value("3103")->userJoined());
    kits.signalling.raiseOnKitThread([](AgoraAPI &kit) {
        kit.onChannelUserList(QStringList{"80231", "3103"}, QList<uint32_t>{0, 0});
    });
    Kits::drain();
    EXPECT_TRUE(column->VideoMap.value("3103")->userJoined());

    // The teacher's own chat lines carry the signed-in teacher's name.
    column->chatPanel()->sendTextWithText("hello");
    EXPECT_EQ(column->chatPanel()->chatList()->messages().last()->nickname, "Emma Wilson");
}

} // namespace
