// The screenshot tool on a real X server: a window of a known pattern is picked by a click and
// cut by a drag; the accepted pictures match it, also on a screen that Qt scales. Runs itself
// again under Xvfb on the xcb platform, since the tests run offscreen.

#include "ChatTestSupport.h"

#include "general/utils/LearnLegacyUtil.h"
#include "general/utils/QtScreenshotSource.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

using chattest::CropReceiver;

namespace {

QColor patternAt(int x, int y)
{
    return QColor((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256);
}

// The pattern has one colour per screen pixel, at any scale.
class PatternWindow : public QWidget
{
public:
    PatternWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        const qreal ratio = devicePixelRatio();
        QImage image((QSizeF(size()) * ratio).toSize(), QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixelColor(x, y, patternAt(x, y));
        image.setDevicePixelRatio(ratio);
        QPainter(this).drawImage(0, 0, image);
    }
};

// The scale the child was started with (QT_SCALE_FACTOR): program coordinates to screen pixels.
qreal expectedScale()
{
    return qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1.0;
}

// A rectangle of screen pixels in the program's coordinates.
QRectF inProgram(const QRectF &pixels, qreal scale)
{
    return QRectF(pixels.topLeft() / scale, pixels.size() / scale);
}

int mismatches(const QImage &picture, const QPoint &patternOrigin)
{
    int wrong = 0;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (rgb.pixelColor(x, y) != patternAt(patternOrigin.x() + x, patternOrigin.y() + y))
                ++wrong;
    return wrong;
}

// Whether the screen shows the whole pattern at `frame` (screen pixels; its corners and middle) and
// nothing else on top, as the next screen picture would take it.
bool patternOnScreen(const QRect &frame)
{
    const QImage screen = LearnLegacyUtil::screenShot().convertToFormat(QImage::Format_RGB32);
    for (const QPoint &at :
         {QPoint(0, 0), QPoint(frame.width() - 1, 0), QPoint(0, frame.height() - 1),
          QPoint(frame.width() - 1, frame.height() - 1), QPoint(frame.width() / 2, frame.height() / 2)})
        if (screen.pixelColor(frame.topLeft() + at) != patternAt(at.x(), at.y()))
            return false;
    return true;
}

// The part that needs the X server. Positions are chosen in screen pixels, and the program is
// given them in its own coordinates.
void pickAndCutOnX11()
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const qreal scale = expectedScale();
    ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), scale);
    const QRect frame(100, 100, 300, 200);
    PatternWindow pattern;
    pattern.setGeometry(inProgram(frame, scale).toRect());
    pattern.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pattern));
    // Painted and listed in front: what the crop is about to picture.
    QtScreenshotSource source;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const QList<ScreenWindowInfo> listed = source.onScreenWindows();
        return patternOnScreen(frame) && !listed.isEmpty() && listed.first().windowId == quint32(pattern.winId());
    }));

    const QList<ScreenWindowInfo> windows = source.onScreenWindows();
    ASSERT_FALSE(windows.isEmpty());
    EXPECT_EQ(windows.first().windowId, quint32(pattern.winId())) << "front-most first";
    EXPECT_EQ(windows.first().frame, inProgram(frame, scale)) << "in the program's coordinates";

    // A click picks the window: its picture is the pattern.
    {
        CropReceiver receiver;
        const QPointer<LearnCropController> crop = new LearnCropController;
        crop->setDelegate(&receiver);
        crop->present();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(crop));
        const QPointF click = QPointF(200, 180) / scale;
        crop->mouseMoved(click);
        EXPECT_EQ(crop->windowId(), qint64(pattern.winId()));
        EXPECT_EQ(crop->appWindowFrame(), inProgram(frame, scale));
        crop->cropView()->mouseDownAt(click);
        crop->cropView()->mouseUpAt(click);
        ASSERT_NE(crop->pickedWindowView(), nullptr);
        EXPECT_EQ(crop->pickedWindowView()->geometry(), inProgram(frame, scale).toRect());
        crop->okEvent();
        ASSERT_EQ(receiver.images.size(), 1);
        EXPECT_EQ(receiver.images[0].size(), QSize(300, 200));
        EXPECT_EQ(receiver.images[0].deviceIndependentSize(), inProgram(frame, scale).size());
        EXPECT_EQ(mismatches(receiver.images[0], QPoint(0, 0)), 0);
        // Gone from the screen before the next crop takes its picture.
        ASSERT_TRUE(testsupport::waitUntil([&] { return crop.isNull() && patternOnScreen(frame); }));
    }
    // A drag of 200 × 130 screen pixels gives that part of the pattern without the selection's left
    // column and top two rows: 199 × 128 pixels unscaled.
    {
        CropReceiver receiver;
        auto *crop = new LearnCropController;
        crop->setDelegate(&receiver);
        crop->present();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(crop));
        const QPointF from = QPointF(150, 130) / scale, to = QPointF(350, 260) / scale;
        crop->cropView()->mouseDownAt(from);
        crop->cropView()->mouseDraggedTo(to);
        crop->cropView()->mouseUpAt(to);
        crop->okEvent();
        const QRectF cut(from.x() + 1, from.y() + 2, to.x() - from.x() - 1, to.y() - from.y() - 2);
        const QRect pixels(QPointF(cut.topLeft() * scale).toPoint(), QSizeF(cut.size() * scale).toSize());
        ASSERT_EQ(receiver.images.size(), 1);
        EXPECT_EQ(receiver.images[0].size(), pixels.size());
        EXPECT_EQ(receiver.images[0].deviceIndependentSize(), cut.size());
        EXPECT_EQ(mismatches(receiver.images[0], pixels.topLeft() - frame.topLeft()), 0);
    }
}

// Another program: its own connection to the X server, with plain windows of one colour.
class OtherClient
{
public:
    OtherClient() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~OtherClient() { xcb_disconnect(m_connection); }
    bool connected() const { return !xcb_connection_has_error(m_connection); }

    void map(const QRect &frame, QRgb colour)
    {
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const xcb_window_t window = xcb_generate_id(m_connection);
        const uint32_t values[] = {colour & 0xffffff, 1}; // background pixel, override redirect
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(frame.x()),
                          int16_t(frame.y()), uint16_t(frame.width()), uint16_t(frame.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_connection, window);
        sync();
    }
    // Returns once the server has handled every request so far.
    void sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

private:
    xcb_connection_t *m_connection;
};

int pixelsOf(const QImage &picture, QRgb colour)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            count += (rgb.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
    return count;
}

// Another program's window below the classroom, the classroom, and another program's window in
// front of it: the picture below the classroom shows the window below whole and nothing else.
void belowTheClassroomOnX11()
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    // Made before the windows, as the chat makes it when the classroom opens.
    LearnLegacyUtil::setScreenshotSource(std::make_shared<QtScreenshotSource>());
    const QRgb green = qRgb(0, 200, 0), blue = qRgb(0, 0, 255);
    OtherClient other;
    ASSERT_TRUE(other.connected());
    other.map(QRect(50, 50, 500, 400), green);
    PatternWindow classroom;
    classroom.setGeometry(100, 100, 300, 200);
    classroom.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&classroom));
    other.map(QRect(150, 150, 100, 100), blue);
    // On screen: the pattern, with the other program's window in front of it.
    ASSERT_TRUE(testsupport::waitUntil([&classroom] {
        const QImage screen = LearnLegacyUtil::screenShot().convertToFormat(QImage::Format_RGB32);
        return screen.pixelColor(120, 120) == patternAt(20, 20) && screen.pixelColor(170, 170) == QColor(0, 0, 255)
               && classroom.isVisible();
    }));

    chattest::HideCounter counter(&classroom);

    const QImage below = LearnLegacyUtil::screenShotExcludeById(qint64(classroom.winId()));
    ASSERT_FALSE(below.isNull());
    EXPECT_EQ(below.deviceIndependentSize(), QSizeF(1280, 800));
    const QImage rgb = below.convertToFormat(QImage::Format_RGB32);
    for (const QPoint &p : {QPoint(60, 60), QPoint(120, 120), QPoint(170, 170), QPoint(399, 299), QPoint(549, 449)})
        EXPECT_EQ(rgb.pixelColor(p), QColor(green)) << p.x() << "," << p.y();
    EXPECT_EQ(rgb.pixelColor(600, 500), QColor(Qt::black)) << "no window there";
    EXPECT_EQ(pixelsOf(rgb, green), 500 * 400) << "the window below, whole";
    EXPECT_EQ(pixelsOf(rgb, blue), 0) << "the window in front is left out";
    EXPECT_EQ(counter.hides, 0);

    // The crop with Shift takes the same picture and leaves the classroom on screen meanwhile.
    auto *crop = new LearnCropController(true, &classroom);
    EXPECT_EQ(crop->excludedWindow(), qint64(classroom.winId()));
    EXPECT_EQ(counter.hides, 0) << "the classroom window stays on screen";
    crop->close();
    LearnLegacyUtil::setScreenshotSource(nullptr);
}

// A window partly covered by another program's window, picked by a click in its open part: with
// the crop's full-screen overlay in front too, the picture is the window's own contents, whole.
void pickACoveredWindowOnX11()
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const qreal scale = expectedScale();
    ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), scale);
    // Made before the windows, as the chat makes it when the classroom opens.
    LearnLegacyUtil::setScreenshotSource(std::make_shared<QtScreenshotSource>());
    const QRect frame(100, 100, 300, 200); // screen pixels
    PatternWindow pattern;
    pattern.setGeometry(inProgram(frame, scale).toRect());
    pattern.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pattern));
    ASSERT_TRUE(testsupport::waitUntil([&] { return patternOnScreen(frame); }));
    const QRgb blue = qRgb(0, 0, 255);
    OtherClient other;
    ASSERT_TRUE(other.connected());
    other.map(QRect(150, 150, 100, 100), blue);
    ASSERT_TRUE(
        testsupport::waitUntil([blue] { return LearnLegacyUtil::screenShot().pixelColor(170, 170) == QColor(blue); }));

    CropReceiver receiver;
    const QPointer<LearnCropController> crop = new LearnCropController;
    crop->setDelegate(&receiver);
    crop->present();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(crop));
    const QPointF click = QPointF(350, 250) / scale;
    crop->mouseMoved(click);
    EXPECT_EQ(crop->windowId(), qint64(pattern.winId()));
    crop->cropView()->mouseDownAt(click);
    crop->cropView()->mouseUpAt(click);
    crop->okEvent();
    ASSERT_EQ(receiver.images.size(), 1);
    EXPECT_EQ(receiver.images[0].size(), QSize(300, 200));
    EXPECT_EQ(receiver.images[0].deviceIndependentSize(), inProgram(frame, scale).size());
    EXPECT_EQ(pixelsOf(receiver.images[0], blue), 0) << "nothing of the window in front";
    EXPECT_EQ(mismatches(receiver.images[0], QPoint(0, 0)), 0);
    LearnLegacyUtil::setScreenshotSource(nullptr);
}

TEST(LearnCropX11Test, TheScreenBelowTheClassroomLeavesOutEveryWindowInFrontWhoeverOwnsIt)
{
    if (testsupport::underXvfb()) {
        belowTheClassroomOnX11();
        return;
    }
    testsupport::runUnderXvfb("LearnCropX11Test.TheScreenBelowTheClassroomLeavesOutEveryWindowInFrontWhoeverOwnsIt");
}

TEST(LearnCropX11Test, ACoveredWindowIsPicturedWholeFromItsOwnContents)
{
    if (testsupport::underXvfb()) {
        pickACoveredWindowOnX11();
        return;
    }
    testsupport::runUnderXvfb("LearnCropX11Test.ACoveredWindowIsPicturedWholeFromItsOwnContents");
}

TEST(LearnCropX11Test, AWindowOfAKnownPatternIsPickedAndCut)
{
    if (testsupport::underXvfb()) {
        pickAndCutOnX11();
        return;
    }
    testsupport::runUnderXvfb("LearnCropX11Test.AWindowOfAKnownPatternIsPickedAndCut");
}

// Qt scales the screen twice: the window under the pointer is the one picked and pictured, and a
// drag cuts what it covers.
TEST(LearnCropX11Test, AWindowOfAKnownPatternIsPickedAndCutOnAScaledScreen)
{
    if (testsupport::underXvfb()) {
        pickAndCutOnX11();
        return;
    }
    testsupport::runUnderXvfb("LearnCropX11Test.AWindowOfAKnownPatternIsPickedAndCutOnAScaledScreen", 2);
}

TEST(LearnCropX11Test, ACoveredWindowIsPicturedWholeOnAScaledScreen)
{
    if (testsupport::underXvfb()) {
        pickACoveredWindowOnX11();
        return;
    }
    testsupport::runUnderXvfb("LearnCropX11Test.ACoveredWindowIsPicturedWholeOnAScaledScreen", 2);
}

} // namespace
