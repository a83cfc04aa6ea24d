#pragma once
// A label that draws its one line of text in the box of its VerticalAlignTextFieldCell.

#include "general/views/VerticalAlignTextFieldCell.h"

#include <QColor>
#include <QLabel>

class VerticalAlignTextField : public QLabel
{
    Q_OBJECT
public:
    explicit VerticalAlignTextField(QWidget *parent = nullptr);

    VerticalAlignTextFieldCell cell() const { return m_cell; }
    void setCell(const VerticalAlignTextFieldCell &cell);
    // Rounded background drawn behind the text (the layer of the field).
    void setBackground(const QColor &color, qreal cornerRadius);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VerticalAlignTextFieldCell m_cell;
    QColor m_background;
    qreal m_cornerRadius = 0;
};
