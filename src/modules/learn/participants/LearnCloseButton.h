#pragma once
// The small close control of the classroom's floating panels: a background that always shows and
// a cross that shows while the pointer is over the control (only while the application is
// active). It has no click of its own: each owner attaches its `closeEvent` with
// LearnClickGesture; without one a click goes on to the superview.

#include <QWidget>

class NSImageView;

class LearnCloseButton : public QWidget
{
    Q_OBJECT
public:
    // Owners give it 20 × 20; the two pictures keep their fixed frames whatever its size.
    static constexpr QRect kHolderFrame{-3, -3, 26, 26};
    static constexpr QRect kCloseFrame{2, 2, 16, 16};

    explicit LearnCloseButton(QWidget *parent = nullptr);

    NSImageView *holder() const { return m_holder; }
    NSImageView *close() const { return m_close; }

    QSize sizeHint() const override { return {20, 20}; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    NSImageView *const m_holder;
    NSImageView *const m_close;
};
