#pragma once
// The lesson pane's actions: Start Class with its lesson check and the one classroom it keeps open
// (brought to the front, or a warning for another lesson's), the memo page and the teaching plan,
// and the answers of the check, the memo address and the class-entry report.
//
// One classroom at a time: a check in flight or an open classroom makes Start Class do nothing more.

#include "modules/learn/classroom/LearnWindowController.h"
#include "modules/master/LessonPaneReaders.h"

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class HttpError;
class KeyFeatureHttpService;
class ValidateLessonHttpService;
class WebURLHttpService;

class LessonPaneActions : public QObject
{
    Q_OBJECT
public:
    // `pane`: the lesson, its id and the main window, read when used; the services send the
    // actions' requests, whose answers the pane (their delegate) hands back; `parent` owns this part.
    LessonPaneActions(LessonPaneReaders pane, ValidateLessonHttpService *validateLessonHttpService,
                      WebURLHttpService *webURLHttpService, KeyFeatureHttpService *featureHttpService, QObject *parent);
    ~LessonPaneActions() override;

    LearnWindowController *learnWindowController() const { return m_learnWindowController; }

    void startClassHandle();
    void showMemoHandle();
    void openTeacherPDF();
    void learnWindowControllerDidClosed();
    bool windowShouldClose();

    // The answers of the pane's services, each after the pane told them apart.
    void featureSucceeded();
    void featureFailed(const HttpError &error);
    void memoSucceeded(const std::optional<QJsonValue> &data);
    void memoFailed(const HttpError &error);
    void checkSucceeded(const std::optional<QJsonValue> &data);
    void checkFailed(const HttpError &error);

private:
    void showLearnWindow(const ScheduleLesson &lesson, const QString &checkedLessonId);
    void showInClassWarning();
    void bringClassroomToFront();
    std::optional<QString> classroomLessonId() const;
    void dismissHUD(QObject *owner);

    LessonPaneReaders m_pane;
    ValidateLessonHttpService *m_validateLessonHttpService;
    WebURLHttpService *m_webURLHttpService;
    KeyFeatureHttpService *m_featureHttpService;
    QPointer<LearnWindowController> m_learnWindowController;
    // The id the pending check asks for.
    std::optional<QString> m_checkingLessonId;
};
