#pragma once
// The content of the enlarged-video window: one participant's render view at 730 x 550 and a
// zoom-out button at the bottom centre, shown while the pointer is over the window. The button
// tells the class that the participant is no longer highlighted and closes the window.

#include <QPointer>
#include <QString>
#include <QWidget>

class LearnIMUtil;
class MouseAcceptImageView;

class PVVideoZoomingController : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 730;
    static constexpr int kHeight = 550;
    static constexpr int kButtonSize = 44;

    // `im`: the signalling layer of the class that carries the highlight messages.
    explicit PVVideoZoomingController(LearnIMUtil &im, QWidget *parent = nullptr);

    QWidget *videoView() const { return m_videoView; }
    // Moves `view` into the video area at 730 x 550 from its top-left corner.
    void setVideoView(QWidget *view);
    QWidget *videoContainer() const { return m_videoContainer; }
    MouseAcceptImageView *zoomOut() const { return m_zoomOut; }
    QString uid() const { return m_uid; }
    void setUid(const QString &uid) { m_uid = uid; }

    // Ends the enlargement: the restore message for `uid`, then the window closes.
    void zoomOutEvent();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    LearnIMUtil &m_im;
    QPointer<QWidget> m_videoView;
    QWidget *m_videoContainer;
    MouseAcceptImageView *m_zoomOut;
    QString m_uid;
};
