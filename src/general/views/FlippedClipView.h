#pragma once
// A scroll area whose document starts at the top of the visible area.

#include <QScrollArea>

class FlippedClipView : public QScrollArea
{
    Q_OBJECT
public:
    explicit FlippedClipView(QWidget *parent = nullptr) : QScrollArea(parent)
    {
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setFrameShape(QFrame::NoFrame);
    }
    bool isFlipped() const { return true; }
};
