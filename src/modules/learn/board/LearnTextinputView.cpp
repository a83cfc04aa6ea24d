/*
 * A text box that resizes itself to its content. Each text change runs didChangeText(), which
 * measures the plain text in a scratch document, adds the margins and caps the result at
 * m_maxSize. The owner has to set m_maxSize before the text changes: its default of -1 by -1
 * brings the box down to 0 by 0. layoutLines() reads the line breaks back from a copy of the
 * document, at the box's present width.
 */
#include "modules/learn/board/LearnTextinputView.h"

#include "modules/learn/board/LearnPaintView.h"
#include "modules/learn/util/LearnGlobalInfo.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

LearnTextinputView::LearnTextinputView(const QColor &color, double fontSize, const QRect &frame, QWidget *parent)
    : QTextEdit(parent)
    , m_cover(new QWidget)
{
    m_cover->setParent(this);
    m_cover->hide();
    setGeometry(frame);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("LearnTextinputView { background: transparent; }"));
    document()->setDocumentMargin(kTextInset);

    const QFont textFont = LearnPaintView::textFont(fontSize);
    // The size recorded is the pixel size of the font really used, which need not equal the
    // fontSize passed in.
    m_fontSize = textFont.pixelSize();
    setFont(textFont);
    document()->setDefaultFont(textFont);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, color);
    setPalette(palette);
    setTextColor(color);

    // Connected last, so that nothing set above can resize the box away from the given frame.
    connect(this, &QTextEdit::textChanged, this, &LearnTextinputView::didChangeText);
}

QSizeF LearnTextinputView::grownSize(const QSizeF &measured, const QSizeF &maxSize)
{
    // A text of 100 by 20 under a cap of 300 by 200 gives 114 by 30. The margins cover the inset
    // of 5 on both sides and leave 4 spare in width.
    return {std::min(measured.width() + kWidthMargin, maxSize.width()),
            std::min(measured.height() + kHeightMargin, maxSize.height())};
}

QSizeF LearnTextinputView::measureText() const
{
    QTextDocument measure;
    measure.setDocumentMargin(0);
    measure.setDefaultFont(font());
    measure.setPlainText(toPlainText());
    // Read before a text width is set, so it is the width without wrapping.
    const double natural = measure.idealWidth();
    // Under a cap 200 wide, a text of 260 wraps at 190, the room left between the insets. The
    // width returned is still 260, and grownSize() cuts it to 200. The floor of 1 keeps the wrap
    // width positive when the cap is tiny or unset.
    const double wrapWidth = std::max(1.0, std::min(natural, m_maxSize.width() - 2 * kTextInset));
    measure.setTextWidth(wrapWidth);
    return {natural, measure.size().height()};
}

void LearnTextinputView::didChangeText()
{
    const QSizeF size = grownSize(measureText(), m_maxSize);
    // Rounded up, so that a fraction of a pixel does not cost the text a line or a row.
    resize(std::max(0, int(std::ceil(size.width()))), std::max(0, int(std::ceil(size.height()))));
}

QStringList LearnTextinputView::layoutLines() const
{
    // Laid out at the entry's own width (as on screen), also before it is first shown.
    std::unique_ptr<QTextDocument> laidOut(document()->clone());
    // The width is set on a copy, which leaves the document being edited as it is.
    laidOut->setTextWidth(width());
    laidOut->documentLayout(); // lays the blocks out
    // Asking for the size completes the layout, which the line counts below depend on.
    laidOut->size();
    QStringList lines;
    for (QTextBlock block = laidOut->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        const QTextLayout *layout = block.layout();
        if (!layout || layout->lineCount() == 0) {
            // A block without laid-out lines still gives one entry, so no paragraph is dropped.
            lines.append(text);
            continue;
        }
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines.append(text.mid(line.textStart(), line.textLength()));
        }
    }
    return lines;
}

void LearnTextinputView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    QTextEdit::mousePressEvent(event);
}

void LearnTextinputView::paintEvent(QPaintEvent *event)
{
    {
        // This painter has to end before the base class opens its own on the same viewport, hence
        // the inner scope. Painting first also puts the outline beneath the text.
        QPainter painter(viewport());
        QPen pen(QColor::fromRgb(QRgb(kOutlineColor)), 2);
        pen.setDashPattern({2.0, 1.0}); // 4 on, 2 off at a width of 2
        painter.setPen(pen);
        // A pen 2 wide reaches 1 to each side of its line, so the inset of 1 keeps the whole
        // outline inside the viewport.
        painter.drawRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1));
    }
    QTextEdit::paintEvent(event);
}
