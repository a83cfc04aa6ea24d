#include "modules/learn/chat/LearnChatText.h"

#include "general/views/ViewStyle.h"
#include "modules/learn/chat/LearnMessage.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

QTextOption wrapOption()
{
    QTextOption option;
    // Words stay whole where they fit: a line broken mid-word reads badly.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// Lays `text` out and hands each line to `line` (with its y); returns the size used.
template <typename LineFn> QSizeF layoutLines(QTextLayout &layout, int wrapWidth, LineFn line)
{
    layout.setTextOption(wrapOption());
    layout.beginLayout();
    qreal y = 0;
    qreal widest = 0;
    for (;;) {
        QTextLine l = layout.createLine();
        if (!l.isValid())
            break;
        l.setLineWidth(wrapWidth);
        l.setPosition(QPointF(0, y));
        widest = qMax(widest, l.naturalTextWidth());
        y += l.height();
        line(l);
    }
    layout.endLayout();
    return {widest, y};
}

} // namespace

namespace LearnChatText {

QFont messageFont()
{
    return ViewStyle::systemFont(14);
}

QFont noticeFont()
{
    return ViewStyle::systemFont(12);
}

QSize measure(const QString &text, const QFont &font, int wrapWidth)
{
    if (text.isEmpty())
        return {0, 0};
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(shown, font);
    const QSizeF size = layoutLines(layout, wrapWidth, [](const QTextLine &) {});
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

int rowHeight(const LearnMessage &message)
{
    if (message.relation == MessageRelation::Alert)
        return measure(message.content, noticeFont()).height() + 10;
    if (message.type == MessageType::Text)
        return measure(message.content, messageFont()).height() + 52;
    return 124;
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

void LearnWrapLabel::setText(const QString &text)
{
    if (!m_layout || text != m_text) {
        m_text = text;
        QString shown = text;
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
        m_layout = std::make_unique<QTextLayout>(shown, font());
        const QSizeF size = layoutLines(*m_layout, m_wrapWidth, [](const QTextLine &) {});
        m_size = text.isEmpty()
                     ? QSize(0, 0)
                     : QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
    }
    resize(m_size);
    updateGeometry();
    update();
}

void LearnWrapLabel::paintEvent(QPaintEvent *event)
{
    if (m_text.isEmpty() || !m_layout)
        return;
    QPainter painter(this);
    painter.setPen(m_color);
    const QRectF area = event->rect();
    // Lines are in order from the top: find the first one in the area, draw until past it.
    const int count = m_layout->lineCount();
    int low = 0, high = count;
    while (low < high) {
        const int mid = (low + high) / 2;
        const QTextLine line = m_layout->lineAt(mid);
        if (line.position().y() + line.height() < area.top())
            low = mid + 1;
        else
            high = mid;
    }
    for (int i = low; i < count; ++i) {
        const QTextLine line = m_layout->lineAt(i);
        if (line.position().y() > area.bottom())
            break;
        line.draw(&painter, QPointF(0, 0));
    }
}
