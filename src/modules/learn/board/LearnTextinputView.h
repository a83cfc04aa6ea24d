#pragma once
// The box in which the teacher types a text onto a page: transparent, framed by a dashed grey
// outline, in the pen colour and classroom text size of its creation. It grows with its text
// from its top-left corner, wrapping within m_maxSize.

#include <QSizeF>
#include <QStringList>
#include <QTextEdit>

class LearnTextinputView : public QTextEdit
{
    Q_OBJECT
public:
    static constexpr double kWidthMargin = 14;
    static constexpr double kHeightMargin = 10;
    // Space between the outline and the text on every side.
    static constexpr double kTextInset = 5;
    static constexpr int kOutlineColor = 0x666666;

    // An entry in the board's pen colour and font size at its creation.
    LearnTextinputView(const QColor &color, double fontSize, const QRect &frame = QRect(), QWidget *parent = nullptr);

    QWidget *cover() const { return m_cover; }
    QSizeF m_maxSize;

    // The entry's size for a text measured at this size: the measure plus margins, within the cap.
    static QSizeF grownSize(const QSizeF &measured, const QSizeF &maxSize);
    // The text's size: its widest line, and its height when wrapped within the cap.
    QSizeF measureText() const;
    // The text as the entry lays it out, one entry per line on screen.
    QStringList layoutLines() const;
    // The text size of the entry (pixels), recorded with a committed text.
    double fontSize() const { return m_fontSize; }

    void didChangeText();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_cover;
    double m_fontSize = 14;
};
