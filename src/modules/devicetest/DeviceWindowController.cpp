#include "modules/devicetest/DeviceWindowController.h"

#include "app/shell/AppDelegate.h"
#include "general/utils/Localized.h"
#include "general/views/Storyboard.h"
#include "modules/devicetest/DeviceConfigurationViewController.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

DeviceWindowController::DeviceWindowController(QWidget *content)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , m_content(content)
{
    setObjectName(QStringLiteral("DeviceWindowController"));
    setWindowTitle(Localized(QStringLiteral("Device.Test.Title")));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    if (!m_content)
        m_content = new DeviceConfigurationViewController;
    auto *layout = new QVBoxLayout(this);
    // One point of frame around the content, drawn below.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_content);
    setFixedSize(m_content->size().expandedTo(m_content->minimumSize()) + QSize(2, 2));
}

DeviceWindowController::~DeviceWindowController() = default;

DeviceWindowController *DeviceWindowController::loadFromStoryboard()
{
    QWidget *widget = Storyboard::instantiateInitialController(QStringLiteral("Device"));
    auto *window = qobject_cast<DeviceWindowController *>(widget);
    if (!window)
        delete widget;
    return window;
}

void DeviceWindowController::show()
{
    showAsSheetOn(AppDelegate::shared().window());
}

void DeviceWindowController::showAsSheetOn(QWidget *parentWindow)
{
    if (!parentWindow)
        return;
    QWidget *host = parentWindow->window();
    // Keeps its own frameless, translucent flags; a dialog over its parent, modal to it.
    setParent(host, (windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    setWindowModality(Qt::WindowModal);
    QWidget::show();
    raise();
    activateWindow();
}

void DeviceWindowController::showAsModal()
{
    // Modality only takes effect when a window is shown.
    if (isVisible())
        hide();
    setParent(nullptr, (windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    setWindowModality(Qt::ApplicationModal);
    QWidget::show();
    raise();
    activateWindow();
}

void DeviceWindowController::dismiss()
{
    close();
}

void DeviceWindowController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A sheet hangs from the top of the window it belongs to, whoever set it up. The shell shows it
    // while its own window is still being shown: placed and raised again once that is done.
    placeOverHost();
    QTimer::singleShot(0, this, [this] {
        placeOverHost();
        raise();
        activateWindow();
    });
}

void DeviceWindowController::placeOverHost()
{
    if (QWidget *host = parentWidget() ? parentWidget()->window() : nullptr) {
        const QRect frame = host->geometry();
        move(frame.center().x() - width() / 2, frame.top() + 24);
    }
}

void DeviceWindowController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Where no compositor draws the translucent corners, the mask still rounds them.
    setMask(roundedMask(rect(), int(DeviceWindowUX::cornerRadius)));
}

QRegion DeviceWindowController::roundedMask(const QRect &r, int radius)
{
    const int d = 2 * radius;
    QRegion region(r.adjusted(radius, 0, -radius, 0));
    region += QRegion(r.adjusted(0, radius, 0, -radius));
    region += QRegion(r.left(), r.top(), d, d, QRegion::Ellipse);
    region += QRegion(r.right() - d + 1, r.top(), d, d, QRegion::Ellipse);
    region += QRegion(r.left(), r.bottom() - d + 1, d, d, QRegion::Ellipse);
    region += QRegion(r.right() - d + 1, r.bottom() - d + 1, d, d, QRegion::Ellipse);
    return region;
}

void DeviceWindowController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), DeviceWindowUX::cornerRadius,
                        DeviceWindowUX::cornerRadius);
    painter.fillPath(path, Qt::white);
    // The edge stays visible over a white window behind.
    painter.setPen(QPen(QColor(0, 0, 0, 46), 1));
    painter.drawPath(path);
}

void DeviceWindowController::mousePressEvent(QMouseEvent *event)
{
    // Events reach the window only where no control took them: its background.
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void DeviceWindowController::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void DeviceWindowController::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}
