#pragma once
// What the wizard's step pages share: their size, a content area, and the two verdict buttons
// at the bottom (usable style on the right, unusable style on the left).

#include "modules/devicetest/DeviceTestingProtocol.h"
#include "modules/devicetest/DeviceUX.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QVBoxLayout;

class DeviceTestPage : public QWidget, public DeviceTestingProtocol
{
    Q_OBJECT
public:
    // Every page fills the wizard's page container.
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 400;

    DeviceHoverButton *usableButton() const { return m_usableButton; }
    DeviceHoverButton *unusableButton() const { return m_unusableButton; }

    // Called by the wizard right before it lets the page go: stops what the page started and gives
    // back what it borrowed, at once rather than when the page is finally deleted.
    virtual void willLeave() {}

    // Helpers for the pages' controls.
    static QLabel *makeLabel(const QString &text, int size, const QString &color, QWidget *parent);
    static QComboBox *makeComboBox(QWidget *parent);

protected:
    explicit DeviceTestPage(QWidget *parent = nullptr);
    // The column above the buttons.
    QVBoxLayout *contentLayout() const { return m_content; }
    // Titles the two buttons and connects them to the handlers below.
    void configureButtons(const QString &usableTitle, const QString &unusableTitle);
    virtual void usableHandle() { answer(true); }
    virtual void unusableHandle() { answer(false); }

private:
    QVBoxLayout *m_content;
    DeviceHoverButton *m_usableButton;
    DeviceHoverButton *m_unusableButton;
};
