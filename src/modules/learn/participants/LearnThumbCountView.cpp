/*
 * Keeps a 64-bit count and shows it behind a thumb on a rounded pill. An add changes the count and
 * then runs refreshLabel(), which rewrites the text, places the children and fits the pill to
 * them. Painting draws only the background; the thumb and the text are child widgets.
 */
#include "modules/learn/participants/LearnThumbCountView.h"

#include "general/views/NSImageView.h"
#include "general/views/ViewStyle.h"

#include <QPainter>
#include <QPainterPath>

#include <limits>

namespace {
constexpr int kThumbLeft = 6;
constexpr int kThumbSize = 20;
constexpr int kRightMargin = 8;
} // namespace

LearnThumbCountView::LearnThumbCountView(QWidget *parent)
    : QWidget(parent)
    , m_thumb(new NSImageView(this))
    , m_label(new QLabel(this))
{
    m_thumb->setImage(ViewStyle::namedImage(QStringLiteral("thumbicon"), QSize(kThumbSize, kThumbSize)));
    m_thumb->setObjectName(QStringLiteral("thumbicon"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setTextInteractionFlags(Qt::NoTextInteraction);
    m_label->setFont(ViewStyle::systemFont(14));
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(240 / 255.0f, 100 / 255.0f, 80 / 255.0f, 0.9f));
    m_label->setPalette(palette);
    // Shows "x0" from the start and gives the label its first size.
    refreshLabel();
    setAttribute(Qt::WA_TransparentForMouseEvents); // a press on the counter moves the window like the tile
}

void LearnThumbCountView::addCount()
{
    addCountWithNum(1);
}

void LearnThumbCountView::addCountWithNum(int64_t num)
{
    int64_t sum = 0;
    // The sign of `num` tells which limit was passed: adding 1 at the maximum stays at the
    // maximum, and adding -1 at the minimum stays there too.
    if (__builtin_add_overflow(m_count, num, &sum))
        sum = num > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    m_count = sum;
    refreshLabel();
}

void LearnThumbCountView::refreshLabel()
{
    m_label->setText(QStringLiteral("x") + QString::number(m_count));
    m_label->adjustSize();
    updateGeometry();
    // Called directly because resizing to an unchanged size sends no resize event, and a new text
    // can need a new label rectangle even then.
    layoutContent();
    // The owner places the pill by its top-left corner; its width follows the text.
    if (parentWidget())
        resize(sizeHint());
}

QSize LearnThumbCountView::sizeHint() const
{
    // The fixed parts take 6 + 20 + 8 = 34, so a text 16 wide gives a pill of 50 × 30.
    return {kThumbLeft + kThumbSize + m_label->sizeHint().width() + kRightMargin, kHeight};
}

void LearnThumbCountView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

void LearnThumbCountView::layoutContent()
{
    const int middle = height() / 2;
    m_thumb->setGeometry(kThumbLeft, middle - kThumbSize / 2, kThumbSize, kThumbSize);
    const QSize text = m_label->sizeHint();
    // The text sits 2 above the middle line: in a pill 30 high, a text 16 high starts at 15 - 2 -
    // 8 = 5.
    m_label->setGeometry(kThumbLeft + kThumbSize, middle - 2 - text.height() / 2, text.width(), text.height());
}

void LearnThumbCountView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    const qreal radius = kHeight / 2.0;
    pill.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(pill, QColor::fromRgbF(1, 1, 1, 0.95f));
}
