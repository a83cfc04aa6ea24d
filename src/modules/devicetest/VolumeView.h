#pragma once
// The recording level meter: thin rounded bars, one every 8 points from the left edge, the left
// part of which lights up in proportion to the level.

#include <QColor>
#include <QWidget>

namespace VolumeViewUX {
inline constexpr qreal itemSpacing = 4.0;
inline constexpr qreal itemWidth = 4.0;
QColor itemColor();       // 0xcccccc, bars above the level
QColor activeItemColor(); // 0xff8278, bars up to the level
} // namespace VolumeViewUX

class VolumeView : public QWidget
{
    Q_OBJECT
public:
    explicit VolumeView(QWidget *parent = nullptr);

    // Any value is kept as given; the meter draws it clamped to 0..1 and redraws at once.
    float progress() const { return m_progress; }
    void setProgress(float progress);
    float limatedProgress() const { return m_limatedProgress; }

    // The bars for a width: their rectangles (height 1) and how many of the first are lit.
    static int barCount(qreal width);
    static int litBarCount(float limatedProgress, qreal width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    float m_limatedProgress = 0.0f;
    float m_progress = 0.0f;
};
