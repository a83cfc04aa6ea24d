#pragma once
// The classroom window: frameless, its content filling it, with a transparent strip along the top
// edge (the title-bar view) that holds the close, minimise and full-screen buttons. It announces
// its own full-screen changes; the window controller lays the title area out around them.

#include <QWidget>

class QAbstractButton;
class QSizeGrip;

class LearnWindow : public QWidget
{
    Q_OBJECT
public:
    explicit LearnWindow(QWidget *parent = nullptr);

    // The content (the classroom's main controller), filling the window below the strip.
    void setContentView(QWidget *content);
    QWidget *contentView() const { return m_content; }
    // The strip that holds the buttons; it lies above the content.
    QWidget *titlebarView() const { return m_titlebar; }
    enum ButtonKind { CloseButton = 0, MiniaturizeButton = 1, ZoomButton = 2 };
    QAbstractButton *standardWindowButton(ButtonKind kind) const;
    // Places the strip (height and width; always at the top-left) and the buttons in it: left
    // edges 20, 40 and 60, centred vertically.
    void setTitlebarGeometry(int width, int height);
    // Hides or shows the three buttons; only visible buttons take clicks in the strip.
    void setButtonsVisible(bool visible);

public slots:
    void toggleFullScreen();

signals:
    void willEnterFullScreen();
    void willExitFullScreen();
    void didExitFullScreen();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateStripMask();

    QWidget *m_content = nullptr;
    QWidget *m_titlebar;
    QAbstractButton *m_buttons[3];
    QSizeGrip *m_grip;
    bool m_changingFullScreen = false;
};
