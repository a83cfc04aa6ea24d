#pragma once
// The lesson pane, right in the main window: the lesson chosen in the timetable, loaded from the
// service and reloaded quietly every 120 s, shown by its details part (LessonPaneDetails), acted on
// by its actions part (LessonPaneActions: Start Class, the memo page, the teaching plan) and its
// downloads part (LessonPaneDownloads: the lesson's courseware). The pane is the delegate of its
// four services and hands each answer to the part it belongs to; it keeps the main window open
// while a classroom it opened is open.
//
// Only the lesson request sent last counts, and an overlay is hidden only by the answer of the
// request that showed it.

#include "general/http/HttpDelegate.h"
#include "models/ScheduleLesson.h"
#include "modules/master/LessonConstant.h"
#include "modules/master/LessonPaneActions.h"
#include "modules/master/LessonPaneDetails.h"
#include "modules/master/LessonPaneDownloads.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class DispatchTimer;
class KeyFeatureHttpService;
class LessonHttpService;
class ValidateLessonHttpService;
class WebURLHttpService;

class LessonViewController : public QWidget, public HttpCompletionDelegate
{
    Q_OBJECT
    // Set by the main window's split view; held weakly.
    Q_PROPERTY(QObject *rootController READ rootControllerObject WRITE setRootControllerObject)
public:
    explicit LessonViewController(QWidget *parent = nullptr);
    ~LessonViewController() override;

    // "Master"/"lesson_view_controller" when that builds a LessonViewController, else null.
    static LessonViewController *loadFromStoryboard();

    QWidget *lessonContainerView() const { return m_details; }
    NSHoverButton *startClassButton() const { return m_details->startClassButton(); }
    NSHoverButton *memoButton() const { return m_details->memoButton(); }
    NSHoverImageView *lessonImageView() const { return m_details->lessonImageView(); }
    QLabel *timeLabel() const { return m_details->timeLabel(); }
    QLabel *CSTTimeLabel() const { return m_details->CSTTimeLabel(); }
    QLabel *lessonNameLabel() const { return m_details->lessonNameLabel(); }
    QLabel *materialLabel() const { return m_details->materialLabel(); }
    QLabel *audioLabel() const { return m_details->audioLabel(); }
    QLabel *videoLabel() const { return m_details->videoLabel(); }
    NSHoverButton *downResourcesButton() const { return m_details->downResourcesButton(); }
    PieChartView *downloadProgressView() const { return m_details->downloadProgressView(); }
    TagImageView *tagImageView() const { return m_details->tagImageView(); }
    QLabel *tagLabel() const { return m_details->tagLabel(); }
    StudentView *theFirstStudentView() const { return m_details->theFirstStudentView(); }
    StudentView *theSecondStudentView() const { return m_details->theSecondStudentView(); }

    ValidateLessonHttpService *validateLessonHttpService() const { return m_validateLessonHttpService; }
    LessonHttpService *lessonHttpService() const { return m_lessonHttpService; }
    WebURLHttpService *webURLHttpService() const { return m_webURLHttpService; }
    KeyFeatureHttpService *featureHttpService() const { return m_featureHttpService; }
    DispatchTimer *timer() const { return m_timer.get(); }

    QWidget *rootController() const { return m_rootController; }
    void setRootController(QWidget *root) { m_rootController = root; }
    QObject *rootControllerObject() const { return m_rootController; }
    void setRootControllerObject(QObject *root) { m_rootController = qobject_cast<QWidget *>(root); }

    LearnWindowController *learnWindowController() const { return m_actions->learnWindowController(); }

    const std::optional<QString> &lessonId() const { return m_lessonId; }
    // Stores the id and loads that lesson (also when it is the same one).
    void setLessonId(const std::optional<QString> &lessonId);
    const std::optional<ScheduleLesson> &lesson() const { return m_lesson; }
    // Stores the lesson and fills the pane from it (the no-data placeholder for none).
    void setLesson(const std::optional<ScheduleLesson> &lesson);

    // The clock that decides whether a lesson is finished (tests set their own).
    void setClock(std::function<QDateTime()> clock) { m_details->setClock(std::move(clock)); }

    // Runs once, when the pane first shows.
    void viewDidLoad();
    bool isViewLoaded() const { return m_viewLoaded; }

    void loadLesson(bool isBackground);
    void startClassHandle() { m_actions->startClassHandle(); }
    void showMemoHandle() { m_actions->showMemoHandle(); }
    void openTeacherPDF() { m_actions->openTeacherPDF(); }
    void downResourcesHandle() { m_downloads->downResourcesHandle(); }
    void downloadLessonResources() { m_downloads->downloadLessonResources(); }
    std::optional<QList<ResourcePair>> lessonResourcePaths() const { return m_downloads->lessonResourcePaths(); }
    void lessonDidChanged(const QVariant &object);
    void learnWindowControllerDidClosed() { m_actions->learnWindowControllerDidClosed(); }
    // The main window asks before it closes: not while a classroom is open.
    bool windowShouldClose() { return m_actions->windowShouldClose(); }

    void httpServiceSuccessedWithResponseData(HttpService *service, const std::optional<QNetworkRequest> &request,
                                              const std::optional<QJsonValue> &data) override;
    void httpServiceFailedWithError(HttpService *service, const std::optional<QNetworkRequest> &request,
                                    const HttpError &error) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The parts read the pane's current lesson, id and main window through these.
    LessonPaneReaders readers() const;
    void addNotificationObserver();
    void updateLessonView();
    void lessonAnswer(const std::optional<QJsonValue> &data);
    void lessonFailure(const HttpError &error);

    ValidateLessonHttpService *m_validateLessonHttpService;
    LessonHttpService *m_lessonHttpService;
    WebURLHttpService *m_webURLHttpService;
    KeyFeatureHttpService *m_featureHttpService;
    LessonPaneDetails *m_details;
    LessonPaneActions *m_actions;
    LessonPaneDownloads *m_downloads;
    std::shared_ptr<DispatchTimer> m_timer;
    QPointer<QWidget> m_rootController;
    std::optional<QString> m_lessonId;
    std::optional<ScheduleLesson> m_lesson;

    // The id the last lesson request asked for.
    std::optional<QString> m_requestedLessonId;
    QPointer<QWidget> m_guardedWindow;
    bool m_viewLoaded = false;
};
