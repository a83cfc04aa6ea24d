#pragma once
// The grey strip at the chat panel's foot that stands for the input bar while it is hidden: a
// read-only field "Click on the input" inside it; a click anywhere on the strip asks for the input
// bar.

#include <QWidget>

class QLabel;

class PVClickInputBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 40;
    static constexpr int kFieldInset = 10;
    static constexpr int kFieldHeight = 30;

    explicit PVClickInputBar(QWidget *parent = nullptr);

    QLabel *textField() const { return m_textField; }

signals:
    void clicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_textField;
};
