#pragma once
// A video column as the classroom drives it, over fake kits: a teacher (80231) and two students
// (Grace Liu 3103 with 4 thumbs, Leo 3104), the classroom's delegate calls counted, and delayed
// steps that run only when the test advances time.

#include "modules/learn/chat/LearnChatList.h"
#include "modules/learn/im/LearnIMTestSupport.h"
#include "modules/learn/participants/LearnVideoView.h"
#include "modules/learn/util/LearnAudioUtil.h"
#include "modules/learn/util/LearnVideoUtil.h"
#include "modules/learn/videochat/PVChatPanel.h"
#include "modules/learn/videochat/PVColumnReceivers.h"
#include "modules/learn/videochat/PVVideoChatController.h"

#include <QJsonObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace columntest {

struct Classroom : QObject, PVVideoChatDelegate
{
    imtest::Layer layer;
    int banners = 0;
    int reconnects = 0;
    int zoomouts = 0;
    QList<QPair<QPointer<QWidget>, QString>> zoomins;
    // Called inside remoteVideoZoomout, as the classroom closing its window calls back.
    std::function<void()> onZoomout;
    std::unique_ptr<PVVideoChatController> column;

    struct Step
    {
        double due;
        QPointer<QObject> context;
        std::function<void()> run;
    };
    double now = 0;
    std::vector<Step> steps;

    explicit Classroom(const QString &teacherId = "80231", std::optional<QString> token = QString("media-key"))
    {
        LearnIMUtil::setClassroomLayerForTesting(layer.im.get());
        layer.user.teacherId = teacherId;
        ScheduleLesson lesson;
        Student a, b;
        a.sid = "3103";
        a.nickname = "Grace Liu";
        a.like_num = "4";
        b.sid = "3104";
        b.nickname = "Leo";
        lesson.students = QList<Student>{a, b};
        layer.session->signedInTeacherId = teacherId;
        layer.session->signedInTeacherNickname = QStringLiteral("Emma Wilson");
        column = std::make_unique<PVVideoChatController>(*layer.session);
        column->roomId = "50004";
        column->token = std::move(token);
        column->lesson = lesson;
        column->delegate = this;
        column->after = [this](double seconds, QObject *context, std::function<void()> run) {
            steps.push_back({now + seconds, context, std::move(run)});
        };
        column->resize(280, 650);
        column->loadViewIfNeeded();
    }
    ~Classroom() override
    {
        column.reset();
        LearnIMUtil::setClassroomLayerForTesting(nullptr);
    }

    // In the class channel, so that the layer's messages go out.
    void signIn()
    {
        layer.im->login(column.get(), column.get());
        layer.raise([](AgoraAPI &kit) {
            kit.onLoginSuccess(0, 0);
            kit.onChannelJoined(QString("c1"));
        });
        layer.kit.takeCalls();
    }
    // Moves time on, running each delayed step that falls due, in the order they were made.
    void advance(double seconds)
    {
        now += seconds;
        while (true) {
            auto due = std::find_if(steps.begin(), steps.end(), [this](const Step &s) { return s.due <= now; });
            if (due == steps.end())
                return;
            Step step = std::move(*due);
            steps.erase(due);
            if (step.context)
                step.run();
        }
    }
    // A render view for a participant's tile, as the gateway hands one over.
    QWidget *videoFor(const QString &userId)
    {
        auto *view = new QWidget;
        column->receivers()->remoteVideoReadyWithView(view, userId);
        return view;
    }
    LearnVideoView *tile(const QString &userId) const { return column->VideoMap.value(userId); }

    void newMessageComing() override { ++banners; }
    void sendMessage400Error() override { ++reconnects; }
    void videoZoomInView(QWidget *view, const QString &uid) override { zoomins.append({view, uid}); }
    void remoteVideoZoomout() override
    {
        ++zoomouts;
        if (onZoomout)
            onZoomout();
    }

    QStringList notices() const
    {
        QStringList out;
        for (const LearnMessagePtr &m : column->chatPanel()->chatList()->messages())
            if (m->relation == MessageRelation::Alert)
                out << m->content;
        return out;
    }
};

} // namespace columntest
