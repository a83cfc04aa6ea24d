/*
 * Covers the zlib helpers, the MD5 and token helpers, and the screenshots. Compression is checked
 * by round trips, then by damaging a good stream in known ways and comparing the warning caught
 * through Qt's message handler. Screenshots go through a replaceable source, so a fake can record
 * each request and return a picture of known pixel size. The message handler, the caught lines and
 * the screenshot source are shared by the whole process, so these tests must run one after
 * another.
 */
#include "general/utils/LearnLegacyUtil.h"
#include "general/utils/ScreenshotSource.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringList>

#include <zlib.h>

namespace {

// Collects qWarning lines for one test.
class WarningCatcher
{
public:
    WarningCatcher()
    {
        // The list is static and outlives each catcher, so it is emptied to keep lines of an
        // earlier case out of the next one.
        lines().clear();
        m_previous = qInstallMessageHandler(&WarningCatcher::handle);
    }
    // Putting the previous handler back makes the catcher safe to use in a loop, one per pass.
    ~WarningCatcher() { qInstallMessageHandler(m_previous); }
    // Qt's message handler is a plain function pointer with no object attached, so the lines have
    // to live in static storage.
    static QStringList &lines()
    {
        static QStringList all;
        return all;
    }

private:
    // The message type is ignored, so a debug line would be collected as well and could become the
    // first entry.
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message) { lines().append(message); }
    QtMessageHandler m_previous = nullptr;
};

// A fixed seed yields the same bytes on each run. Such bytes hardly compress, so the packed stream
// stays about as long as the input.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (char &c : out)
        c = char(gen.generate() & 0xFF);
    return out;
}

QByteArray gzipOf(const QByteArray &data)
{
    z_stream s{};
    // 15 is the largest window size, and adding 16 tells zlib to write a gzip header and trailer
    // in place of its own.
    EXPECT_EQ(deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete
    // the stream and return Z_STREAM_END.
    QByteArray out(qsizetype(deflateBound(&s, uLong(data.size()))) + 32, '\0');
    // The cast only satisfies the type of next_in; deflate reads the input and does not change it.
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    s.avail_in = uInt(data.size());
    s.next_out = reinterpret_cast<Bytef *>(out.data());
    s.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.truncate(qsizetype(s.total_out));
    deflateEnd(&s);
    return out;
}

class FakeScreens : public ScreenshotSource
{
public:
    QRectF frame{0, 0, 1440, 900};
    // Pixels per point. At 2.0 a request of 200x100 points yields a picture of 400x200 pixels.
    double density = 2.0;
    QRectF lastRect;
    quint32 lastWindow = 0;
    QString lastCall;

    QRectF mainScreenFrame() const override { return frame; }
    QImage captureScreen(const QRectF &rect) override { return picture("screen", 0, rect); }
    QImage captureWindow(quint32 id, const QRectF &rect) override { return picture("window", id, rect); }
    QImage captureScreenBelowWindow(quint32 id, const QRectF &rect) override { return picture("below", id, rect); }

private:
    QImage picture(const QString &call, quint32 id, const QRectF &rect)
    {
        lastCall = call;
        lastWindow = id;
        lastRect = rect;
        // An empty request gives a null image, which is how a missing main screen shows up in the
        // tests.
        if (rect.isEmpty())
            return {};
        // The device pixel ratio stays at 1 here, so the helper under test has to set it for the
        // sizes in points to come out right.
        QImage image((rect.size() * density).toSize(), QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image;
    }
};

} // namespace

TEST(LearnLegacyUtil, ZlibRoundTrips)
{
    // The sizes surround the 131072-byte chunk: nothing, less than one, exactly one, two and a
    // bit, and 3 MiB, which is 24 chunks.
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("hello, teacher"),
        randomBytes(131072, 1), // inflates to exactly one chunk
        randomBytes(131072 * 2 + 17, 2),
        QByteArray(3 * 1024 * 1024, 'a'), // many chunks from a tiny input
    };
    for (const QByteArray &input : cases) {
        SCOPED_TRACE(input.size());
        const auto packed = LearnLegacyUtil::compressWithData(input);
        ASSERT_TRUE(packed.has_value());
        // 0x78 stands for the deflate method with a 32 KiB window.
        EXPECT_EQ(quint8(packed->at(0)), 0x78); // zlib header
        // Despite its name, deflateWithData unpacks: it reverses compressWithData.
        const auto unpacked = LearnLegacyUtil::deflateWithData(*packed);
        ASSERT_TRUE(unpacked.has_value());
        EXPECT_EQ(*unpacked, input);
    }
}

TEST(LearnLegacyUtil, BadOrCutShortStreamsGiveNothing)
{
    const QByteArray input = randomBytes(300000, 3);
    const QByteArray packed = *LearnLegacyUtil::compressWithData(input);
    struct Case
    {
        const char *what;
        QByteArray data;
        QString warning;
    };
    // zlib reports -5 when it can make no progress, as with no input, and -3 for bad data, such as
    // a foreign header or a wrong checksum. A stream ends with a four-byte checksum, so dropping
    // four bytes leaves all the content readable but the stream unfinished, and it must still be
    // refused. The XOR with 0x55 always changes the last byte.
    const Case cases[] = {
        {"empty", QByteArray(), "inflate: ret != Z_OK -5"},
        {"gzip wrapped", gzipOf(input), "inflate: ret != Z_OK -3"},
        {"not zlib", QByteArray("definitely not a zlib stream"), "inflate: ret != Z_OK -3"},
        {"cut in half", packed.left(packed.size() / 2), "inflate: stream cut short"},
        {"checksum missing", packed.left(packed.size() - 4), "inflate: stream cut short"},
        {"last byte missing", packed.left(packed.size() - 1), "inflate: stream cut short"},
        {"header only", packed.left(2), "inflate: stream cut short"},
        {"corrupted checksum", packed.left(packed.size() - 1) + char(packed.back() ^ 0x55), "inflate: ret != Z_OK -3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WarningCatcher catcher;
        EXPECT_EQ(LearnLegacyUtil::deflateWithData(c.data), std::nullopt);
        // A fatal check, since front() on an empty list is undefined.
        ASSERT_FALSE(WarningCatcher::lines().isEmpty());
        EXPECT_EQ(WarningCatcher::lines().front(), c.warning);
    }
}

TEST(LearnLegacyUtil, Md5StopsAtNulAndTokenFormat)
{
    // The explicit length of 5 keeps the NUL inside the string. The hash equals that of plain
    // "ab", so everything from the NUL onwards is left out.
    EXPECT_EQ(LearnLegacyUtil::MD5(QString::fromUtf8("ab\0cd", 5)), "187ef4436122d1cc2f40dc2b92f0eba0");
    EXPECT_EQ(LearnLegacyUtil::MD5("ab"), "187ef4436122d1cc2f40dc2b92f0eba0");
    EXPECT_EQ(LearnLegacyUtil::MD5(""), "d41d8cd98f00b204e9800998ecf8427e");
    // The token joins "1", the app id, the time and 32 hex digits with colons; the certificate and
    // the user name do not appear as readable text.
    EXPECT_EQ(LearnLegacyUtil::calcToken("appid123", "cert456", "teacher42", 1700000000u),
              "1:appid123:1700000000:2f578243c832c4483ff89bd984835873");
    // The largest 32-bit unsigned value must be printed in full and not turn into -1.
    EXPECT_TRUE(LearnLegacyUtil::calcToken("a", "c", "u", 4294967295u).startsWith("1:a:4294967295:"));
}

TEST(LearnLegacyUtil, ScreenshotsHaveTheAskedSizeInPoints)
{
    auto screens = std::make_shared<FakeScreens>();
    LearnLegacyUtil::setScreenshotSource(screens);

    const QImage crop = LearnLegacyUtil::screenShotByFrame(QRectF(10, 20, 200, 100));
    EXPECT_EQ(screens->lastCall, "screen");
    EXPECT_EQ(crop.size(), QSize(400, 200));
    // The picture has 400x200 pixels but reports 200x100 points, so its pixel ratio was set to 2.
    EXPECT_EQ(crop.deviceIndependentSize(), QSizeF(200, 100));

    const QImage whole = LearnLegacyUtil::screenShot();
    EXPECT_EQ(screens->lastRect, screens->frame);
    EXPECT_EQ(whole.deviceIndependentSize(), QSizeF(1440, 900));

    // 0x100000005 is 2^32 + 5, so keeping the low 32 bits leaves 5.
    const QImage window = LearnLegacyUtil::screenShotById(0x100000005LL, QRectF(0, 0, 50, 40));
    EXPECT_EQ(screens->lastCall, "window");
    EXPECT_EQ(screens->lastWindow, 5u); // window ids are 32-bit
    EXPECT_EQ(window.deviceIndependentSize(), QSizeF(50, 40));

    // With one pixel per point the size in points must still match, so a fixed ratio of 2 would
    // fail here.
    screens->density = 1.0;
    const QImage below = LearnLegacyUtil::screenShotExcludeById(77);
    EXPECT_EQ(screens->lastCall, "below");
    EXPECT_EQ(screens->lastWindow, 77u);
    EXPECT_EQ(below.deviceIndependentSize(), QSizeF(1440, 900));

    // The empty frame is passed on to the source as it is, and the null image that comes back is
    // returned.
    screens->frame = QRectF(); // no main screen
    EXPECT_TRUE(LearnLegacyUtil::screenShot().isNull());
    EXPECT_EQ(screens->lastRect, QRectF());
    // The helper holds on to its source between calls, so the fake is removed for later tests.
    LearnLegacyUtil::setScreenshotSource(nullptr);
}

TEST(LearnLegacyUtil, DefaultSourceWorksWithoutRealScreens)
{
    // Null selects the built-in source.
    LearnLegacyUtil::setScreenshotSource(nullptr);
    // The offscreen platform has a screen but nothing to show; the call must simply not fail.
    const QImage image = LearnLegacyUtil::screenShotByFrame(QRectF(0, 0, 20, 10));
    // A null image is accepted because capture depends on the platform; only a picture that was
    // really taken must have the right size.
    if (!image.isNull()) {
        EXPECT_EQ(image.deviceIndependentSize(), QSizeF(20, 10));
    }
    EXPECT_TRUE(LearnLegacyUtil::screenShotByFrame(QRectF()).isNull());
}
