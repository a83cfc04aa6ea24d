/*
 * Shows one chat picture in a frameless window and zooms it in steps. The static opener builds the
 * window and the viewer, hands over the picture or its address, and only then calls load(), which
 * creates the picture view, the two zoom buttons and the close control. Clicks on the buttons
 * change the current scale, which is passed to the picture view and applied when it next paints.
 * Closing goes to the enclosing window, which deletes itself and the viewer with it.
 */
#include "modules/learn/chat/LearnChatImageController.h"

#include "general/views/LearnDragWindow.h"
#include "general/views/NSImageView.h"
#include "general/views/ViewStyle.h"
#include "modules/learn/participants/LearnClickGesture.h"
#include "modules/learn/participants/LearnCloseButton.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace {

const QColor kBackground(0x2f, 0x32, 0x44);
constexpr qreal kCorner = 12;

// The picture scaled down to fit (never up), centred, then zoomed about the centre; clipped by
// the viewer's rounded corners.
class ZoomImageView : public NSImageView
{
public:
    // Mouse events pass through, so a press on the picture reaches the viewer behind it.
    explicit ZoomImageView(QWidget *parent) : NSImageView(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    qreal scale = 1.0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QPixmap picture = image();
        if (picture.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), kCorner, kCorner);
        // Set before the painter is moved and scaled, so the clip stays at the viewer's own edges
        // at every zoom.
        painter.setClipPath(clip);
        // A 1460 x 550 picture in the 730 x 550 view shrinks to 730 x 275, while a 200 x 100 one
        // keeps its size. The zoom is applied on top of this size.
        QSizeF size = picture.deviceIndependentSize();
        if (size.width() > width() || size.height() > height())
            size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
        const QPointF centre = QRectF(rect()).center();
        // With the origin at the centre, scaling leaves the middle of the picture in place.
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.drawPixmap(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), picture,
                           QRectF(picture.rect()));
    }
};

NSImageView *zoomButton(QWidget *parent, const QString &image, const QRect &frame)
{
    auto *button = new NSImageView(parent);
    button->setObjectName(image);
    button->setImage(ViewStyle::namedImage(image, QSize(26, 26)));
    button->setGeometry(frame);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

LearnChatImageController::LearnChatImageController(QWidget *parent) : QWidget(parent)
{
    resize(kSize);
    setAttribute(Qt::WA_TranslucentBackground);
}

void LearnChatImageController::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    m_imageView = new ZoomImageView(this);
    m_imageView->setObjectName(QStringLiteral("imageView"));
    m_imageView->setGeometry(QRect(QPoint(0, 0), kSize));
    if (m_image)
        m_imageView->setImage(QPixmap::fromImage(*m_image));
    else
        m_imageView->setImageWithRemote(m_imageURL, QString());
    // Top-left origin: the two buttons sit 12 above the bottom edge, 20 apart about the centre.
    const int y = kSize.height() - 12 - 26;
    // With a size of 730 x 550, y is 512, this button spans x 329 to 355 and the next one starts
    // at 375.
    m_enlarge = zoomButton(this, QStringLiteral("zoomout"), QRect(kSize.width() / 2 - 23 - 13, y, 26, 26));
    m_reduce = zoomButton(this, QStringLiteral("zoomin"), QRect(kSize.width() / 2 + 23 - 13, y, 26, 26));
    LearnClickGesture::attach(m_enlarge, this, [this] { zoomInEvent(); });
    LearnClickGesture::attach(m_reduce, this, [this] { zoomOutEvent(); });
    m_close = new LearnCloseButton(this);
    m_close->setGeometry(10, 10, 20, 20);
    LearnClickGesture::attach(m_close, this, [this] { closeEvent(); });
}

void LearnChatImageController::setCurrentScale(qreal scale)
{
    m_currentScale = scale;
    // The cast holds because load() puts nothing but a ZoomImageView into this field; before
    // load() it is null and only the number is kept.
    if (auto *view = static_cast<ZoomImageView *>(m_imageView)) {
        view->scale = scale;
        view->update();
    }
}

void LearnChatImageController::zoomInEvent()
{
    // The limit is tested before the step, so a scale just under 4 still grows by 0.2 and may end
    // above 4.
    if (m_currentScale < 4)
        setCurrentScale(m_currentScale + scaleFactor());
}

void LearnChatImageController::zoomOutEvent()
{
    // Four steps lead from 1.0 to about 0.2. The margin of 0.01 absorbs rounding: a value a hair
    // above 0.2 would otherwise pass the test and shrink the picture to almost nothing.
    if (m_currentScale > 0.21)
        setCurrentScale(m_currentScale - scaleFactor());
}

// Not the event handler of QWidget, which takes an argument, but the action of the close control.
// In this class close() returns that control, so the widget's own close has to be called by its
// qualified name.
void LearnChatImageController::closeEvent()
{
    if (QWidget *w = window(); w && w != this)
        w->close();
    else
        QWidget::close();
}

// The fill uses the same corner radius as the picture's clip, so both end along the same edge.
void LearnChatImageController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCorner, kCorner);
    painter.fillPath(path, kBackground);
}

LearnChatImageController *LearnChatImageController::openForMessage(const LearnMessagePtr &message)
{
    if (!message || message->type != MessageType::Image)
        return nullptr;
    auto *window = new LearnDragWindow(nullptr, Qt::Window | Qt::FramelessWindowHint);
    // Closing destroys the window and the viewer inside it, so the pointer returned below is valid
    // only until then.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setWindowTitle(QString());
    auto *viewer = new LearnChatImageController(window);
    if (message->image)
        viewer->setImage(message->image);
    else
        viewer->setImageURL(message->content);
    // Must follow the choice of picture above, since load() reads the image and the address a
    // single time.
    viewer->load();
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(viewer);
    // The viewer's children sit at positions worked out from kSize, so the window must not be
    // resized.
    window->setFixedSize(kSize);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - QPoint(kSize.width() / 2, kSize.height() / 2));
    window->show();
    return viewer;
}
