#pragma once
// What the lesson pane shows of its lesson: start in local and Beijing time, kind, name, picture,
// counts, students, the courseware button with its ring, and the Start Class and Memo buttons with
// their hover looks. It is the pane's content view; the buttons report their clicks and the pane
// decides what they do.

#include "general/views/NSHoverButton.h"
#include "general/views/NSHoverImageView.h"
#include "general/views/PieChartView.h"
#include "models/ScheduleLesson.h"
#include "modules/learn/participants/StudentView.h"
#include "modules/master/TagImageView.h"

#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

class LessonPaneDetails : public QWidget
{
    Q_OBJECT
public:
    explicit LessonPaneDetails(QWidget *parent = nullptr);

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

    // The clock that decides whether a lesson is finished.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    bool isFinished(const ScheduleLesson &lesson) const;

    // Remembers the lesson the hover looks go by and fills the controls from it; none fills nothing.
    // `lessonId`: the pane's, which tells whether the running download is this lesson's.
    void showLesson(const std::optional<ScheduleLesson> &lesson, const std::optional<QString> &lessonId);

signals:
    void startClicked();
    void memoClicked();
    void pictureClicked();
    void downloadClicked();

private:
    void configureLabels();
    void addTimeRow(QVBoxLayout *layout);
    void addPictureAndCounts(QVBoxLayout *layout);
    QWidget *makeDownloadBox();
    void addStudents(QVBoxLayout *layout);
    void addButtons(QVBoxLayout *layout);
    void fill(const ScheduleLesson &lesson, const std::optional<QString> &lessonId);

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

    std::optional<ScheduleLesson> m_lesson;
    std::function<QDateTime()> m_clock;
};
