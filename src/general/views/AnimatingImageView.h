#pragma once
// An image view that spins its image clockwise about its centre as a busy indicator.

#include "general/views/NSImageView.h"

class QVariantAnimation;

class AnimatingImageView : public NSImageView
{
    Q_OBJECT
public:
    explicit AnimatingImageView(QWidget *parent = nullptr);

    double animationDuration() const { return m_animationDuration; }
    void setAnimationDuration(double seconds) { m_animationDuration = seconds; }
    bool isAnimating() const { return m_isAnimating; }
    void setIsAnimating(bool animating) { m_isAnimating = animating; }

    void startAnimating();
    void stopAnimating();
    // One turn every `duration` seconds, for ever; replaces a running turn.
    void rotateAnimationWithDuration(double duration = 1.0);

    // The running turn, null when stopped; its angle in degrees.
    QVariantAnimation *rotation() const { return m_rotation; }
    qreal angle() const { return m_angle; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_animationDuration = 1.0;
    bool m_isAnimating = false;
    QVariantAnimation *m_rotation = nullptr;
    qreal m_angle = 0;
};
