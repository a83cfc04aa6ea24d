/*
 * Runs the shared image loader, and the image view functions built on it, against a small web
 * service started for the test. A test places files on the service, asks for an address, and then
 * checks the picture, the error, the cache type or the number of requests that arrived. load()
 * turns the loader's callback into a returned Result, while the view tests poll view.image() until
 * it changes. The loader outlives the single test, so SetUp empties its memory cache and TearDown
 * puts the size cap back.
 */
#include "general/views/RemoteImageLoader.h"
#include "general/views/NSImageView.h"
#include "general/views/ViewStyle.h"

#include "SampleService.h"
#include "ViewsTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPointer>

namespace {

// The buffer writes straight into `bytes`, so the array holds the whole encoded picture once save
// returns.
QByteArray png(const QSize &size, const QColor &color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// `done` tells an answer that has not come yet from one that failed, as both have a null image.
struct Result
{
    bool done = false;
    QImage image;
    QString error;
    ImageCacheType type = ImageCacheType::None;
};

class RemoteImageLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running without a service.
        ASSERT_TRUE(service.listen());
        // A picture kept from an earlier test would be answered without a request and upset the
        // request counts.
        RemoteImageLoader::shared()->clearMemoryCache();
    }
    void TearDown() override { RemoteImageLoader::shared()->setMaximumBytes(RemoteImageLoader::kDefaultMaximumBytes); }

    QString url(const QString &path) const { return service.baseUrl().toString() + path; }

    Result load(const QUrl &address)
    {
        // Shared with the callback, so an answer that comes after the wait has given up still
        // writes to live memory.
        auto result = std::make_shared<Result>();
        RemoteImageLoader::shared()->load(
            address, nullptr, [result](const QImage &image, const QString &error, ImageCacheType type, const QUrl &) {
                *result = Result{true, image, error, type};
            });
        // Never answered inside the call.
        EXPECT_FALSE(result->done);
        // After 10 seconds without an answer the check fails, and the returned Result still has
        // `done` false.
        EXPECT_TRUE(testsupport::waitUntil([&] { return result->done; }, 10000));
        return *result;
    }

    // Counts exact matches of the path; each comparison adds 0 or 1.
    int requestsFor(const QString &path) const
    {
        int count = 0;
        for (const RecordedRequest &request : service.requests())
            count += request.path == path;
        return count;
    }

    SampleService service;
};

TEST_F(RemoteImageLoaderTest, LoadsIntoTheViewAndServesTheSecondLoadFromMemory)
{
    service.addFile("/avatars/a.png", png(QSize(64, 32), Qt::red), "image/png");
    NSImageView view;
    view.setImageWithRemote(url("/avatars/a.png"), QStringLiteral("lesson_no_data"));
    // The key identifies the pixmap's content, so a changed key means the placeholder was
    // replaced. It is read before any events run, while the placeholder must still be there.
    const qint64 placeholderKey = view.image().cacheKey();
    EXPECT_FALSE(view.image().isNull());
    ASSERT_TRUE(testsupport::waitUntil([&] { return view.image().cacheKey() != placeholderKey; }, 10000));
    EXPECT_EQ(view.image().size(), QSize(64, 32));

    // The first load has finished by now, so this one is answered from the cache and does not
    // merely join a running request.
    const Result again = load(QUrl(url("/avatars/a.png")));
    EXPECT_TRUE(again.error.isEmpty());
    EXPECT_EQ(again.type, ImageCacheType::Memory);
    EXPECT_EQ(requestsFor("/avatars/a.png"), 1);
}

TEST_F(RemoteImageLoaderTest, MissingImageKeepsThePlaceholder)
{
    NSImageView view;
    view.setImageWithRemote(url("/avatars/missing.png"), QStringLiteral("lesson_no_data"));
    const QPixmap placeholder = view.image();
    // Without this, two null pixmaps would compare equal below and prove nothing.
    ASSERT_FALSE(placeholder.isNull());
    const Result result = load(QUrl(url("/avatars/missing.png")));
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_TRUE(result.image.isNull());
    // Only a lower bound, so the test does not fix whether a failed address is asked for again.
    EXPECT_TRUE(testsupport::waitUntil([&] { return requestsFor("/avatars/missing.png") >= 1; }));
    // The view's load of the same address was answered with the one above, before it.
    EXPECT_EQ(view.image().cacheKey(), placeholder.cacheKey());

    // A placeholder name without an image shows nothing.
    NSImageView bare;
    bare.setImageWithRemote(url("/avatars/missing.png"), QStringLiteral("no_such_picture"));
    EXPECT_TRUE(bare.image().isNull());
}

TEST_F(RemoteImageLoaderTest, OnlyWebAddressesAreFetched)
{
    for (const QString &address : {QStringLiteral("file:///etc/passwd"), QStringLiteral("ftp://127.0.0.1/a.png"),
                                   QStringLiteral("qrc:/icons/close_x.svg"), QStringLiteral("not a url"), QString()}) {
        SCOPED_TRACE(address.toStdString());
        // StrictMode stops QUrl from repairing a malformed address before the loader gets it.
        // load() also checks that even a refusal comes after the call has returned.
        const Result result = load(QUrl(address, QUrl::StrictMode));
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_TRUE(result.image.isNull());
    }
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(RemoteImageLoaderTest, RefusesAnswersAboveTheSizeCap)
{
    // A one-colored PNG compresses well, so 20000 bytes are added to pass the cap of 10000 for
    // certain. They follow the end of the PNG data, so the picture itself stays valid and the size
    // is the reason for refusal.
    service.addFile("/big.png", png(QSize(300, 300), Qt::blue) + QByteArray(20000, '\0'), "image/png");
    RemoteImageLoader::shared()->setMaximumBytes(10000);
    const Result result = load(QUrl(url("/big.png")));
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_TRUE(result.image.isNull());
}

TEST_F(RemoteImageLoaderTest, NotAnImageIsAnError)
{
    service.addFile("/page.png", QByteArray("<html>not a picture</html>"), "text/html");
    // The transfer succeeds here; the content is what makes it an error.
    const Result result = load(QUrl(url("/page.png")));
    EXPECT_FALSE(result.error.isEmpty());
}

TEST_F(RemoteImageLoaderTest, AspectFillShowsTheImageOrThePlaceholderAtTheSize)
{
    service.addFile("/cover.png", png(QSize(200, 100), Qt::green), "image/png");
    NSImageView view;
    view.setAspectFillImageWithRemote(url("/cover.png"), QStringLiteral("lesson_no_data"), QSize(50, 50));
    EXPECT_TRUE(view.image().isNull()); // nothing while loading
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view.image().isNull(); }, 10000));
    // To fill 50x50, a 200x100 picture is halved to 100x50 and cut to 50 wide. The size is taken
    // in device independent pixels, so the screen's scale does not matter.
    EXPECT_EQ(view.image().deviceIndependentSize().toSize(), QSize(50, 50));
    // Fitting instead of filling would give 50x25 and could leave this corner bare.
    EXPECT_EQ(view.image().toImage().pixelColor(0, 0), QColor(Qt::green));

    NSImageView failing;
    failing.setAspectFillImageWithRemote(url("/nothing.png"), QStringLiteral("lesson_no_data"), QSize(40, 30));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !failing.image().isNull(); }, 10000));
    EXPECT_EQ(failing.image().deviceIndependentSize().toSize(), QSize(40, 30));

    NSImageView invalid;
    // An address that cannot be loaded at all must still end in the placeholder, not in an empty
    // view.
    invalid.setAspectFillImageWithRemote(QStringLiteral("::no url::"), QStringLiteral("lesson_no_data"), QSize(20, 20));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !invalid.image().isNull(); }, 10000));
    EXPECT_EQ(invalid.image().deviceIndependentSize().toSize(), QSize(20, 20));
}

TEST_F(RemoteImageLoaderTest, AViewGoneBeforeTheImageArrivesIsLeftAlone)
{
    service.addFile("/late.png", png(QSize(10, 10), Qt::red), "image/png");
    auto *view = new NSImageView;
    view->setAspectFillImageWithRemote(url("/late.png"), QStringLiteral("lesson_no_data"), QSize(10, 10));
    // No events have run since the load began, so the answer is still to come when the view goes.
    delete view;
    // A second waiter on the same address still gets its answer.
    const Result result = load(QUrl(url("/late.png")));
    EXPECT_TRUE(result.error.isEmpty());
    // One request for two waiters: the load begun for the deleted view was kept and served the
    // second one.
    EXPECT_EQ(requestsFor("/late.png"), 1);
}

TEST_F(RemoteImageLoaderTest, LaterLoadIntoTheSameViewWins)
{
    service.addFile("/first.png", png(QSize(11, 11), Qt::red), "image/png");
    service.addFile("/second.png", png(QSize(22, 22), Qt::blue), "image/png");
    NSImageView view;
    // The empty placeholder name leaves the view without an image, so the wait below ends with the
    // first picture that is set.
    view.setImageWithRemote(url("/first.png"), QString());
    view.setImageWithRemote(url("/second.png"), QString());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view.image().isNull(); }, 10000));
    // Makes sure the answer for the first address is in before the check; if it were still
    // applied, the view would show 11x11.
    load(QUrl(url("/first.png")));
    EXPECT_EQ(view.image().size(), QSize(22, 22));
}

} // namespace
