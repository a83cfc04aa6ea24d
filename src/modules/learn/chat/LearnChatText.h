#pragma once
// How the chat measures and draws its texts: messages in the system font at 14, notices at 12,
// both wrapping at 184 between words, and between characters inside a word too long for a line.
// The rows and the row heights use the same measure, so a row is always as high as its text.

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>

class LearnMessage;
class QTextLayout;

namespace LearnChatText {

constexpr int kWrapWidth = 184;

QFont messageFont();
QFont noticeFont();
// The size of `text` laid out in `font`, wrapped at `wrapWidth`.
QSize measure(const QString &text, const QFont &font, int wrapWidth = kWrapWidth);

// A row's height: text + 52, picture 124, notice + 10.
int rowHeight(const LearnMessage &message);

} // namespace LearnChatText

// A plain-text label that wraps anywhere at its maximum width and is exactly as large as its
// text (an empty text has no size).
class LearnWrapLabel : public QWidget
{
    Q_OBJECT
public:
    explicit LearnWrapLabel(const QFont &font, const QColor &color, QWidget *parent = nullptr);
    ~LearnWrapLabel() override;

    QString text() const { return m_text; }
    // Sets the text and sizes the label to fit it. The text is laid out once; a paint draws only
    // the lines it needs, so a very long line does not stall the list.
    void setText(const QString &text);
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
    std::unique_ptr<QTextLayout> m_layout;
};
