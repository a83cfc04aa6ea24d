#pragma once
// A horizontal slider drawn by its LearnSliderCell.

#include "general/views/LearnSliderCell.h"

#include <QSlider>

class LearnSlider : public QSlider
{
    Q_OBJECT
public:
    explicit LearnSlider(QWidget *parent = nullptr);
    LearnSliderCell &cell() { return m_cell; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LearnSliderCell m_cell;
};
