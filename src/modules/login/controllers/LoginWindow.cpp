#include "modules/login/controllers/LoginWindow.h"

#include "modules/login/controllers/LoginViewController.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

LoginWindow::LoginWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_controller(new LoginViewController(this))
{
    setObjectName(QStringLiteral("LoginWindow"));
    setWindowTitle(QStringLiteral("PemVo"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Closed at quit while on screen, it is freed with the other windows.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_controller);
    setFixedSize(m_controller->size());
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void LoginWindow::mousePressEvent(QMouseEvent *event)
{
    // A click on the background ends editing and may start moving the window.
    if (event->button() == Qt::LeftButton) {
        m_controller->endEditing();
        if (QWindow *handle = windowHandle())
            handle->startSystemMove();
    }
    QWidget::mousePressEvent(event);
}
