#pragma once
// An image that works as a button: a click on it is reported, also the click that activates its
// window.

#include <QLabel>

class MouseAcceptImageView : public QLabel
{
    Q_OBJECT
public:
    explicit MouseAcceptImageView(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
};
