#pragma once
// Shows one video view, the picture of a shared screen, in a view 800 high whose width follows
// the shared screen's width-to-height ratio as the classroom user recorded it.

#include <QPointer>
#include <QWidget>

class LearnUser;

class LearnScreenShareController : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 800;

    // The ratio comes from the class's user record.
    explicit LearnScreenShareController(const LearnUser &user, QWidget *parent = nullptr);

    double whratio() const { return m_whratio; }
    // Takes effect when the view is loaded, not after.
    void setWhratio(double ratio) { m_whratio = ratio; }
    void loadViewIfNeeded();
    bool isViewLoaded() const { return m_loaded; }

    QWidget *videoView() const { return m_videoView; }
    // Moves `view` here and gives it the view's size of this moment (fixed afterwards).
    void setVideoView(QWidget *view);

private:
    QPointer<QWidget> m_videoView;
    double m_whratio;
    bool m_loaded = false;
};
