#pragma once
// How the chat measures and draws its texts: messages in the system font at 14, notices at 12,
// both wrapping between characters at 184. A text longer than 2,000 characters shows its first
// 2,000 and "…". The rows and the row heights share one laid-out text, so a row is always as high
// as its text and a text is laid out once.

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <memory>

class LearnMessage;
class QPainter;

// A text cut for display and laid out at a wrap width; immutable once made.
class LearnLaidOutText
{
public:
    LearnLaidOutText(const QString &text, const QFont &font, int wrapWidth);

    // Made from exactly this text, font and width.
    bool matches(const QString &text, const QFont &font, int wrapWidth) const;
    // The size of the shown text; an empty text has none.
    QSize size() const { return m_size; }
    int lineCount() const { return m_layout.lineCount(); }
    QString shownText() const { return m_layout.text(); }
    // Draws the lines that meet `area` (in the text's coordinates) in the painter's pen.
    void draw(QPainter *painter, const QRectF &area) const;

private:
    QString m_source;
    QFont m_font;
    int m_wrapWidth;
    QTextLayout m_layout;
    QSize m_size;
};

using LearnLaidOutTextPtr = std::shared_ptr<const LearnLaidOutText>;

namespace LearnChatText {

constexpr int kWrapWidth = 184;
// The most characters of one text the chat shows; the rest is left out behind "…".
constexpr int kMaximumShownLength = 2000;

QFont messageFont();
QFont noticeFont();
// At most kMaximumShownLength characters of `text` (a surrogate pair is never split), with "…"
// after a cut; a shorter text as it is.
QString cutForDisplay(const QString &text);
// `text` as laid out: cut for display, line breaks as line separators.
QString shownText(const QString &text);
LearnLaidOutTextPtr layOut(const QString &text, const QFont &font, int wrapWidth = kWrapWidth);
// The size of `text` as shown in `font`, wrapped at `wrapWidth`.
QSize measure(const QString &text, const QFont &font, int wrapWidth = kWrapWidth);

// A row's height: text + 52, picture 124, notice + 10. `laid`, when given, receives the row's
// laid-out text (none for a picture).
int rowHeight(const LearnMessage &message, LearnLaidOutTextPtr *laid = nullptr);
// The font of a text row of `message` (notice or message).
QFont fontOf(const LearnMessage &message);

} // namespace LearnChatText

// A plain-text label that wraps between characters at its maximum width and is exactly as large
// as its text (an empty text has no size).
class LearnWrapLabel : public QWidget
{
    Q_OBJECT
public:
    explicit LearnWrapLabel(const QFont &font, const QColor &color, QWidget *parent = nullptr);
    ~LearnWrapLabel() override;

    QString text() const { return m_text; }
    // Sets the text and sizes the label to fit it. `laid` is used when it was made from this text
    // in this label's font and width; otherwise the text is laid out here. A paint draws only the
    // lines it needs.
    void setText(const QString &text, LearnLaidOutTextPtr laid = {});
    LearnLaidOutTextPtr laidOutText() const { return m_laid; }
    QColor color() const { return m_color; }
    int maximumLayoutWidth() const { return m_wrapWidth; }

    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
    int m_wrapWidth = LearnChatText::kWrapWidth;
    QSize m_size;
    LearnLaidOutTextPtr m_laid;
};
