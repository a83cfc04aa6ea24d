/*
 * Fetches web images for callers and views, sharing one request among callers of the same address.
 * load() answers a refused address or a memory hit through deliverLater(); otherwise it adds the
 * caller to m_pending and calls start() when no request for that address is running. The reply's
 * handlers check the size and decode, then finish() takes the address out of m_pending and answers
 * its callers in order. loadInto() builds on load() and marks the view with the address it waits
 * for.
 */
#include "general/views/RemoteImageLoader.h"

#include "general/utils/ProcessTeardown.h"
#include "general/utils/logger/Log.h"
#include "general/views/NSImageView.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTimer>

namespace {
const char *const kViewUrl = "pemvoRemoteImageUrl";
// Counted in KiB, the unit in which start() gives an image's cost: a 1920x1080 image at 4 bytes a
// pixel costs 8100, so eight of them fit in 65536.
constexpr int kMemoryCacheKiB = 64 * 1024;
constexpr qint64 kDiskCacheBytes = 100 * 1024 * 1024;

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}
} // namespace

RemoteImageLoader *RemoteImageLoader::shared()
{
    static ProcessSingleton<RemoteImageLoader> holder(ProcessTeardown::Services);
    return holder.get([] { return new RemoteImageLoader(qApp); });
}

RemoteImageLoader::RemoteImageLoader(QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_memory(kMemoryCacheKiB)
{
    auto *cache = new QNetworkDiskCache(m_network);
    cache->setCacheDirectory(QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath("images"));
    cache->setMaximumCacheSize(kDiskCacheBytes);
    m_network->setCache(cache);
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

void RemoteImageLoader::clearCaches()
{
    m_memory.clear();
    if (m_network->cache())
        m_network->cache()->clear();
}

void RemoteImageLoader::deliverLater(Waiter waiter, const QImage &image, const QString &error, ImageCacheType type,
                                     const QUrl &url)
{
    // The image is captured by value, so the cache entry it came from may be evicted before this
    // runs.
    QTimer::singleShot(0, shared(), [waiter = std::move(waiter), image, error, type, url] {
        // A cleared QPointer looks like one that was never set; hasContext tells a destroyed
        // context, which cancels the call, from none given, which does not.
        if (waiter.hasContext && !waiter.context)
            return;
        if (waiter.completion)
            waiter.completion(image, error, type, url);
    });
}

void RemoteImageLoader::load(const QUrl &url, QObject *context, Completion completion)
{
    Waiter waiter{context, context != nullptr, std::move(completion)};
    if (!isWebUrl(url)) {
        logWarning(QStringLiteral("Remote image refused, not an http(s) address: %1")
                       .arg(url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
        deliverLater(std::move(waiter), {}, QStringLiteral("Unsupported image address"), ImageCacheType::None, url);
        return;
    }
    if (const QImage *cached = m_memory.object(url)) {
        deliverLater(std::move(waiter), *cached, {}, ImageCacheType::Memory, url);
        return;
    }
    const bool running = m_pending.contains(url);
    // Queued before start(), and only the first caller starts a request: three loads of one
    // address during the same transfer make one request and three completions.
    m_pending[url].append(std::move(waiter));
    if (!running)
        start(url);
}

void RemoteImageLoader::start(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(30000);
    QNetworkReply *reply = m_network->get(request);
    // Shared by the handlers below. abort() emits finished, whose handler must report the size and
    // not the cancellation, so the flag is set before the abort.
    auto tooLarge = std::make_shared<bool>(false);

    auto check = [this, reply, tooLarge] {
        // A missing length header reads as 0 and passes; the unread bytes, which pile up in the
        // reply until it finishes, then decide.
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (declared > m_maximumBytes || reply->bytesAvailable() > m_maximumBytes) {
            *tooLarge = true;
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, check);
    connect(reply, &QNetworkReply::readyRead, this, check);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, tooLarge] {
        reply->deleteLater();
        if (*tooLarge) {
            finish(url, {}, QStringLiteral("Image larger than %1 bytes").arg(m_maximumBytes), ImageCacheType::None);
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            finish(url, {}, reply->errorString(), ImageCacheType::None);
            return;
        }
        const QByteArray data = reply->readAll();
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        // The size is asked for before the pixels are decoded; 8192 a side passes, 8193 does not.
        // A format that reports no size goes on to read().
        if (size.isValid() && (size.width() > kMaximumDimension || size.height() > kMaximumDimension)) {
            finish(url, {}, QStringLiteral("Image dimensions too large"), ImageCacheType::None);
            return;
        }
        const QImage image = reader.read();
        if (image.isNull()) {
            finish(url, {}, QStringLiteral("Not an image: %1").arg(reader.errorString()), ImageCacheType::None);
            return;
        }
        const bool fromCache = reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool();
        // The cache owns this copy and deletes it at once if its cost exceeds the whole limit, so
        // finish() gets the local image. Images under 1 KiB still cost 1.
        m_memory.insert(url, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes() / 1024));
        finish(url, image, {}, fromCache ? ImageCacheType::Disk : ImageCacheType::None);
    });
}

void RemoteImageLoader::finish(const QUrl &url, const QImage &image, const QString &error, ImageCacheType type)
{
    if (!error.isEmpty())
        logWarning(QStringLiteral("Remote image failed: %1 (%2)")
                       .arg(url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery), error));
    // Taken out before the calls, so a completion may load the same address again without touching
    // the list being walked.
    const QList<Waiter> waiters = m_pending.take(url);
    for (const Waiter &waiter : waiters) {
        if (waiter.hasContext && !waiter.context)
            continue;
        if (waiter.completion)
            waiter.completion(image, error, type, url);
    }
}

void RemoteImageLoader::loadInto(NSImageView *view, const QUrl &url, const QPixmap &placeholder, Completion completion)
{
    if (!view)
        return;
    view->setImage(placeholder);
    view->setProperty(kViewUrl, url);
    QPointer<NSImageView> guard(view);
    load(url, view,
         [guard, completion = std::move(completion)](const QImage &image, const QString &error, ImageCacheType type,
                                                     const QUrl &loaded) {
             // If A and then B were asked for this view, A's answer finds B in the property and is
             // dropped together with its completion.
             if (!guard || guard->property(kViewUrl).toUrl() != loaded)
                 return;
             if (error.isEmpty() && !image.isNull())
                 guard->setImage(QPixmap::fromImage(image));
             if (completion)
                 completion(image, error, type, loaded);
         });
}
