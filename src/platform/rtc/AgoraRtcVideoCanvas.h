#pragma once
// Binds a user's video to a view: uid 0 is the local camera.

#include <QPointer>
#include <QWidget>

enum AgoraRtcRenderMode : int {
    AgoraRtcRenderModeHidden = 1,
    AgoraRtcRenderModeFit = 2,
};

struct AgoraRtcVideoCanvas
{
    quint64 uid = 0;
    QPointer<QWidget> view;
    int renderMode = 0;
};
