#pragma once
// One "A new message" banner: a light rounded box with a red text. A click on it is reported;
// its opacity can be animated.

#include <QWidget>

class LearnNewMessageBanner : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)
public:
    static constexpr int kWidth = 120;
    static constexpr int kHeight = 36;
    static constexpr QRgb kBackground = 0xf5f5f5;
    static constexpr QRgb kBorder = 0xe8dcdc;
    static constexpr QRgb kText = 0xf06450;
    static constexpr qreal kCornerRadius = 8;

    explicit LearnNewMessageBanner(QWidget *parent = nullptr);

    QString text() const;
    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    qreal m_opacity = 1.0;
    bool m_pressed = false;
};
