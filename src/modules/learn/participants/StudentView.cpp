/*
 * Shows a student's details on a card whose content comes from a factory registered by name before
 * any card is built. The constructor instantiates that content, finds its labels by object name
 * and adds the shadow; setStudent() then writes the values into whatever was found. The object
 * names given in buildDefaultContent() and those looked up in loadContent() must agree, or the
 * value is silently left out.
 */
#include "modules/learn/participants/StudentView.h"

#include "general/utils/Localized.h"
#include "general/views/NSImageView.h"
#include "general/views/Storyboard.h"
#include "general/views/ViewStyle.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

// Has to stay above kDefaultNibRegistered: within one source file such objects are initialised
// from top to bottom, and the registration already uses this name.
const QString StudentView::kNibName = QStringLiteral("StudentView");

namespace {

constexpr QSize kContentSize{300, 124};
constexpr int kAvatar = 64;

QLabel *makeLabel(QWidget *parent, const QString &name, int pixelSize, const QColor &color, bool bold,
                  const QRect &frame, const QString &text = {})
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    QFont font = ViewStyle::systemFont(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setGeometry(frame); // fixed: a long text is cut at the card's edge, never widening it
    label->setText(text);
    return label;
}

// Registered as soon as the card's code is linked, so every holder finds its content.
const bool kDefaultNibRegistered = [] {
    StudentView::registerDefaultNib();
    return true;
}();

} // namespace

QWidget *StudentView::buildDefaultContent()
{
    const QColor caption(0x99, 0x99, 0x99);
    const QColor value(0x33, 0x33, 0x33);
    // Created without a parent, so it belongs to the caller until loadContent() puts it under a
    // card.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("StudentViewContent"));
    content->setGeometry(QRect(QPoint(0, 0), kContentSize));

    auto *avatar = new NSImageView(content);
    avatar->setObjectName(QStringLiteral("imageView"));
    // Centred in height at (124 - 64) / 2 = 30; the corner radius of 32, half the side, makes the
    // picture a circle.
    avatar->setGeometry(16, (kContentSize.height() - kAvatar) / 2, kAvatar, kAvatar);
    avatar->setCornerRadius(kAvatar / 2.0);
    avatar->setBackgroundColor(QColor(0xf2, 0xf2, 0xf2));

    const int left = 96;
    const int right = kContentSize.width() - 12;
    makeLabel(content, QStringLiteral("nameLabel"), 16, value, true, QRect(left, 14, right - left, 22),
              QStringLiteral("--"));

    // The text area runs from 96 to 288, which makes two columns of 96 starting at x = 96 and 192.
    // Each label is 4 narrower than its column, so neighbouring texts do not touch.
    const int column = (right - left) / 2;
    struct Row
    {
        const char *captionKey;
        const char *outlet;
        int x;
        int y;
    };
    const Row rows[] = {
        {"Student.Level", "levelLabel", left, 44},
        {"Student.Id", "idLabel", left + column, 44},
        {"Student.Gender", "genderValueLabel", left, 82},
        {"Student.Age", "ageValueLabel", left + column, 82},
    };
    for (const Row &row : rows) {
        QLabel *title = makeLabel(content, QString(), 12, caption, false, QRect(row.x, row.y, column - 4, 15),
                                  Localized(QString::fromLatin1(row.captionKey)));
        // The caption is named after its value, such as "levelLabelCaption", so a search for
        // "levelLabel" still finds the value label.
        title->setObjectName(QString::fromLatin1(row.outlet) + QStringLiteral("Caption"));
        // The value sits 16 below the top of its caption, which is 15 high; in the lower row it
        // runs from 98 to 116, within the card's 124.
        makeLabel(content, QString::fromLatin1(row.outlet), 13, value, false, QRect(row.x, row.y + 16, column - 4, 18),
                  QStringLiteral("--"));
    }
    return content;
}

void StudentView::registerDefaultNib()
{
    // The factory builds a new widget tree at each call, so cards do not share labels.
    Storyboard::registerFactory(kNibName, QString(), [] { return buildDefaultContent(); });
}

StudentView::StudentView(QWidget *parent) : QWidget(parent)
{
    loadContent();
    awakeFromNib();
}

void StudentView::loadContent()
{
    QWidget *content = Storyboard::instantiateInitialController(kNibName);
    if (!content)
        return; // the card stays empty
    content->setParent(this);
    content->show();
    m_content = content;
    // A name missing from the content gives null, and fill() passes over that field.
    m_imageView = content->findChild<NSImageView *>(QStringLiteral("imageView"));
    m_nameLabel = content->findChild<QLabel *>(QStringLiteral("nameLabel"));
    m_levelLabel = content->findChild<QLabel *>(QStringLiteral("levelLabel"));
    m_idLabel = content->findChild<QLabel *>(QStringLiteral("idLabel"));
    m_genderValueLabel = content->findChild<QLabel *>(QStringLiteral("genderValueLabel"));
    m_ageValueLabel = content->findChild<QLabel *>(QStringLiteral("ageValueLabel"));
    for (QLabel *label : {m_nameLabel.data(), m_levelLabel.data(), m_idLabel.data(), m_genderValueLabel.data(),
                          m_ageValueLabel.data()}) {
        // Set again here because the content may come from another factory; a nickname containing
        // markup is then still shown as typed.
        if (label)
            label->setTextFormat(Qt::PlainText);
    }
}

void StudentView::awakeFromNib()
{
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(graphicsEffect());
    // An effect already present is reused, so running this again only sets its values once more.
    if (!shadow) {
        shadow = new QGraphicsDropShadowEffect(this);
        setGraphicsEffect(shadow);
    }
    shadow->setColor(StudentUX::shadowColor());
    // Without an offset the shadow spreads evenly on all sides.
    shadow->setOffset(0, 0);
    shadow->setBlurRadius(StudentUX::shadowBlurRadius);
}

QSize StudentView::sizeHint() const
{
    if (!m_content)
        return {};
    // Measured from the card's own corner to the content's far edges, so a content moved to x = 5
    // would make the card 305 wide. Without content the size is invalid, which Qt takes as no
    // preference.
    const QRect frame = m_content->geometry();
    return {frame.x() + frame.width(), frame.y() + frame.height()};
}

void StudentView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), StudentUX::cornerRadius, StudentUX::cornerRadius);
    painter.fillPath(path, StudentUX::backgroundColor());
}

void StudentView::setStudent(const std::optional<Student> &student)
{
    m_student = student;
    fill();
}

void StudentView::fill()
{
    // Without a student nothing is rewritten: a new card keeps its "--", and one filled before
    // keeps its last texts.
    if (!m_student)
        return;
    const Student &s = *m_student;
    // A missing address is passed as an empty string together with the student's placeholder
    // picture.
    if (m_imageView)
        m_imageView->setImageWithRemote(s.avatar.value_or(QString()), s.avatarPlaceholder());
    // The same mark the default content starts with, so a missing value looks like one not yet
    // filled in.
    const QString absent = QStringLiteral("--");
    if (m_nameLabel)
        m_nameLabel->setText(s.nickname.value_or(absent));
    if (m_levelLabel)
        m_levelLabel->setText(s.grd_level.value_or(absent));
    if (m_idLabel)
        m_idLabel->setText(s.id.value_or(absent));
    if (m_ageValueLabel)
        m_ageValueLabel->setText(s.age.value_or(absent));
    if (m_genderValueLabel)
        m_genderValueLabel->setText(s.genderWord());
}
