#include "modules/learn/board/PVInteractiveController.h"

#include "general/http/KeyFeatureHttpService.h"
#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "modules/learn/util/LearnVideoUtil.h"
#include "modules/learn/videochat/PVVideoChatController.h"

#include <QCoreApplication>

PVInteractiveController::PVInteractiveController(QWidget *parent) : QWidget(parent)
{
    // The board lies over the courseware: only what is drawn on it covers the page.
    setAttribute(Qt::WA_TranslucentBackground);
}

void PVInteractiveController::loadViewIfNeeded()
{
    m_loaded = true;
}

void PVInteractiveController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The board handles the closing of the classroom window.
    if (window() != this)
        LearnWindowDelegate::setDelegate(window(), this);
}

void PVInteractiveController::onUserJoinedWithUserId(const QString &userId)
{
    if (videoController)
        videoController->userJoined(userId);
}

void PVInteractiveController::onUserLeavedWithUserId(const QString &userId)
{
    if (videoController)
        videoController->userLeft(userId);
}

void PVInteractiveController::onUserListWithUids(const QStringList &uids)
{
    for (const QString &uid : uids)
        onUserJoinedWithUserId(uid);
}

void PVInteractiveController::windowWillClose(QWidget *)
{
    if (m_closed)
        return;
    m_closed = true;
    const QString lessonId = lesson && lesson->id ? *lesson->id : QString();
    // The report outlives the classroom, which ends as soon as the notification is handled.
    auto *exitReport = new KeyFeatureHttpService(QCoreApplication::instance());
    exitReport->makePointWhenExitClassWithLessonid(lessonId);
    LearnVideoUtil::exitRoom();
    NotificationCenter::instance().post(NotificationName::LearningClassClosed);
}
