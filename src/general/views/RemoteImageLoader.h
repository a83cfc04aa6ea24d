#pragma once
// The one loader of remote images: http and https only, a size cap on what it accepts, a disk
// cache under the application's cache folder and a memory cache of decoded images. Everything
// happens on the main thread and every completion is called there, never inside load().

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class NSImageView;

enum class ImageCacheType { None, Memory, Disk };

class RemoteImageLoader : public QObject
{
    Q_OBJECT
public:
    // `error` is empty when the image arrived.
    using Completion =
        std::function<void(const QImage &image, const QString &error, ImageCacheType cacheType, const QUrl &url)>;

    static constexpr qint64 kDefaultMaximumBytes = 20 * 1024 * 1024;
    static constexpr int kMaximumDimension = 8192;

    static RemoteImageLoader *shared();

    // Loads `url`; `completion` runs on the main thread unless `context` is gone by then.
    void load(const QUrl &url, QObject *context, Completion completion);

    // Shows `placeholder` in `view` (nothing when it is null) and replaces it by the image when
    // it arrives; a later load into the same view wins over an earlier one. `completion`, when
    // given, runs after the image was set, as long as the view exists.
    void loadInto(NSImageView *view, const QUrl &url, const QPixmap &placeholder, Completion completion = {});

    qint64 maximumBytes() const { return m_maximumBytes; }
    void setMaximumBytes(qint64 bytes) { m_maximumBytes = bytes; }
    void clearMemoryCache() { m_memory.clear(); }
    // Empties the memory and disk caches and forgets the refused and failed addresses: a test's
    // fresh start.
    void clearCaches();

    // An address whose answer was refused (not an image, too large) is not fetched again while the
    // class lasts: later loads get the same error at once, until the class closes and calls
    // forgetRefusedAddresses(). One whose transfer failed is fetched again only once kRetryAfterMs
    // have passed; until then loads get its error at once.
    void forgetRefusedAddresses() { m_refused.clear(); }
    static constexpr qint64 kRetryAfterMs = 60 * 1000;
    static constexpr int kMaximumRemembered = 1000;
    // Tests: milliseconds of a monotonic clock; none: the steady clock again.
    void setClock(std::function<qint64()> clock);

private:
    explicit RemoteImageLoader(QObject *parent = nullptr);
    struct Waiter
    {
        QPointer<QObject> context;
        bool hasContext = false;
        Completion completion;
    };
    void start(const QUrl &url);
    void finish(const QUrl &url, const QImage &image, const QString &error, ImageCacheType type);
    void refuse(const QUrl &url, const QString &error);
    void remember(QHash<QUrl, QPair<qint64, QString>> &table, const QUrl &url, const QString &error);
    static void deliverLater(Waiter waiter, const QImage &image, const QString &error, ImageCacheType type,
                             const QUrl &url);

    QNetworkAccessManager *m_network = nullptr;
    QCache<QUrl, QImage> m_memory;
    QHash<QUrl, QList<Waiter>> m_pending;
    qint64 m_maximumBytes = kDefaultMaximumBytes;
    QHash<QUrl, QPair<qint64, QString>> m_refused; // url -> (when, error)
    QHash<QUrl, QPair<qint64, QString>> m_failed;  // url -> (when, error)
    std::function<qint64()> m_clock;
};
