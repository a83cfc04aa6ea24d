#pragma once
// A one-click recogniser attached to a plain view: a left press and release inside the view runs
// the owner's action. The view then takes its presses, so they no longer reach its superview.
// Views that act as buttons (close controls, menu rows, tool-bar pictures) get their click this
// way, the owner naming its own operation.

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

class LearnClickGesture : public QObject
{
    Q_OBJECT
public:
    // Attaches a recogniser to `view`; it lives as long as the view. `action` runs only while
    // `context` exists.
    static LearnClickGesture *attach(QWidget *view, QObject *context, std::function<void()> action);

    // Clicks needed (2 for a double click).
    int numberOfClicksRequired() const { return m_clicks; }
    void setNumberOfClicksRequired(int clicks) { m_clicks = clicks < 1 ? 1 : clicks; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    LearnClickGesture(QWidget *view, QObject *context, std::function<void()> action);

    QPointer<QObject> m_context;
    std::function<void()> m_action;
    int m_clicks = 1;
    bool m_pressed = false;
};
