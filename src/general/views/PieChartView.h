#pragma once
// A download's progress as a small pie: a white sector growing clockwise from 12 o'clock over a
// coral disc, with the percentage in the middle. Nothing shows until `progress` is first set.

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QWidget>

#include <optional>

class QLabel;

namespace PieChartViewUX {
inline constexpr qint64 normalColor = 0xFFFFFF;
inline constexpr float normalAlpha = 0.9f;
inline constexpr qint64 highlightColor = 0xFF8278;
} // namespace PieChartViewUX

class PieChartView : public QWidget
{
    Q_OBJECT
public:
    explicit PieChartView(QWidget *parent = nullptr);

    std::optional<QFont> titleFont() const { return m_titleFont; }
    void setTitleFont(const std::optional<QFont> &font);
    std::optional<QColor> titleColor() const { return m_titleColor; }
    void setTitleColor(const std::optional<QColor> &color);
    float limatedProgress() const { return m_limatedProgress; }
    float progress() const { return m_progress; }
    // Recomputes the label and both sectors, on every write.
    void setProgress(float progress);
    QLabel *titleLabel() const { return m_titleLabel; }

    // Start angle of the done sector's end, in degrees counter-clockwise from 3 o'clock.
    double startAngle() const { return m_startAngle; }
    // The sectors as last computed, in the view's coordinates (y down).
    QPainterPath normalPath() const { return m_normalPath; }
    QPainterPath highlightPath() const { return m_highlightPath; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The sector from `start` sweeping `sweep` degrees (negative: clockwise).
    QPainterPath sectorPath(double start, double sweep) const;

    std::optional<QFont> m_titleFont;
    std::optional<QColor> m_titleColor;
    float m_limatedProgress = 0;
    float m_progress = 0;
    double m_startAngle = 90;
    QLabel *m_titleLabel = nullptr;
    QPainterPath m_normalPath;
    QPainterPath m_highlightPath;
};
