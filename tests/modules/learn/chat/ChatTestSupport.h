#pragma once
// Shared parts of the chat tests: a screenshot source that records what it is asked and answers
// with pictures of a known colour, and receivers that write down what they hear.

#include "general/utils/LearnLegacyUtil.h"
#include "general/utils/ScreenshotSource.h"
#include "modules/learn/chat/LearnCropController.h"
#include "modules/learn/chat/LearnInputView.h"

#include <QColor>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace chattest {

class FakeScreenshotSource : public ScreenshotSource
{
public:
    QRectF frame{0, 0, 1440, 900};
    QList<ScreenWindowInfo> windows;
    QStringList calls;
    bool windowPictures = true; // false: like X11 with the crop window covering everything
    bool belowPictures = true;  // false: like X11 without the Composite extension

    // The screen: each pixel's colour tells where it was.
    static QColor colourAt(int x, int y) { return QColor(x % 256, y % 256, (x / 256) * 16 + y / 256); }

    QRectF mainScreenFrame() const override { return frame; }
    QImage captureScreen(const QRectF &rect) override
    {
        calls.append(
            QStringLiteral("screen %1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()));
        return picture(rect);
    }
    QImage captureWindow(quint32 id, const QRectF &rect) override
    {
        calls.append(QStringLiteral("window %1 %2,%3 %4x%5")
                         .arg(id)
                         .arg(rect.x())
                         .arg(rect.y())
                         .arg(rect.width())
                         .arg(rect.height()));
        if (!windowPictures)
            return {};
        QImage image(rect.size().toSize(), QImage::Format_RGB32);
        image.fill(QColor(0x12, 0x34, 0x56));
        return image;
    }
    QImage captureScreenBelowWindow(quint32 id, const QRectF &rect) override
    {
        calls.append(QStringLiteral("below %1").arg(id));
        return belowPictures ? picture(rect) : QImage();
    }
    QList<ScreenWindowInfo> onScreenWindows() const override { return windows; }

    static QImage picture(const QRectF &rect)
    {
        const QRect r = rect.toAlignedRect();
        if (r.isEmpty())
            return {};
        QImage image(r.size(), QImage::Format_RGB32);
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x)
                image.setPixelColor(x, y, colourAt(r.x() + x, r.y() + y));
        return image;
    }
};

// Installs a fake source for the test's lifetime.
struct InstalledSource
{
    std::shared_ptr<FakeScreenshotSource> source = std::make_shared<FakeScreenshotSource>();
    InstalledSource() { LearnLegacyUtil::setScreenshotSource(source); }
    ~InstalledSource() { LearnLegacyUtil::setScreenshotSource(nullptr); }
    FakeScreenshotSource *operator->() const { return source.get(); }
};

class CropReceiver : public QObject, public LearnCropImageDelegate
{
public:
    QList<QImage> images;
    void imageCroped(const QImage &image) override { images.append(image); }
};

class InputReceiver : public QObject, public LearnInputViewDelegate
{
public:
    QStringList events;
    QList<QImage> images;
    void sendTextWithText(const QString &text) override { events.append("text:" + text); }
    void upSelected() override { events.append("up"); }
    void downSelected() override { events.append("down"); }
    void imageCropedWithImage(const QImage &image) override
    {
        events.append(QStringLiteral("image:%1x%2").arg(image.width()).arg(image.height()));
        images.append(image);
    }
};

// Counts the Hide events of the widget it watches while it lives.
class HideCounter : public QObject
{
public:
    explicit HideCounter(QWidget *watched) : m_watched(watched) { watched->installEventFilter(this); }
    ~HideCounter() override { m_watched->removeEventFilter(this); }
    int hides = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        hides += event->type() == QEvent::Hide;
        return false;
    }

private:
    QWidget *m_watched;
};

} // namespace chattest
