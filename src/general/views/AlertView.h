#pragma once
// The modal alert: a message, an OK button, optionally a cancel button, and a small red close
// box. Pressing any of the three runs that button's handler and then ends the alert. Return
// presses OK, Escape the close box.
//
// Two ways to present it:
//   - show() runs a nested loop and returns after dismissal. Only for paths that never run while a
//     class is open (the sign-in window).
//   - open() shows it application-modal and returns at once; the handlers answer later. Use it
//     everywhere else, so no classroom event is ever handled inside an alert's loop:
//
//       auto *alert = new AlertView(Localized("Lesson.InClass.Warning"), Localized("OK"), okHandler);
//       alert->open(); // deletes itself after dismissal

#include <QLabel>
#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QDialog;
#include "general/views/NSHoverButton.h"

namespace AlertViewUX {
inline constexpr qreal alertWindowCornerRadius = 8;
inline constexpr qreal alertCloseButtonCornerRadius = 6;
inline constexpr qint64 alertButtonColor = 0xff5f5d;
inline constexpr qreal alertButtonCornerRadius = 8;
inline constexpr qint64 alertCancelButtonColor = 0x666666;
inline constexpr int alertButtonFontSize = 18;
} // namespace AlertViewUX

class AlertView : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(QAbstractButton *)>;

    // Two buttons.
    AlertView(const QString &message, const QString &cancelTitle, const QString &okTitle, Handler okHandle,
              Handler cancelHandle = {}, Handler closeHandle = {});
    // One button, in the middle.
    AlertView(const QString &message, const QString &okTitle, Handler okHandle, Handler closeHandle = {});
    ~AlertView() override;

    // Shows the alert modally; returns when it has been dismissed.
    void show();
    // Shows the alert application-modal without a nested loop and returns at once. The alert
    // deletes itself (deleteLater) once dismissed; `finished` runs after the button's handler.
    void open(std::function<void()> finished = {});
    // True from show()/open() until dismissal.
    bool isOpen() const { return m_open; }
    // Ends the modal loop and takes the alert off the screen.
    void dismiss();

    QDialog *window() const { return m_window; }
    NSHoverButton *closeButton() const { return m_closeButton; }
    NSHoverButton *okButton() const { return m_okButton; }
    NSHoverButton *cancelButton() const { return m_cancelButton; }
    QLabel *messageLable() const { return m_messageLable; }
    // Horizontal offset of the OK button's centre from the window's centre.
    int okButtonCenterConstraint() const { return m_okButtonCenterConstraint; }

    void closeButtonHandle(QAbstractButton *sender);
    void okButtonHandle(QAbstractButton *sender);
    void cancelButtonHandle(QAbstractButton *sender);

private:
    void configureUI();
    void layoutButtons();

    QDialog *m_window = nullptr;
    QPointer<NSHoverButton> m_closeButton;
    QPointer<NSHoverButton> m_okButton;
    QPointer<NSHoverButton> m_cancelButton;
    QPointer<QLabel> m_messageLable;
    int m_okButtonCenterConstraint = 0;
    Handler m_okHandle;
    Handler m_cancelHandle;
    Handler m_closeHandle;
    bool m_dismissed = false;
    bool m_open = false;
    bool m_deleteWhenDismissed = false;
    std::function<void()> m_finished;
};
