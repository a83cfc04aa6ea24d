// The screenshot tool on a real X server: a window of a known pattern is picked by a click and
// cut by a drag; the accepted pictures match it. Runs itself again under Xvfb on the xcb
// platform, since the tests run offscreen.

#include "ChatTestSupport.h"

#include "general/utils/QtScreenshotSource.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using chattest::CropReceiver;

namespace {

QColor patternAt(int x, int y)
{
    return QColor((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256);
}

class PatternWindow : public QWidget
{
public:
    PatternWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QImage image(size(), QImage::Format_RGB32);
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                image.setPixelColor(x, y, patternAt(x, y));
        QPainter(this).drawImage(0, 0, image);
    }
};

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

// The part that needs the X server.
void pickAndCutOnX11()
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    PatternWindow pattern;
    pattern.setGeometry(100, 100, 300, 200);
    pattern.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pattern));
    QTest::qWait(200);

    QtScreenshotSource source;
    const QList<ScreenWindowInfo> windows = source.onScreenWindows();
    ASSERT_FALSE(windows.isEmpty());
    EXPECT_EQ(windows.first().windowId, quint32(pattern.winId())) << "front-most first";
    EXPECT_EQ(windows.first().frame, QRectF(100, 100, 300, 200));

    // A click picks the window: its picture is the pattern.
    {
        CropReceiver receiver;
        auto *crop = new LearnCropController;
        crop->setDelegate(&receiver);
        crop->present();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(crop));
        crop->mouseMoved(QPointF(200, 180));
        EXPECT_EQ(crop->windowId(), qint64(pattern.winId()));
        crop->cropView()->mouseDownAt(QPointF(200, 180));
        crop->cropView()->mouseUpAt(QPointF(200, 180));
        crop->okEvent();
        ASSERT_EQ(receiver.images.size(), 1);
        EXPECT_EQ(receiver.images[0].size(), QSize(300, 200));
        EXPECT_EQ(mismatches(receiver.images[0], QPoint(0, 0)), 0);
        QTest::qWait(100);
    }
    // A drag of 200 × 130 gives 199 × 128 of the pattern, without the left column and top two rows.
    {
        CropReceiver receiver;
        auto *crop = new LearnCropController;
        crop->setDelegate(&receiver);
        crop->present();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(crop));
        QTest::qWait(100);
        crop->cropView()->mouseDownAt(QPointF(150, 130));
        crop->cropView()->mouseDraggedTo(QPointF(350, 260));
        crop->cropView()->mouseUpAt(QPointF(350, 260));
        crop->okEvent();
        ASSERT_EQ(receiver.images.size(), 1);
        EXPECT_EQ(receiver.images[0].size(), QSize(199, 128));
        EXPECT_EQ(mismatches(receiver.images[0], QPoint(51, 32)), 0);
    }
}

TEST(LearnCropX11Test, AWindowOfAKnownPatternIsPickedAndCut)
{
    if (qEnvironmentVariableIsSet("PEMVO_X11_CHILD")) {
        pickAndCutOnX11();
        return;
    }
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    ASSERT_FALSE(xvfb.isEmpty()) << "xvfb-run is installed by scripts/setup.sh";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PEMVO_X11_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(xvfb, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x800x24"),
                       QCoreApplication::applicationFilePath(),
                       QStringLiteral("--gtest_filter=LearnCropX11Test.AWindowOfAKnownPatternIsPickedAndCut")});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return child.state() == QProcess::NotRunning; }, 120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace
