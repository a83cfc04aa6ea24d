/*
 * Pairs a banner widget with a flag that callers set themselves; the banner is not owned, and
 * view() turns null once the widget is destroyed.
 */
#pragma once
// One animated banner and whether its animation runs.

#include <QObject>
#include <QPointer>
#include <QWidget>

class LearnAnimateNotification : public QObject
{
    Q_OBJECT
public:
    explicit LearnAnimateNotification(QObject *parent = nullptr) : QObject(parent) {}

    QWidget *view() const { return m_view; }
    void setView(QWidget *view) { m_view = view; }
    bool isAnimating() const { return m_isAnimating; }
    void setIsAnimating(bool animating) { m_isAnimating = animating; }

private:
    QPointer<QWidget> m_view;
    bool m_isAnimating = false;
};
