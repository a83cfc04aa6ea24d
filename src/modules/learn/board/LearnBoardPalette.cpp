/*
 * Builds a fixed-size card of colour squares and reports presses through two callbacks, changing
 * no drawing state itself. An item's index ties everything together: its place in itemRgb gives
 * its colour, its grid position, the value passed to itemClicked and the position of the check
 * mark. A press does not move the mark; the owner does that with showIndicatorAt.
 */
#include "modules/learn/board/LearnBoardPalette.h"

#include "general/views/NSImageView.h"
#include "general/views/ViewStyle.h"
#include "modules/learn/participants/LearnClickGesture.h"
#include "modules/learn/participants/LearnCloseButton.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kColumns = 4;
constexpr int kFirstLeft = 40;
constexpr int kFirstTop = 62;
constexpr int kColumnStep = 120;
constexpr int kRowStep = 100;
constexpr int kIndicatorInset = 22;
constexpr qreal kCardRadius = 8;
constexpr qreal kItemRadius = 12;

// One colour square of the palette.
class PaletteItem : public QWidget
{
public:
    PaletteItem(const QColor &color, bool bordered, QWidget *parent)
        : QWidget(parent)
        , m_color(color)
        , m_bordered(bordered)
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Pulled in by half a pixel so that the 1-wide outline lies within the widget instead of
        // being cut at its edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(m_bordered ? QPen(QColor::fromRgb(QRgb(LearnBoardPalette::kWhiteBorderColor)), 1)
                                  : QPen(Qt::NoPen));
        painter.setBrush(m_color);
        painter.drawRoundedRect(box, kItemRadius, kItemRadius);
    }

private:
    QColor m_color;
    bool m_bordered;
};

} // namespace

QList<int> LearnBoardPalette::itemRgb()
{
    return {0xF54330, 0xBE4614, 0xFF7812, 0xFFDE16, 0xBE6EE6, 0x1E65F2,
            0x1EDAB4, 0x67E81F, 0xFA8CBE, 0x000000, 0x777777, 0xFFFFFF};
}

QPoint LearnBoardPalette::itemOrigin(int index)
{
    // Fills row by row. Index 6 is column 2 of row 1, at (40 + 240, 62 + 100) = (280, 162); the
    // last, index 11, starts at (400, 262) and ends at (480, 342), inside the 520 by 366 card.
    return {kFirstLeft + kColumnStep * (index % kColumns), kFirstTop + kRowStep * (index / kColumns)};
}

QPoint LearnBoardPalette::indicatorOrigin(int index)
{
    // The inset centres the mark: (80 - 36) / 2 = 22.
    return itemOrigin(index) + QPoint(kIndicatorInset, kIndicatorInset);
}

LearnBoardPalette::LearnBoardPalette(QWidget *parent)
    : QWidget(parent)
    , m_indicator(new NSImageView)
    , m_close(new LearnCloseButton(this))
    , m_title(new QLabel(QStringLiteral("Color select"), this))
{
    // Leaves the corners outside the rounded card see-through, as paintEvent fills only the
    // rounded shape.
    setAttribute(Qt::WA_TranslucentBackground);
    resize(kSize);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    QColor shadowColor = QColor::fromRgb(0x322828);
    shadowColor.setAlphaF(0.3f);
    shadow->setColor(shadowColor);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 0);
    setGraphicsEffect(shadow);

    m_title->setFont(ViewStyle::systemFont(16));
    m_title->setStyleSheet(QStringLiteral("color: #666666; background: transparent;"));
    // The label needs its final font and size first, because the next line uses its width to keep
    // the right edge 16 from the card's.
    m_title->adjustSize();
    m_title->move(kSize.width() - 16 - m_title->width(), 10);

    m_close->setGeometry(10, 10, 20, 20);
    LearnClickGesture::attach(m_close, this, [this] {
        // Tested at the time of the press, so the owner may set the callback after construction,
        // or not at all.
        if (closeClicked)
            closeClicked();
    });

    const QList<int> rgb = itemRgb();
    for (int i = 0; i < rgb.size(); ++i) {
        // fromRgb ignores the alpha byte, so a plain 0xRRGGBB value gives an opaque colour.
        const QColor color = QColor::fromRgb(QRgb(rgb[i]));
        // Only the last item, white, gets an outline; without it the square would vanish against
        // the white card.
        auto *item = new PaletteItem(color, i == rgb.size() - 1, this);
        item->setGeometry(QRect(itemOrigin(i), QSize(kItemSize, kItemSize)));
        LearnClickGesture::attach(item, this, [this, i] {
            if (itemClicked)
                itemClicked(i);
        });
        m_items.append(item);
        m_colors.append(color);
    }

    m_indicator->setParent(this);
    m_indicator->setImage(ViewStyle::namedImage(QStringLiteral("colorselect"), {kIndicatorSize, kIndicatorSize}));
    // Lets a press on the mark reach the colour item beneath it.
    m_indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_indicator->resize(kIndicatorSize, kIndicatorSize);
    // Keeps the mark in front of the items, which are its siblings.
    m_indicator->raise();
    // Works only once m_items is filled, since showIndicatorAt ignores an index outside that list.
    showIndicatorAt(0);
}

void LearnBoardPalette::showIndicatorAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    m_indicator->setGeometry(QRect(indicatorOrigin(index), QSize(kIndicatorSize, kIndicatorSize)));
}

void LearnBoardPalette::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
}
