#pragma once
// The rounded, transparent window in which the wizard runs as a sheet: frameless, corners of 8,
// moved by dragging its background. The shell shows it once after sign-in; the settings page
// shows the wizard in one of its own.

#include <QPoint>
#include <QPointer>
#include <QRegion>
#include <QWidget>

class DeviceConfigurationViewController;

namespace DeviceWindowUX {
inline constexpr qreal cornerRadius = 8.0;
}

class DeviceWindowController : public QWidget
{
    Q_OBJECT
public:
    // A window holding `content` (a new wizard when none is given).
    explicit DeviceWindowController(QWidget *content = nullptr);
    ~DeviceWindowController() override;

    // A new window from the initial controller of "Device", or none.
    static DeviceWindowController *loadFromStoryboard();

    QWidget *contentController() const { return m_content; }
    // Shows the window as a window-modal sheet on the main window; nothing without one.
    void show();
    // Shows it as a window-modal sheet on `parentWindow`'s window.
    void showAsSheetOn(QWidget *parentWindow);
    // Makes the window the application's modal window and shows it; ending that is the caller's.
    void showAsModal();
    // Ends the sheet.
    void dismiss();

    // The window shape of a rectangle with rounded corners, for systems without a compositor.
    static QRegion roundedMask(const QRect &rect, int radius);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void placeOverHost();

    QPointer<QWidget> m_content;
    QPoint m_dragOffset;
    bool m_dragging = false;
};
