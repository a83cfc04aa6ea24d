#pragma once
// The rounded background behind a chat text.

#include <QColor>
#include <QWidget>

class LearnChatBubble : public QWidget
{
    Q_OBJECT
public:
    LearnChatBubble(const QColor &color, QWidget *parent = nullptr);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};
