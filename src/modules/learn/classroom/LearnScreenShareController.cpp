/*
 * The size is settled once, by the first loadViewIfNeeded, which setVideoView calls before it fits
 * a view in.
 */
#include "modules/learn/classroom/LearnScreenShareController.h"

#include "modules/learn/im/LearnUser.h"

#include <cmath>

LearnScreenShareController::LearnScreenShareController(const LearnUser &user, QWidget *parent) : QWidget(parent)
{
    // A recorded height of 0 would give no usable ratio: the initial 1000 x 800 stands then.
    m_whratio = user.videoHeight > 0 ? user.videoWidth / user.videoHeight : 1.25;
}

void LearnScreenShareController::loadViewIfNeeded()
{
    if (m_loaded)
        return;
    m_loaded = true;
    // The fallback ratio 1.25 gives 1000 x 800.
    resize(int(std::lround(kHeight * m_whratio)), kHeight);
}

void LearnScreenShareController::setVideoView(QWidget *view)
{
    m_videoView = view;
    if (!view)
        return;
    loadViewIfNeeded();
    view->setParent(this);
    // Old size limits are lifted first, because setGeometry obeys them and a view fixed at another
    // size would keep it.
    view->setMinimumSize(0, 0);
    view->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    view->setGeometry(QRect(QPoint(0, 0), size()));
    view->setFixedSize(size());
    view->show();
}
