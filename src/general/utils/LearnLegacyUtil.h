#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

class ScreenshotSource;

// Class-level wrappers of platform services: screen pictures, MD5, zlib and the signalling
// token. (The picture open panel needs QtWidgets and lives with the views.)
class LearnLegacyUtil
{
public:
    LearnLegacyUtil() = delete;

    // Every picture's size in device-independent pixels equals the asked rectangle (the main
    // screen's frame for the whole-screen ones), whatever the display's pixel density. With no
    // screen the whole-screen pictures cover the empty rectangle.
    static QImage screenShot();
    static QImage screenShotByFrame(const QRectF &frame);
    static QImage screenShotById(qint64 windowId, const QRectF &frame);
    static QImage screenShotExcludeById(qint64 windowId);

    // The source of the pictures; QScreen-based unless replaced (tests give their own).
    static void setScreenshotSource(std::shared_ptr<ScreenshotSource> source);
    static std::shared_ptr<ScreenshotSource> screenshotSource();

    // MD5 of the text's UTF-8 bytes up to (not including) a first U+0000, lower-case hex.
    static QString MD5(const QString &text);

    // zlib format (RFC 1950) at the default level; none on failure.
    static std::optional<QByteArray> compressWithData(const QByteArray &data);
    // Despite the name, the decompression of zlib-format data. None when the data is not a
    // complete zlib stream: bad headers, bad data and streams cut short all fail, so a partial
    // result is never taken for the whole.
    static std::optional<QByteArray> deflateWithData(const QByteArray &data);

    // "1:" + appId + ":" + expiredTime + ":" + MD5(account + appId + certificate + expiredTime).
    // The credentials are arguments; nothing is logged.
    static QString calcToken(const QString &appId, const QString &certificate, const QString &account,
                             quint32 expiredTime);
};
