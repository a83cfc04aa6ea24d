#pragma once
// The progress overlay: a dark rounded box in the middle of its container with a spinner, an
// annular progress ring or only text, and a label. It covers its container (taking its clicks)
// while shown, fades in and out, and can remove itself from the container when hidden.

#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

class ProgressHUD : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { Indeterminate, AnnularDeterminate, Text };

    // Made for `container`, covering it and following its size.
    explicit ProgressHUD(QWidget *container);

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    QString labelText() const { return m_labelText; }
    void setLabelText(const QString &text);
    qreal margin() const { return m_margin; }
    void setMargin(qreal margin);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor &color);
    float progress() const { return m_progress; }
    void setProgress(float progress);
    void setCompletionBlock(std::function<void()> completion) { m_completion = std::move(completion); }
    bool removeFromSuperViewOnHide() const { return m_removeOnHide; }
    void setRemoveFromSuperViewOnHide(bool remove) { m_removeOnHide = remove; }

    void showAnimated(bool animated);
    void hideAnimated(bool animated);
    void hideAnimated(bool animated, double afterSeconds);
    // Whether a show is in force (a hide ends it, also while the fade-out runs).
    bool isShowing() const { return m_showing; }
    // Whether a timed hide is pending (the only hide that comes later than its call).
    bool hideScheduled() const { return m_hideTimer.isActive(); }
    // The box drawn in the middle, in the overlay's coordinates.
    QRectF boxRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void finishHide();
    void followContainer();

    Mode m_mode = Mode::Indeterminate;
    QString m_labelText;
    qreal m_margin = 20;
    qreal m_cornerRadius = 5;
    QColor m_background = QColor(0, 0, 0, 204);
    float m_progress = 0;
    std::function<void()> m_completion;
    bool m_removeOnHide = false;
    bool m_showing = false;
    int m_spinnerStep = 0;
    QTimer m_spinTimer;
    QTimer m_hideTimer;
    QGraphicsOpacityEffect *m_opacity = nullptr;
    QPropertyAnimation *m_fade = nullptr;
};
