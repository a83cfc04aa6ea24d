#pragma once
// The reward counter of a participant's tile: a white pill with a thumb and "x<count>", as wide
// as its text needs.

#include <QLabel>
#include <QWidget>

#include <cstdint>

class NSImageView;

class LearnThumbCountView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 30;

    explicit LearnThumbCountView(QWidget *parent = nullptr);

    // Storing the count directly leaves the text until the next add.
    int64_t count() const { return m_count; }
    void setCount(int64_t count) { m_count = count; }
    // Both saturate at the limits of the count instead of wrapping.
    void addCount();
    void addCountWithNum(int64_t num);

    NSImageView *thumb() const { return m_thumb; }
    QLabel *label() const { return m_label; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshLabel();
    void layoutContent();

    int64_t m_count = 0;
    NSImageView *const m_thumb;
    QLabel *const m_label;
};
