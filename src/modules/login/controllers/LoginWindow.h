#pragma once
// The login window: no title bar, clear background; the form paints itself and the window is
// dragged by any part of its background.

#include <QWidget>

class LoginViewController;

class LoginWindow : public QWidget
{
    Q_OBJECT
public:
    explicit LoginWindow(QWidget *parent = nullptr);

    LoginViewController *contentViewController() const { return m_controller; }

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    LoginViewController *m_controller;
};
