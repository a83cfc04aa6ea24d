#pragma once
// Draws the frames of one video stream into the view a canvas names, filling it: scaled with the
// aspect kept, either cropped to fill (hidden mode) or inside black bars (fit mode).

#include <QImage>
#include <QWidget>

class AgoraRtcFrameView : public QWidget
{
public:
    AgoraRtcFrameView(QWidget *view, int renderMode);

    void setFrame(const QImage &frame);
    void clear();
    QImage frame() const { return m_frame; }
    int framesDrawn() const { return m_framesDrawn; }

    // The view's frame view, if any.
    static AgoraRtcFrameView *of(QWidget *view);

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QImage m_frame;
    int m_renderMode = 0;
    int m_framesDrawn = 0;
};
