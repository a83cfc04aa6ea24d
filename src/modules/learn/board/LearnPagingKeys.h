#pragma once
// The board's paging keys: while installed and the board's window is the active window, left and
// up turn back, right and down turn on, and the space bar is swallowed; every other key passes
// on. Keys typed into a text field (the board's text entry, the chat input) always pass on. Key
// codes are never written anywhere.

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

class LearnPagingKeys : public QObject
{
    Q_OBJECT
public:
    // `owner`: a widget of the window whose activity counts.
    explicit LearnPagingKeys(QWidget *owner);
    ~LearnPagingKeys() override;

    std::function<void()> previous;
    std::function<void()> next;

    bool installed() const { return m_installed; }
    // Installing twice installs once; removing when not installed does nothing.
    void install();
    void remove();

    // Whether the widget takes typed text.
    static bool isTextField(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_owner;
    bool m_installed = false;
};
