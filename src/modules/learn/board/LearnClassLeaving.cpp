/*
 * Takes the teacher out of a class and sends the exit report. leaveOnce() lets the first call
 * through to the static leave(), which has no guard of its own and does the teardown in a fixed
 * order. The destructor either frees the report service or hands it over until its running request
 * ends.
 */
#include "modules/learn/board/LearnClassLeaving.h"

#include "app/shell/AppDelegate.h"
#include "general/http/HttpDataError.h"
#include "general/http/KeyFeatureHttpService.h"
#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/utils/logger/Log.h"
#include "general/views/RemoteImageLoader.h"
#include "modules/learn/im/LearnIMDelegate.h"
#include "modules/learn/session/ClassroomSession.h"
#include "modules/learn/util/LearnAudioUtil.h"
#include "modules/learn/util/LearnVideoUtil.h"

#include <QCoreApplication>
#include <QNetworkReply>

LearnClassLeaving::LearnClassLeaving(ClassroomSession &session, HttpCompletionDelegate *reportReceiver, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_report(new KeyFeatureHttpService)
{
    // The service is created without a parent, so the destructor has to free it.
    m_report->setDelegate(reportReceiver);
}

LearnClassLeaving::~LearnClassLeaving()
{
    // An exit report on its way is let finish; its answer is no longer logged.
    if (KeyFeatureHttpService *report = m_report) {
        QNetworkReply *pending = report->request();
        if (pending && pending->isRunning()) {
            // The application becomes the owner, so the service is still freed at exit if the
            // reply never finishes.
            report->setParent(QCoreApplication::instance());
            connect(pending, &QNetworkReply::finished, report, &QObject::deleteLater);
        } else {
            delete report;
        }
    }
}

KeyFeatureHttpService *LearnClassLeaving::featureHttpService() const
{
    return m_report;
}

void LearnClassLeaving::leaveOnce(const QString &lessonId, LearnIMDelegate *videoColumn)
{
    if (m_closed)
        return;
    // Set before leaving, so a listener that calls back in during the teardown is turned away.
    m_closed = true;
    leave(m_report, lessonId, m_session, videoColumn);
}

void LearnClassLeaving::reportSucceeded()
{
    logInfo(QStringLiteral("退出课堂打点成功"));
}

void LearnClassLeaving::reportFailed(const HttpError &error)
{
    logError(QStringLiteral("退出课堂打点失败, error = ") + error.description());
}

void LearnClassLeaving::leave(KeyFeatureHttpService *report, const QString &lessonId, ClassroomSession &session,
                              LearnIMDelegate *videoColumn)
{
    LearnUser *user = &session.user();
    if (report)
        report->makePointWhenExitClassWithLessonid(lessonId);
    // The class hears these end only while the channels are still open.
    if (user->shareWindowId() != -1)
        LearnVideoUtil::directStopScreenShare();
    session.players().stopAllAudioPlay();
    if (!user->videoShareVoiceFileURL().isEmpty())
        LearnAudioUtil::stopMixAudio();
    // The classroom ends an enlarged video.
    emit session.classLeaving();

    LearnVideoUtil::exitRoom();
    LearnVideoUtil::closeLocalVideo();
    // Reset only after the checks above have read them: a window id already at -1 or an empty
    // voice address would skip the stops.
    user->setShareWindowId(-1);
    user->setTeacherVideoOpened(false);
    user->setVideoShareVoiceFileURL(QString());
    if (MainMenu *menu = AppDelegate::shared().mainMenu())
        menu->masterAppearance();
    session.players().disposal();
    // A picture refused in this class gets a new chance in the next.
    RemoteImageLoader::shared()->forgetRefusedAddresses();
    if (videoColumn)
        videoColumn->onStopScreenShare();
    // Posted last, so observers find the class already left and its values reset.
    NotificationCenter::instance().post(NotificationName::LearningClassClosed);
}
