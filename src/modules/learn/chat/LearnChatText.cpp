/*
 * Lays out, measures and paints the texts of the chat. rowHeight lays a text out to learn its
 * height and can hand that layout on; a label's setText takes it over if it was made from the same
 * text, font and width, and lays out anew otherwise. A layout keeps the uncut source beside the
 * shortened text it shows, so matching goes by what was asked for. Painting draws from the
 * finished layout and never breaks lines again.
 */
#include "modules/learn/chat/LearnChatText.h"

#include "general/views/ViewStyle.h"
#include "modules/learn/chat/LearnMessage.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

LearnLaidOutText::LearnLaidOutText(const QString &text, const QFont &font, int wrapWidth)
    : m_source(text)
    , m_font(font)
    , m_wrapWidth(wrapWidth)
    , m_layout(LearnChatText::shownText(text), font)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    m_layout.setTextOption(option);
    m_layout.setCacheEnabled(true);
    m_layout.beginLayout();
    qreal y = 0;
    qreal widest = 0;
    for (;;) {
        QTextLine line = m_layout.createLine();
        if (!line.isValid())
            break;
        // Setting the width is what breaks the line, so it comes before the width and height are
        // read and before createLine starts the next line where this one ended.
        line.setLineWidth(wrapWidth);
        line.setPosition(QPointF(0, y));
        // naturalTextWidth is the part of the line really filled, so a short text gets a narrow
        // size, not the full wrap width.
        widest = qMax(widest, line.naturalTextWidth());
        y += line.height();
    }
    m_layout.endLayout();
    // Rounded up so that no fraction of a glyph or line is lost: 50.2 by 33.5 becomes 51 by 34.
    if (!text.isEmpty())
        m_size = QSize(static_cast<int>(std::ceil(widest)), static_cast<int>(std::ceil(y)));
}

bool LearnLaidOutText::matches(const QString &text, const QFont &font, int wrapWidth) const
{
    return wrapWidth == m_wrapWidth && font == m_font && text == m_source;
}

void LearnLaidOutText::draw(QPainter *painter, const QRectF &area) const
{
    // Lines are in order from the top: find the first one in the area, draw until past it.
    const int count = m_layout.lineCount();
    int low = 0, high = count;
    while (low < high) {
        const int mid = (low + high) / 2;
        const QTextLine line = m_layout.lineAt(mid);
        if (line.position().y() + line.height() < area.top())
            low = mid + 1;
        else
            high = mid;
    }
    for (int i = low; i < count; ++i) {
        const QTextLine line = m_layout.lineAt(i);
        if (line.position().y() > area.bottom())
            break;
        line.draw(painter, QPointF(0, 0));
    }
}

namespace LearnChatText {

QFont messageFont()
{
    return ViewStyle::systemFont(14);
}

QFont noticeFont()
{
    return ViewStyle::systemFont(12);
}

QString cutForDisplay(const QString &text)
{
    if (text.size() <= kMaximumShownLength)
        return text;
    qsizetype cut = kMaximumShownLength;
    // A high surrogate as the last kept character would lose its partner, so the cut moves from
    // 2,000 to 1,999.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

QString shownText(const QString &text)
{
    QString shown = cutForDisplay(text);
    // QTextLayout breaks a line at a line separator but not at '\n'.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return shown;
}

LearnLaidOutTextPtr layOut(const QString &text, const QFont &font, int wrapWidth)
{
    return std::make_shared<const LearnLaidOutText>(text, font, wrapWidth);
}

QSize measure(const QString &text, const QFont &font, int wrapWidth)
{
    if (text.isEmpty())
        return {0, 0};
    return LearnLaidOutText(text, font, wrapWidth).size();
}

QFont fontOf(const LearnMessage &message)
{
    return message.relation == MessageRelation::Alert ? noticeFont() : messageFont();
}

int rowHeight(const LearnMessage &message, LearnLaidOutTextPtr *laid)
{
    // A notice is always measured as text, whatever its type; for a picture `laid` is left
    // untouched.
    if (message.relation != MessageRelation::Alert && message.type != MessageType::Text)
        return 124;
    LearnLaidOutTextPtr text = layOut(message.content, fontOf(message));
    // A text 34 high makes a message row of 86 and a notice row of 44.
    const int height = text->size().height() + (message.relation == MessageRelation::Alert ? 10 : 52);
    if (laid)
        *laid = std::move(text);
    return height;
}

} // namespace LearnChatText

LearnWrapLabel::LearnWrapLabel(const QFont &font, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
{
    setFont(font);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

LearnWrapLabel::~LearnWrapLabel() = default;

void LearnWrapLabel::setText(const QString &text, LearnLaidOutTextPtr laid)
{
    if (laid && laid->matches(text, font(), m_wrapWidth)) {
        // Tried in order: the layout passed in, the one already held, a new one.
        m_laid = std::move(laid);
    } else if (!m_laid || !m_laid->matches(text, font(), m_wrapWidth)) {
        m_laid = LearnChatText::layOut(text, font(), m_wrapWidth);
    }
    m_text = text;
    m_size = m_laid->size();
    resize(m_size);
    updateGeometry();
    update();
}

void LearnWrapLabel::paintEvent(QPaintEvent *event)
{
    if (m_text.isEmpty() || !m_laid)
        return;
    QPainter painter(this);
    painter.setPen(m_color);
    m_laid->draw(&painter, event->rect());
}
