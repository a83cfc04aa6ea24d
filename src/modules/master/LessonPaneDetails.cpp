/*
 * Builds the lesson detail pane and fills it from a lesson. The constructor creates all widgets
 * once, row by row from top to bottom, and showLesson() later stores a lesson and has fill()
 * rewrite them. The hover handlers of the download and Start Class buttons read that stored lesson
 * each time the mouse enters or leaves, so they follow whichever lesson is current. Both fill()
 * and the Start Class hover ask isFinished(), which takes the time from m_clock. Clicks are passed
 * on to the pane's own click members.
 */
#include "modules/master/LessonPaneDetails.h"

#include "general/http/MaterialDownloadHelper.h"
#include "general/utils/Color.h"
#include "general/utils/String.h"
#include "general/views/NSHoverButton.h"
#include "general/views/NSHoverImageView.h"
#include "general/views/PieChartView.h"
#include "general/views/ViewDecorations.h"
#include "general/views/ViewStyle.h"
#include "modules/learn/participants/StudentView.h"
#include "modules/master/LessonConstant.h"
#include "modules/master/TagImageView.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel *paneLabel(QWidget *parent, const char *name, int size, const char *colour)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setFont(ViewStyle::pingFang(size));
    // The transparent background lets whatever lies behind show through, which matters for the
    // tag's label on top of its image view.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QLatin1String(colour)));
    return label;
}

// Hover handlers receive a plain QWidget, so the cast is done here; a view that is not an
// NSHoverButton is left unchanged.
void setBackground(QWidget *view, qint64 rgb)
{
    if (auto *button = qobject_cast<NSHoverButton *>(view))
        button->setBackgroundColor(Color::initWithRgb(rgb));
}

} // namespace

LessonPaneDetails::LessonPaneDetails(QWidget *parent)
    : QWidget(parent)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    setObjectName(QStringLiteral("lessonContainerView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    // The labels must exist before the rows are built, because addTimeRow() and
    // addPictureAndCounts() place them in their layouts.
    configureLabels();
    addTimeRow(layout);
    layout->addWidget(m_lessonNameLabel);
    addPictureAndCounts(layout);
    addStudents(layout);
    // The stretch takes up the spare height, which keeps the buttons at the bottom however little
    // is shown above.
    layout->addStretch(1);
    addButtons(layout);
}

void LessonPaneDetails::configureLabels()
{
    m_timeLabel = paneLabel(this, "timeLabel", 40, "#2f3244");
    m_CSTTimeLabel = paneLabel(this, "CSTTimeLabel", 14, "#999999");
    m_lessonNameLabel = paneLabel(this, "lessonNameLabel", 22, "#2f3244");
    // A long lesson name wraps onto further lines instead of widening the pane.
    m_lessonNameLabel->setWordWrap(true);
    m_materialLabel = paneLabel(this, "materialLabel", 14, "#666666");
    m_audioLabel = paneLabel(this, "audioLabel", 14, "#666666");
    m_videoLabel = paneLabel(this, "videoLabel", 14, "#666666");
}

// Start time, Beijing time and the kind's tag.
void LessonPaneDetails::addTimeRow(QVBoxLayout *layout)
{
    auto *timeRow = new QHBoxLayout;
    timeRow->setSpacing(12);
    timeRow->addWidget(m_timeLabel, 0, Qt::AlignBottom);
    timeRow->addWidget(m_CSTTimeLabel, 0, Qt::AlignBottom);
    // The stretch pushes the tag to the right edge while both times stay on the left.
    timeRow->addStretch(1);
    m_tagImageView = new TagImageView(this);
    m_tagImageView->setFixedHeight(22);
    m_tagImageView->setMinimumWidth(84);
    // The label sits in a layout inside the image view, so the view can grow with its text. At the
    // minimum width of 84, the margins of 14 and 16 leave 54 for the text.
    auto *tagLayout = new QHBoxLayout(m_tagImageView);
    tagLayout->setContentsMargins(14, 0, 16, 0);
    m_tagLabel = paneLabel(m_tagImageView, "tagLabel", 12, "#ffffff");
    m_tagLabel->setAlignment(Qt::AlignCenter);
    tagLayout->addWidget(m_tagLabel);
    timeRow->addWidget(m_tagImageView, 0, Qt::AlignVCenter);
    layout->addLayout(timeRow);
}

// Picture beside the counts and the courseware button.
void LessonPaneDetails::addPictureAndCounts(QVBoxLayout *layout)
{
    auto *middle = new QHBoxLayout;
    middle->setSpacing(24);
    m_lessonImageView = new NSHoverImageView(this);
    m_lessonImageView->setObjectName(QStringLiteral("lessonImageView"));
    m_lessonImageView->setFixedSize(LessonConstant::lessonImageWidth, LessonConstant::lessonImageHeight);
    m_lessonImageView->setCornerRadius(LessonConstant::cornerRadius);
    m_lessonImageView->setCursor(Qt::PointingHandCursor);
    connect(m_lessonImageView, &NSHoverImageView::clicked, this, &LessonPaneDetails::pictureClicked);
    m_lessonImageView->setMouseEnterHandle([](QWidget *view) {
        // A new effect is made on each entry, because removing the old one on exit also deletes
        // it.
        auto *shadow = new QGraphicsDropShadowEffect(view);
        shadow->setColor(QColor::fromRgbF(0, 0, 0, LessonConstant::lessonImageShadowAlpha));
        shadow->setOffset(0, 0);
        shadow->setBlurRadius(LessonConstant::lessonImageShadowBlurRadius);
        view->setGraphicsEffect(shadow);
    });
    m_lessonImageView->setMouseExitedHandle([](QWidget *view) { view->setGraphicsEffect(nullptr); });
    middle->addWidget(m_lessonImageView);
    auto *counts = new QVBoxLayout;
    counts->setSpacing(10);
    // The stretch above the counts pushes them down, so the download box ends level with the
    // picture's lower edge.
    counts->addStretch(1);
    counts->addWidget(m_materialLabel);
    counts->addWidget(m_audioLabel);
    counts->addWidget(m_videoLabel);
    counts->addSpacing(6);
    counts->addWidget(makeDownloadBox());
    middle->addLayout(counts, 1);
    layout->addLayout(middle);
}

// The button and the progress chart share the same 40 by 40 square. They are placed by geometry,
// since a layout would put them side by side.
QWidget *LessonPaneDetails::makeDownloadBox()
{
    auto *downloadBox = new QWidget(this);
    downloadBox->setFixedSize(40, 40);
    m_downResourcesButton = new NSHoverButton(downloadBox);
    m_downResourcesButton->setObjectName(QStringLiteral("downResourcesButton"));
    m_downResourcesButton->setGeometry(0, 0, 40, 40);
    m_downResourcesButton->setImage(ViewStyle::namedImage(QStringLiteral("schedule_download")));
    const QPointer<LessonPaneDetails> weak(this);
    // Builds a hover handler for a given image name. The handler keeps only the pointer to that
    // name, so pass a string literal, which lives as long as the program.
    auto downloadHover = [weak](const char *image) {
        return [weak, image](QWidget *view) {
            auto *button = qobject_cast<NSHoverButton *>(view);
            // Once the resources are downloaded, the icon chosen by fill() must stay; without this
            // check, moving the mouse away would bring the download icon back.
            if (!weak || !weak->m_lesson || !button || weak->m_lesson->isResourcesDownloaded())
                return;
            button->setImage(ViewStyle::namedImage(QString::fromLatin1(image)));
        };
    };
    m_downResourcesButton->setMouseEnterHandle(downloadHover("schedule_download_hover"));
    m_downResourcesButton->setMouseExitedHandle(downloadHover("schedule_download"));
    connect(m_downResourcesButton, &QPushButton::clicked, this, &LessonPaneDetails::downloadClicked);
    // Created after the button, the chart is stacked on top of it.
    m_downloadProgressView = new PieChartView(downloadBox);
    m_downloadProgressView->setObjectName(QStringLiteral("downloadProgressView"));
    m_downloadProgressView->setGeometry(0, 0, 40, 40);
    // The chart covers the button, so it lets mouse events through; otherwise clicks and hovering
    // would stop working while progress is shown.
    m_downloadProgressView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_downloadProgressView->hide();
    return downloadBox;
}

void LessonPaneDetails::addStudents(QVBoxLayout *layout)
{
    auto *students = new QHBoxLayout;
    students->setSpacing(16);
    m_theFirstStudentView = new StudentView(this);
    m_theFirstStudentView->setObjectName(QStringLiteral("theFirstStudentView"));
    m_theSecondStudentView = new StudentView(this);
    m_theSecondStudentView->setObjectName(QStringLiteral("theSecondStudentView"));
    // Both views stay hidden until fill() has students for them, and hidden widgets take no room
    // in the row.
    m_theFirstStudentView->hide();
    m_theSecondStudentView->hide();
    students->addWidget(m_theFirstStudentView);
    students->addWidget(m_theSecondStudentView);
    students->addStretch(1);
    layout->addLayout(students);
}

// Start Class and Memo.
void LessonPaneDetails::addButtons(QVBoxLayout *layout)
{
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    m_startClassButton = new NSHoverButton(this);
    m_startClassButton->setObjectName(QStringLiteral("startClassButton"));
    m_startClassButton->setFixedSize(180, 46);
    m_startClassButton->setCornerRadius(LessonConstant::cornerRadius);
    setBackground(m_startClassButton, LessonConstant::startBackgroundColor);
    ViewDecorations::setTitle(m_startClassButton, QStringLiteral("Start Class"), Qt::white,
                              ViewStyle::pingFang(LessonConstant::titleFontSize));
    const QPointer<LessonPaneDetails> weak(this);
    // Builds the enter and exit handlers, which differ only in colour. For a finished lesson they
    // do nothing, otherwise leaving the button would repaint its disabled grey in the active
    // colour.
    auto startHover = [weak](qint64 colour) {
        return [weak, colour](QWidget *view) {
            if (!weak || !weak->m_lesson || weak->isFinished(*weak->m_lesson))
                return;
            setBackground(view, colour);
        };
    };
    m_startClassButton->setMouseEnterHandle(startHover(LessonConstant::startHoverColor));
    m_startClassButton->setMouseExitedHandle(startHover(LessonConstant::startBackgroundColor));
    connect(m_startClassButton, &QPushButton::clicked, this, &LessonPaneDetails::startClicked);
    m_memoButton = new NSHoverButton(this);
    m_memoButton->setObjectName(QStringLiteral("memoButton"));
    m_memoButton->setFixedSize(130, 46);
    m_memoButton->setCornerRadius(LessonConstant::cornerRadius);
    setBackground(m_memoButton, LessonConstant::memoBackgroundColor);
    ViewDecorations::setTitle(m_memoButton, QStringLiteral("Memo"), Qt::white,
                              ViewStyle::pingFang(LessonConstant::titleFontSize));
    // The Memo button's colours do not depend on the lesson, so these handlers need neither the
    // pane nor a check.
    m_memoButton->setMouseEnterHandle([](QWidget *view) { setBackground(view, LessonConstant::memoHoverColor); });
    m_memoButton->setMouseExitedHandle([](QWidget *view) { setBackground(view, LessonConstant::memoBackgroundColor); });
    connect(m_memoButton, &QPushButton::clicked, this, &LessonPaneDetails::memoClicked);
    buttons->addWidget(m_startClassButton);
    buttons->addWidget(m_memoButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

// The time is read at every call, so the same lesson can turn from unfinished to finished between
// two calls. An empty clock falls back to the system time.
bool LessonPaneDetails::isFinished(const ScheduleLesson &lesson) const
{
    return lesson.isFinished(m_clock ? m_clock() : QDateTime::currentDateTime());
}

// Without a lesson only the stored copy is cleared: the widgets keep what they last showed, and
// the hover handlers that need a lesson stop reacting.
void LessonPaneDetails::showLesson(const std::optional<ScheduleLesson> &lesson, const std::optional<QString> &lessonId)
{
    m_lesson = lesson;
    if (m_lesson)
        fill(*m_lesson, lessonId);
}

void LessonPaneDetails::fill(const ScheduleLesson &lesson, const std::optional<QString> &lessonId)
{
    const QString pattern = QStringLiteral("HH:mm");
    m_timeLabel->setText(lesson.begin_time ? String::dateString(*lesson.begin_time, pattern) : QStringLiteral("--:--"));
    // The same start is formatted a second time for the Asia/Shanghai zone, which is UTC+8: a
    // start at 11:00 UTC reads "(Beijing Time 19:00)".
    const QString beijing = lesson.begin_time
                                ? String::dateString(*lesson.begin_time, pattern, QStringLiteral("Asia/Shanghai"))
                                : QStringLiteral("--:--");
    m_CSTTimeLabel->setText(QStringLiteral("(Beijing Time ") + beijing + QLatin1Char(')'));
    const std::optional<Material> &material = lesson.materials;
    m_lessonNameLabel->setText(material ? material->ename.value_or(QString()) : QString());
    // Takes a pointer to one of the material's count fields, so the three labels share one rule: a
    // missing material and a missing count both give 0, as in "0 Audio(s)".
    auto count = [&material](std::optional<qint64> Material::*field) {
        return material ? (*material.*field).value_or(0) : 0;
    };
    m_materialLabel->setText(QString::number(count(&Material::count_pdf)) + QStringLiteral(" Material(s)"));
    m_audioLabel->setText(QString::number(count(&Material::count_voice)) + QStringLiteral(" Audio(s)"));
    m_videoLabel->setText(QString::number(count(&Material::count_video)) + QStringLiteral(" Video(s)"));
    m_lessonImageView->setAspectFillImageWithRemote(
        material ? material->pic.value_or(QString()) : QString(), QStringLiteral("lesson_placehold"),
        QSize(LessonConstant::lessonImageWidth, LessonConstant::lessonImageHeight));
    // A lesson that does not state its kind is tagged "Pre".
    m_tagLabel->setText(lesson.free_try ? displayText(*lesson.free_try) : QStringLiteral("Pre"));

    // An absent list is treated like an empty one. At most two students are shown: with three, the
    // third is left out.
    const QList<Student> students = lesson.students.value_or(QList<Student>());
    if (students.isEmpty()) {
        m_theFirstStudentView->hide();
        m_theSecondStudentView->hide();
    } else {
        m_theFirstStudentView->show();
        m_theFirstStudentView->setStudent(students.at(0));
        if (students.size() >= 2) {
            m_theSecondStudentView->show();
            m_theSecondStudentView->setStudent(students.at(1));
        } else {
            // The previous lesson may have had two students, so the second view has to be hidden
            // explicitly.
            m_theSecondStudentView->hide();
        }
    }

    const std::optional<QString> &downloading = MaterialDownloadHelper::shared().lessonId();
    // The chart appears only when the running download belongs to the lesson shown: a download for
    // "7" stays hidden on "8". Both ids must be present, so two missing ids do not count as a
    // match.
    m_downloadProgressView->setVisible(downloading && lessonId && *downloading == *lessonId);
    m_downResourcesButton->setImage(ViewStyle::namedImage(
        lesson.isResourcesDownloaded() ? QStringLiteral("lesson_loaded") : QStringLiteral("schedule_download")));
    // The result is taken once, so the button's enabled state and its colour cannot disagree if
    // the lesson ends in between.
    const bool finished = isFinished(lesson);
    m_startClassButton->setEnabled(!finished);
    setBackground(m_startClassButton,
                  finished ? LessonConstant::startDisabledColor : LessonConstant::startBackgroundColor);
}
