/*
 * Builds a lesson card and keeps its contents in step with the lesson it was given.
 * fromInterfaceFile() creates the subviews and hands each to its setter, and the setters for the
 * card, picture and button also style them. setLesson() stores the lesson, then updateLesson()
 * writes its fields into those views. The setters do not refill anything, so a view replaced later
 * stays as it is until the next setLesson(). A click travels from the button through enterHandle()
 * to the delegate.
 */
#include "modules/master/LessonCell.h"

#include "general/utils/Color.h"
#include "general/utils/String.h"
#include "general/views/NSHoverButton.h"
#include "general/views/NSImageView.h"
#include "general/views/ViewDecorations.h"
#include "general/views/ViewStyle.h"

#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A card painted white with rounded corners.
class CardView : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without this the painter's default pen would draw a thin outline around the card.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(rect()), LessonCellUX::cornerRadius, LessonCellUX::cornerRadius);
    }
};

QLabel *label(QWidget *parent, int size, const char *colour)
{
    auto *l = new QLabel(parent);
    // A title or nickname containing something like "<b>" is shown literally; QLabel's default
    // format would guess and might render it as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setFont(ViewStyle::pingFang(size));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
    return l;
}

} // namespace

LessonCell::LessonCell(QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(identifier));
}

QGraphicsDropShadowEffect *LessonCell::makeContainerShadow(QWidget *owner)
{
    auto *shadow = new QGraphicsDropShadowEffect(owner);
    shadow->setColor(Color::initWithRgb(LessonCellUX::shadowColor, LessonCellUX::shadowAlpha));
    // With no offset the blur spreads evenly on all four sides instead of falling to one.
    shadow->setOffset(0, 0);
    shadow->setBlurRadius(LessonCellUX::shadowBlurRadius);
    return shadow;
}

LessonCell *LessonCell::fromInterfaceFile(QWidget *parent)
{
    auto *cell = new LessonCell(parent);
    cell->resize(340, int(normalHeight));
    auto *outer = new QVBoxLayout(cell);
    // The shadow is drawn outside the card, so the cell keeps margins wider than its blur radius
    // of 4 around it.
    outer->setContentsMargins(12, 10, 12, 10);
    auto *card = new CardView(cell);
    outer->addWidget(card);
    auto *grid = new QGridLayout(card);
    grid->setContentsMargins(14, 14, 14, 14);
    grid->setHorizontalSpacing(14);
    auto *picture = new NSImageView(card);
    picture->setFixedSize(200, 150);
    // The picture spans rows 0 to 4 of the left column, beside the four labels and the button,
    // which take one row each on the right.
    grid->addWidget(picture, 0, 0, 5, 1);
    auto *time = label(card, 22, "#2f3244");
    auto *mainTitle = label(card, 16, "#2f3244");
    auto *subTitle = label(card, 13, "#999999");
    auto *teacher = label(card, 13, "#666666");
    auto *enter = new NSHoverButton(card);
    enter->setFixedSize(120, 36);
    grid->addWidget(time, 0, 1);
    grid->addWidget(mainTitle, 1, 1);
    grid->addWidget(subTitle, 2, 1);
    grid->addWidget(teacher, 3, 1);
    grid->addWidget(enter, 4, 1, Qt::AlignLeft | Qt::AlignBottom);
    grid->setColumnStretch(1, 1);
    // The cell is also the connection's context object, so the connection ends with the cell and
    // the captured pointer is not used after that.
    connect(enter, &QPushButton::clicked, cell, [cell] { cell->enterHandle(); });
    cell->setContainerView(card);
    cell->setMateriaImageView(picture);
    cell->setTimeLabel(time);
    cell->setMainTitleLabel(mainTitle);
    cell->setSubTitleLabel(subTitle);
    cell->setTeacherLabel(teacher);
    cell->setEnterButton(enter);
    return cell;
}

// Passing null only forgets the card. Setting the same card again is harmless, as QWidget deletes
// its previous effect when a new one is installed.
void LessonCell::setContainerView(QWidget *view)
{
    m_containerView = view;
    if (view)
        view->setGraphicsEffect(makeContainerShadow(view));
}

void LessonCell::setMateriaImageView(NSImageView *view)
{
    m_materiaImageView = view;
    if (view)
        view->setCornerRadius(LessonCellUX::cornerRadius);
}

void LessonCell::setEnterButton(NSHoverButton *button)
{
    m_enterButton = button;
    if (!button)
        return;
    button->setCornerRadius(LessonCellUX::cornerRadius);
    // This is only the starting colour; updateLesson() replaces it according to the lesson.
    button->setBackgroundColor(Color::initWithRgb(LessonCellUX::enterBackgroundColor));
    ViewDecorations::setTitle(button, QStringLiteral("进入课堂"), Qt::white,
                              ViewStyle::pingFang(LessonCellUX::enterFontSize));
}

void LessonCell::setLesson(const std::optional<ScheduleLesson> &lesson)
{
    // The lesson must be stored first, because updateLesson() and the title getters read m_lesson.
    m_lesson = lesson;
    updateLesson();
}

std::optional<QString> LessonCell::mainTitle() const
{
    if (!m_lesson || !m_lesson->materials)
        return std::nullopt;
    return m_lesson->materials->cname;
}

std::optional<QString> LessonCell::subTitle() const
{
    if (!m_lesson || !m_lesson->materials)
        return std::nullopt;
    return m_lesson->materials->mname;
}

void LessonCell::updateLesson()
{
    // A cell without its interface file has nothing to fill.
    if (!m_materiaImageView || !m_timeLabel || !m_teacherLabel || !m_mainTitleLabel || !m_subTitleLabel
        || !m_enterButton)
        return;
    // Each field has its own fallback, so a missing lesson or material overwrites what the
    // previous lesson left in the cell.
    const std::optional<QString> picture = m_lesson && m_lesson->materials ? m_lesson->materials->pic : std::nullopt;
    m_materiaImageView->setImageWithRemote(picture.value_or(QString()), QStringLiteral("lesson_placehold"));
    const std::optional<QString> begin = m_lesson ? m_lesson->begin_time : std::nullopt;
    m_timeLabel->setText(begin ? String::dateString(*begin, QStringLiteral("HH:mm")) : QStringLiteral("--:--"));
    const std::optional<QString> teacher = m_lesson && m_lesson->teacher ? m_lesson->teacher->nickname : std::nullopt;
    m_teacherLabel->setText(teacher.value_or(QStringLiteral("Teacher")));
    m_mainTitleLabel->setText(mainTitle().value_or(QString()));
    m_subTitleLabel->setText(subTitle().value_or(QString()));
    // Only the colour depends on canEnter(). The button stays enabled, and enterHandle() passes
    // the click on in either case.
    const bool enter = m_lesson && m_lesson->canEnter();
    m_enterButton->setBackgroundColor(
        Color::initWithRgb(enter ? LessonCellUX::enterBackgroundColor : LessonCellUX::enterGrayBackgroundColor));
}

// Without a delegate the click is dropped. The lesson is passed on as stored, so the delegate can
// receive an empty optional.
void LessonCell::enterHandle()
{
    LessonCellDelegate *delegate = m_delegate.get();
    if (!delegate)
        return;
    delegate->lessonCellDidClickEnterWith(this, m_lesson);
}
