#pragma once
// A coloured strip with one line of centred text: the no-network bar.

#include <QColor>
#include <QFont>
#include <QWidget>

#include <optional>

class QLabel;

class CanvasView : public QWidget
{
    Q_OBJECT
    // Offset of the bar's top from its parent's top; animated when the bar slides in.
    Q_PROPERTY(int topConstraint READ topConstraint WRITE setTopConstraint)
public:
    explicit CanvasView(QWidget *parent = nullptr);

    std::optional<QString> detail() const { return m_detail; }
    // None shows the empty text.
    void setDetail(const std::optional<QString> &detail);
    std::optional<QFont> font() const { return m_font; }
    void setFont(const QFont &font);
    std::optional<QColor> titleColor() const { return m_titleColor; }
    void setTitleColor(const QColor &color);
    std::optional<QColor> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    QLabel *label() const { return m_label; }
    int topConstraint() const { return m_topConstraint; }
    void setTopConstraint(int offset);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_detail;
    std::optional<QFont> m_font;
    std::optional<QColor> m_titleColor;
    std::optional<QColor> m_backgroundColor;
    QLabel *m_label = nullptr;
    int m_topConstraint = 0;
};
