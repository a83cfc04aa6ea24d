#pragma once
// A booked lesson as a card: the courseware picture, the start time, the two titles of its
// material, the teacher and an enter button whose click goes, with the cell's lesson, to the
// delegate. `fromInterfaceFile()` builds the card's subviews and connects them; a cell made with
// the plain constructor has none.

#include "general/utils/WeakDelegate.h"
#include "models/ScheduleLesson.h"

#include "general/views/NSHoverButton.h"
#include "general/views/NSImageView.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <optional>

class LessonCell;
class QGraphicsDropShadowEffect;

class LessonCellDelegate
{
public:
    virtual ~LessonCellDelegate() = default;
    virtual void lessonCellDidClickEnterWith(LessonCell *cell, const std::optional<ScheduleLesson> &lesson) = 0;
};

namespace LessonCellUX {
inline constexpr qreal cornerRadius = 8;
inline constexpr qreal shadowBlurRadius = 4;
inline constexpr qint64 shadowColor = 0x322828;
inline constexpr float shadowAlpha = 0.4f;
inline constexpr qint64 enterBackgroundColor = 0xf06450;
inline constexpr qint64 enterGrayBackgroundColor = 0xc8c8c8;
inline constexpr int enterFontSize = 16;
} // namespace LessonCellUX

class LessonCell : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *identifier = "lesson_cell";
    static constexpr double normalHeight = 210;

    explicit LessonCell(QWidget *parent = nullptr);
    // The cell with its card, picture, labels and enter button laid out and connected.
    static LessonCell *fromInterfaceFile(QWidget *parent = nullptr);

    QWidget *containerView() const { return m_containerView; }
    // Gives the card its white rounded look and shadow.
    void setContainerView(QWidget *view);
    NSImageView *materiaImageView() const { return m_materiaImageView; }
    void setMateriaImageView(NSImageView *view);
    QLabel *timeLabel() const { return m_timeLabel; }
    void setTimeLabel(QLabel *label) { m_timeLabel = label; }
    QLabel *mainTitleLabel() const { return m_mainTitleLabel; }
    void setMainTitleLabel(QLabel *label) { m_mainTitleLabel = label; }
    QLabel *subTitleLabel() const { return m_subTitleLabel; }
    void setSubTitleLabel(QLabel *label) { m_subTitleLabel = label; }
    QLabel *teacherLabel() const { return m_teacherLabel; }
    void setTeacherLabel(QLabel *label) { m_teacherLabel = label; }
    NSHoverButton *enterButton() const { return m_enterButton; }
    // Gives the button its rounded coral look and the title "进入课堂".
    void setEnterButton(NSHoverButton *button);

    LessonCellDelegate *delegate() const { return m_delegate.get(); }
    void setDelegate(LessonCellDelegate *delegate) { m_delegate = delegate; }

    const std::optional<ScheduleLesson> &lesson() const { return m_lesson; }
    // Stores the lesson and fills every subview from it, also when it is the same lesson.
    void setLesson(const std::optional<ScheduleLesson> &lesson);

    // The material's `cname` and `mname`, exactly as stored; none when anything on the way is.
    std::optional<QString> mainTitle() const;
    std::optional<QString> subTitle() const;

    // The enter button's action: the delegate hears the click with the lesson.
    void enterHandle();

    // The card's shadow: an effect belongs to one widget, so each card gets one of the same values.
    static QGraphicsDropShadowEffect *makeContainerShadow(QWidget *owner);

private:
    void updateLesson();

    QPointer<QWidget> m_containerView;
    QPointer<NSImageView> m_materiaImageView;
    WeakDelegate<LessonCellDelegate> m_delegate;
    QPointer<QLabel> m_timeLabel;
    QPointer<QLabel> m_mainTitleLabel;
    QPointer<QLabel> m_subTitleLabel;
    QPointer<QLabel> m_teacherLabel;
    QPointer<NSHoverButton> m_enterButton;
    std::optional<ScheduleLesson> m_lesson;
};
