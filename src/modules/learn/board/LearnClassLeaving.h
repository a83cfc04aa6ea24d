#pragma once
// The end of the class, as the board holds it: once, when the classroom window closes, the exit
// report goes out and the class is left. What leaving does, in order: the exit report first; then,
// while the class still hears it, a running share, the courseware and shared-video mixing end and
// the session announces the leaving (on which the classroom ends an enlarged video); then the media
// room and the class channel are left, the camera turned off, the classroom user's share values
// reset, the menu bar given back, the courseware players let go, the picture addresses refused
// during the class forgotten, the video column told that sharing has stopped, and
// "LearningClassClosed" posted last. An exit report still on its way when the board goes is let
// finish.

#include <QObject>
#include <QPointer>
#include <QString>

class ClassroomSession;
class HttpCompletionDelegate;
class HttpError;
class KeyFeatureHttpService;
class LearnIMDelegate;
class LearnUser;

class LearnClassLeaving : public QObject
{
    Q_OBJECT
public:
    // Leaves the given class; `reportReceiver` hears the exit report's answer.
    LearnClassLeaving(ClassroomSession &session, HttpCompletionDelegate *reportReceiver, QObject *parent = nullptr);
    ~LearnClassLeaving() override;

    KeyFeatureHttpService *featureHttpService() const;
    bool classClosed() const { return m_closed; }
    // Leaves the class the first time; later calls do nothing. `videoColumn`, when given, is what
    // the video column hears from the class.
    void leaveOnce(const QString &lessonId, LearnIMDelegate *videoColumn);
    // The exit report's answer, logged.
    static void reportSucceeded();
    static void reportFailed(const HttpError &error);

    static void leave(KeyFeatureHttpService *report, const QString &lessonId, ClassroomSession &session,
                      LearnIMDelegate *videoColumn);

private:
    ClassroomSession &m_session;
    QPointer<KeyFeatureHttpService> m_report;
    bool m_closed = false;
};
