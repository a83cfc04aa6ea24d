#pragma once
// Keeps a view's frame computed from its parent's bounds, again on every resize of the parent:
// what edge constraints do for a view laid out in code.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class SuperviewPin : public QObject
{
    Q_OBJECT
public:
    using Frame = std::function<QRect(const QRect &parentBounds)>;

    // Replaces any earlier pin of `view`; the view must have a parent.
    static SuperviewPin *pin(QWidget *view, Frame frame);
    static SuperviewPin *of(const QWidget *view);

    void apply();
    ~SuperviewPin() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SuperviewPin(QWidget *view, Frame frame);
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_parent;
    Frame m_frame;
};
