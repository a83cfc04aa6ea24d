#pragma once
// The lesson pane, right in the main window: the lesson chosen in the timetable with its start in
// local and Beijing time, name, kind, counts, picture, students and courseware state, and the
// actions on it: Start Class, the memo page, the teaching plan, and the lesson's courseware
// (download, cancel, or open its folder). It reloads its lesson quietly every 120 s and keeps the
// main window open while a classroom it opened is open.
//
// Only the lesson request sent last counts, and an overlay is hidden only by the answer of the
// request that showed it. One classroom at a time: a check in flight or an open classroom makes
// Start Class do nothing more. A courseware download belongs to the lesson it started for.

#include "general/http/HttpDelegate.h"
#include "models/ScheduleLesson.h"

#include "general/views/NSHoverButton.h"
#include "general/views/NSHoverImageView.h"
#include "general/views/PieChartView.h"
#include "modules/learn/classroom/LearnWindowController.h"
#include "modules/learn/participants/StudentView.h"
#include "modules/master/TagImageView.h"
#include <QDateTime>

#include <QLabel>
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

namespace LessonConstant {
inline constexpr const char *storyboardIdentifier = "lesson_view_controller";
inline constexpr double lessonRefreshInterval = 120.0;
inline constexpr qreal cornerRadius = 8.0;
inline constexpr int titleFontSize = 18;
inline constexpr qint64 startBackgroundColor = 0xf06450;
inline constexpr qint64 startDisabledColor = 0xdcd2d2;
inline constexpr qint64 startHoverColor = 0xff8278;
inline constexpr qint64 memoBackgroundColor = 0x2ec4b6;
inline constexpr qint64 memoHoverColor = 0x28dccc;
inline constexpr int lessonImageWidth = 300;
inline constexpr int lessonImageHeight = 200;
inline constexpr qreal lessonImageShadowBlurRadius = 4.0;
inline constexpr float lessonImageShadowAlpha = 0.3f;
} // namespace LessonConstant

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

    QWidget *lessonContainerView() const { return m_lessonContainerView; }
    NSHoverButton *startClassButton() const { return m_startClassButton; }
    NSHoverButton *memoButton() const { return m_memoButton; }
    NSHoverImageView *lessonImageView() const { return m_lessonImageView; }
    QLabel *timeLabel() const { return m_timeLabel; }
    QLabel *CSTTimeLabel() const { return m_CSTTimeLabel; }
    QLabel *lessonNameLabel() const { return m_lessonNameLabel; }
    QLabel *materialLabel() const { return m_materialLabel; }
    QLabel *audioLabel() const { return m_audioLabel; }
    QLabel *videoLabel() const { return m_videoLabel; }
    NSHoverButton *downResourcesButton() const { return m_downResourcesButton; }
    PieChartView *downloadProgressView() const { return m_downloadProgressView; }
    TagImageView *tagImageView() const { return m_tagImageView; }
    QLabel *tagLabel() const { return m_tagLabel; }
    StudentView *theFirstStudentView() const { return m_theFirstStudentView; }
    StudentView *theSecondStudentView() const { return m_theSecondStudentView; }

    ValidateLessonHttpService *validateLessonHttpService() const { return m_validateLessonHttpService; }
    LessonHttpService *lessonHttpService() const { return m_lessonHttpService; }
    WebURLHttpService *webURLHttpService() const { return m_webURLHttpService; }
    KeyFeatureHttpService *featureHttpService() const { return m_featureHttpService; }
    DispatchTimer *timer() const { return m_timer.get(); }

    QWidget *rootController() const { return m_rootController; }
    void setRootController(QWidget *root) { m_rootController = root; }
    QObject *rootControllerObject() const { return m_rootController; }
    void setRootControllerObject(QObject *root) { m_rootController = qobject_cast<QWidget *>(root); }

    LearnWindowController *learnWindowController() const { return m_learnWindowController; }

    const std::optional<QString> &lessonId() const { return m_lessonId; }
    // Stores the id and loads that lesson (also when it is the same one).
    void setLessonId(const std::optional<QString> &lessonId);
    const std::optional<ScheduleLesson> &lesson() const { return m_lesson; }
    // Stores the lesson and fills the pane from it (the no-data placeholder for none).
    void setLesson(const std::optional<ScheduleLesson> &lesson);

    // The clock that decides whether a lesson is finished (tests set their own).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Runs once, when the pane first shows.
    void viewDidLoad();
    bool isViewLoaded() const { return m_viewLoaded; }

    void loadLesson(bool isBackground);
    void startClassHandle();
    void showMemoHandle();
    void openTeacherPDF();
    void downResourcesHandle();
    void downloadLessonResources();
    std::optional<QList<ResourcePair>> lessonResourcePaths() const;
    void lessonDidChanged(const QVariant &object);
    void learnWindowControllerDidClosed();
    // The main window asks before it closes: not while a classroom is open.
    bool windowShouldClose();

    void httpServiceSuccessedWithResponseData(HttpService *service, const std::optional<QNetworkRequest> &request,
                                              const std::optional<QJsonValue> &data) override;
    void httpServiceFailedWithError(HttpService *service, const std::optional<QNetworkRequest> &request,
                                    const HttpError &error) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class DownloadEnd { cancelled, failed, succeeded };

    void configureOutlets();
    void configureLabels(QWidget *parent);
    void addNotificationObserver();
    void updateLessonView();
    bool isFinished(const ScheduleLesson &lesson) const;
    void showLearnWindow(const ScheduleLesson &lesson, const QString &checkedLessonId);
    void showInClassWarning();
    void bringClassroomToFront();
    std::optional<QString> classroomLessonId() const;
    void lessonAnswer(const std::optional<QJsonValue> &data);
    void lessonFailure(const HttpError &error);
    void memoAnswer(const std::optional<QJsonValue> &data);
    void checkAnswer(const std::optional<QJsonValue> &data);
    void downloadEnded(const QString &startedFor, DownloadEnd end);

    QPointer<QWidget> m_lessonContainerView;
    QPointer<NSHoverButton> m_startClassButton;
    QPointer<NSHoverButton> m_memoButton;
    QPointer<NSHoverImageView> m_lessonImageView;
    QPointer<QLabel> m_timeLabel;
    QPointer<QLabel> m_CSTTimeLabel;
    QPointer<QLabel> m_lessonNameLabel;
    QPointer<QLabel> m_materialLabel;
    QPointer<QLabel> m_audioLabel;
    QPointer<QLabel> m_videoLabel;
    QPointer<NSHoverButton> m_downResourcesButton;
    QPointer<PieChartView> m_downloadProgressView;
    QPointer<TagImageView> m_tagImageView;
    QPointer<QLabel> m_tagLabel;
    QPointer<StudentView> m_theFirstStudentView;
    QPointer<StudentView> m_theSecondStudentView;

    ValidateLessonHttpService *m_validateLessonHttpService;
    LessonHttpService *m_lessonHttpService;
    WebURLHttpService *m_webURLHttpService;
    KeyFeatureHttpService *m_featureHttpService;
    std::shared_ptr<DispatchTimer> m_timer;
    QPointer<QWidget> m_rootController;
    QPointer<LearnWindowController> m_learnWindowController;
    std::optional<QString> m_lessonId;
    std::optional<ScheduleLesson> m_lesson;

    // The id the last lesson request asked for, and the one the pending check asks for.
    std::optional<QString> m_requestedLessonId;
    std::optional<QString> m_checkingLessonId;
    std::function<QDateTime()> m_clock;
    QPointer<QWidget> m_guardedWindow;
    bool m_viewLoaded = false;
};
