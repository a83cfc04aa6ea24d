#pragma once
// A coral callout: a rounded bubble with a short white title and a pointer from the middle of its
// lower edge down to the bottom of the view. It measures itself from its title.

#include <QColor>
#include <QFont>
#include <QWidget>

class QLabel;

namespace IndicatorUX {
QColor backgroundColor(); // 0xff8278
inline constexpr qreal height = 40.0;
inline constexpr qreal cornerRadius = 6.0;
inline constexpr qreal arrowWidth = 12.0;
namespace label {
inline constexpr qreal height = 25.0;
inline constexpr qreal inset = 7.0;
QColor textColor(); // white
QFont font();       // PingFangSC-Regular 12, else the system font 12
} // namespace label
} // namespace IndicatorUX

class IndicatorView : public QWidget
{
    Q_OBJECT
public:
    explicit IndicatorView(QWidget *parent = nullptr);

    // The title's width plus room on both sides, by the bubble's full height.
    static QSizeF sizeWith(const QString &text);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QLabel *titleLabel() const { return m_titleLabel; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_titleLabel;
    QString m_title;
};
