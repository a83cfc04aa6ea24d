#pragma once
// Helpers the media engine's sources share. Private to the engine.

#include "platform/rtc/AgoraRtcEngineKit.h"

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QUrl>

namespace rtcdetail {

inline int failure(AgoraRtcErrorCode code)
{
    return -static_cast<int>(code);
}

template <typename Device> Device pickDevice(const QList<Device> &devices, const Device &fallback, const QString &id)
{
    if (!id.isEmpty()) {
        for (const Device &d : devices) {
            if (QString::fromUtf8(d.id()) == id)
                return d;
        }
    }
    return fallback;
}

inline QUrl localFileUrl(const QString &path)
{
    QUrl url(path);
    if (url.isLocalFile())
        return QFileInfo(url.toLocalFile()).isFile() ? url : QUrl();
    if (QFileInfo(path).isFile())
        return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    return {};
}

// A PulseAudio microphone as a GStreamer source: `device`, or the server's default when empty. It
// holds a second of sound, where 200 ms overran while a loaded machine ran its thread late (and the
// members lost what it dropped).
inline QString pulseSource(QString device)
{
    const QString source = QStringLiteral("pulsesrc buffer-time=1000000");
    if (device.isEmpty())
        return source;
    return source + QStringLiteral(" device=\"") + device.remove(QLatin1Char('"')).remove(QLatin1Char('\\'))
           + QLatin1Char('"');
}

} // namespace rtcdetail
