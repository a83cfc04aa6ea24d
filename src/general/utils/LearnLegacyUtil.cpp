/*
 * Collects separate helpers: screenshots, an MD5 text digest, zlib compression and its reverse,
 * and a token built on the digest. The screenshot methods share one replaceable source behind a
 * mutex, created on first use, and give each picture the scale that matches the requested frame.
 * The zlib methods return none on failure, so a caller never receives partial data.
 */
#include "general/utils/LearnLegacyUtil.h"

#include "general/utils/QtScreenshotSource.h"
#include "general/utils/ScreenshotSource.h"

#include <QCryptographicHash>
#include <QMutex>
#include <QtDebug>

#include <zlib.h>

#include <climits>

namespace {

QMutex sourceMutex;
std::shared_ptr<ScreenshotSource> installedSource;

constexpr qsizetype kInflateChunk = 131072;

// Gives the picture the asked size in device-independent pixels.
QImage sized(QImage image, const QRectF &frame)
{
    // A picture 200 pixels wide for a frame 100 wide gets the ratio 2. Only the width counts, and
    // the guard avoids a division by zero.
    if (!image.isNull() && frame.width() > 0 && frame.height() > 0)
        image.setDevicePixelRatio(double(image.width()) / frame.width());
    return image;
}

} // namespace

void LearnLegacyUtil::setScreenshotSource(std::shared_ptr<ScreenshotSource> source)
{
    QMutexLocker lock(&sourceMutex);
    // Passing null brings back the default, because screenshotSource() creates a new one when none
    // is installed.
    installedSource = std::move(source);
}

std::shared_ptr<ScreenshotSource> LearnLegacyUtil::screenshotSource()
{
    // Check and creation share the lock, so two first callers get the same source. The returned
    // pointer keeps it alive even if another is installed meanwhile.
    QMutexLocker lock(&sourceMutex);
    if (!installedSource)
        installedSource = std::make_shared<QtScreenshotSource>();
    return installedSource;
}

QImage LearnLegacyUtil::screenShot()
{
    // Held in a local so that the frame and the capture come from the same source.
    const auto source = screenshotSource();
    const QRectF frame = source->mainScreenFrame();
    return sized(source->captureScreen(frame), frame);
}

QImage LearnLegacyUtil::screenShotByFrame(const QRectF &frame)
{
    return sized(screenshotSource()->captureScreen(frame), frame);
}

QImage LearnLegacyUtil::screenShotById(qint64 windowId, const QRectF &frame)
{
    return sized(screenshotSource()->captureWindow(quint32(windowId), frame), frame);
}

QImage LearnLegacyUtil::screenShotExcludeById(qint64 windowId)
{
    const auto source = screenshotSource();
    const QRectF frame = source->mainScreenFrame();
    return sized(source->captureScreenBelowWindow(quint32(windowId), frame), frame);
}

QString LearnLegacyUtil::MD5(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    // The text is hashed as a C string: anything from the first NUL on is ignored, so "ab", NUL,
    // "cd" gives the digest of "ab".
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

std::optional<QByteArray> LearnLegacyUtil::compressWithData(const QByteArray &data)
{
    // The largest size the compressed data can take, so compress2() does not run out of room.
    const uLong bound = compressBound(uLong(data.size()));
    if (bound > uLong(std::numeric_limits<qsizetype>::max()))
        return std::nullopt;
    QByteArray out;
    try {
        out.resize(qsizetype(bound));
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
    // Goes in as the buffer's capacity and comes back as the number of bytes written, to which the
    // buffer is then cut.
    uLongf length = bound;
    const int ret =
        compress2(reinterpret_cast<Bytef *>(out.data()), &length, reinterpret_cast<const Bytef *>(data.constData()),
                  uLong(data.size()), Z_DEFAULT_COMPRESSION);
    if (ret != Z_OK)
        return std::nullopt;
    out.truncate(qsizetype(length));
    return out;
}

// Decompresses, in spite of its name: it takes the zlib format that compressWithData() writes.
std::optional<QByteArray> LearnLegacyUtil::deflateWithData(const QByteArray &data)
{
    z_stream stream{};
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    // zlib counts the input in an unsigned int, so a larger size would be cut off by the
    // conversion below.
    if (data.size() > qsizetype(UINT_MAX)) {
        qWarning("ret != Z_OK");
        return std::nullopt;
    }
    stream.avail_in = uInt(data.size());
    if (inflateInit(&stream) != Z_OK) {
        qWarning("ret != Z_OK");
        return std::nullopt;
    }

    QByteArray out;
    int ret = Z_OK;
    try {
        // Each round adds one chunk and trims it to what was produced: 300000 bytes take rounds of
        // 131072, 131072 and 37856. A full chunk means more output may be waiting.
        do {
            const qsizetype before = out.size();
            out.resize(before + kInflateChunk);
            stream.next_out = reinterpret_cast<Bytef *>(out.data() + before);
            stream.avail_out = uInt(kInflateChunk);
            ret = inflate(&stream, Z_NO_FLUSH);
            // Empty input, or input that ends just as a chunk fills, gives Z_BUF_ERROR and fails
            // here.
            if (ret != Z_OK && ret != Z_STREAM_END) {
                qWarning("inflate: ret != Z_OK %d", ret);
                inflateEnd(&stream);
                return std::nullopt;
            }
            out.resize(before + (kInflateChunk - qsizetype(stream.avail_out)));
        } while (stream.avail_out == 0 && ret != Z_STREAM_END);
    } catch (const std::bad_alloc &) {
        // Every way out after inflateInit() has to call inflateEnd(), or zlib's internal state
        // leaks.
        inflateEnd(&stream);
        return std::nullopt;
    }
    inflateEnd(&stream);
    if (ret != Z_STREAM_END) {
        // The input ran out before the stream's end: what came out so far is not the data.
        qWarning("inflate: stream cut short");
        return std::nullopt;
    }
    return out;
}

QString LearnLegacyUtil::calcToken(const QString &appId, const QString &certificate, const QString &account,
                                   quint32 expiredTime)
{
    const QString expiry = QString::number(expiredTime);
    // The parts are joined without separators, so their order and the decimal form of the expiry
    // are part of the format. The certificate enters only the digest; app id and expiry also
    // appear in plain text in the token.
    const QString digest = MD5(account + appId + certificate + expiry);
    return QStringLiteral("1:") + appId + QLatin1Char(':') + expiry + QLatin1Char(':') + digest;
}
