#pragma once
// One row of the device-test report: the device's name and a picture of the verdict, on a light
// grey rounded background.

#include <QColor>
#include <QWidget>

class QLabel;

namespace TestingUX {
inline constexpr const char *usableImage = "device_report_usable";
inline constexpr const char *unusableImage = "device_report_unusable";
inline constexpr qreal cornerRadius = 6.0;
QColor backgroundColor(); // 0xf0f0f0
} // namespace TestingUX

class TestingResultView : public QWidget
{
    Q_OBJECT
public:
    explicit TestingResultView(QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    bool usable() const { return m_usable; }
    // Every assignment shows the picture of the verdict, also the first false.
    void setUsable(bool usable);
    // The name of the picture shown; empty until the first assignment of usable.
    QString imageName() const { return m_imageName; }

    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *resultImageView() const { return m_resultImageView; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_titleLabel;
    QLabel *m_resultImageView;
    QString m_title;
    bool m_usable = false;
    QString m_imageName;
};
