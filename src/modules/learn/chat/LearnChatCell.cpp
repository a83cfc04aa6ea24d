/*
 * Supplies the small widgets and picture helpers that the chat rows share. A label cuts its text
 * to one line, a thumbnail view keeps a border widget over its picture, and a spinner steps round
 * twelve spokes by timer. The thumbnail loader hands its address to the remote loader; the answer
 * is either cropped to 80 x 88 or replaced by a failure picture, and a dynamic property on the
 * view records which, so that a row can ask later.
 */
#include "modules/learn/chat/LearnChatCell.h"

#include "general/views/NSImageView.h"
#include "general/views/RemoteImageLoader.h"
#include "general/views/ViewStyle.h"

#include <QPainter>

LearnElideLabel::LearnElideLabel(int pixelSize, const QColor &color, int maximumWidth, QWidget *parent)
    : QLabel(parent)
    , m_maximumWidth(maximumWidth)
{
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFont(ViewStyle::systemFont(pixelSize));
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LearnElideLabel::setFullText(const QString &text)
{
    m_full = text;
    // A line break left in the text would make the label taller than its one line.
    QString oneLine = text;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    setText(fontMetrics().elidedText(oneLine, Qt::ElideRight, m_maximumWidth));
    // An empty text takes no width but keeps the height of a line.
    resize(text.isEmpty() ? QSize(0, fontMetrics().height()) : sizeHint());
}

namespace LearnChatCells {

namespace {
const char *const kFailedMark = "chatFailedMark";
constexpr QSize kThumbnail(80, 88);
} // namespace

QPixmap thumbnail(const QPixmap &picture)
{
    if (picture.isNull())
        return {};
    const qreal ratio = picture.devicePixelRatio();
    // The buffer is in device pixels: at ratio 2 it holds 160 x 176 of them and still measures 80
    // x 88 once the ratio is set.
    QPixmap result(kThumbnail * ratio);
    result.setDevicePixelRatio(ratio);
    result.fill(Qt::transparent);
    // Scaled to fill the whole thumbnail; what overhangs is cut off evenly on both sides.
    const QSizeF filled = picture.deviceIndependentSize().scaled(QSizeF(kThumbnail), Qt::KeepAspectRatioByExpanding);
    // A 320 x 176 picture fills as 160 x 88, so it starts at x = (80 - 160) / 2 = -40 and loses 40
    // on each side.
    const QRectF target(QPointF((kThumbnail.width() - filled.width()) / 2, (kThumbnail.height() - filled.height()) / 2),
                        filled);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, picture, QRectF(picture.rect()));
    return result;
}

void loadAvatar(NSImageView *avatar, const QString &address)
{
    avatar->setAspectFillImageWithRemote(address, QStringLiteral("login_default_avatar"), QSize(32, 32));
}

void loadThumbnail(NSImageView *thumbnail, const QString &address)
{
    // Cleared before loading, so a reused view does not report the failure of its earlier picture
    // while the new one is on its way.
    thumbnail->setProperty(kFailedMark, false);
    // The answer may come after the view is gone; the guard is null by then and the callback does
    // nothing.
    QPointer<NSImageView> guard(thumbnail);
    RemoteImageLoader::shared()->loadInto(
        thumbnail, QUrl(address, QUrl::StrictMode), QPixmap(),
        [guard](const QImage &image, const QString &error, ImageCacheType, const QUrl &) {
            if (!guard)
                return;
            // A null image counts as a failure even when no error text comes with it.
            if (error.isEmpty() && !image.isNull()) {
                guard->setImage(LearnChatCells::thumbnail(QPixmap::fromImage(image)));
                return;
            }
            guard->setImage(ViewStyle::namedImage(QStringLiteral("chat_picture_failed"), QSize(32, 32)));
            guard->setProperty(kFailedMark, true);
        });
}

bool showsFailedMark(const NSImageView *thumbnail)
{
    return thumbnail && thumbnail->property(kFailedMark).toBool();
}

} // namespace LearnChatCells

#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>

namespace {
class ThumbnailBorder : public QWidget
{
public:
    explicit ThumbnailBorder(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0xff, 0x82, 0x78), 1));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the pen's width, so the whole line falls inside the widget instead of
        // being half clipped at its edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};
} // namespace

LearnThumbnailView::LearnThumbnailView(QWidget *parent) : NSImageView(parent), m_border(new ThumbnailBorder(this))
{
    setCornerRadius(8);
    resize(80, 88);
}

void LearnThumbnailView::resizeEvent(QResizeEvent *event)
{
    NSImageView::resizeEvent(event);
    m_border->setGeometry(rect());
}

LearnSpinner::LearnSpinner(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LearnSpinner::startAnimation()
{
    m_animating = true;
    // Zero means no timer, so starting twice keeps the one already running.
    if (!m_timer)
        m_timer = startTimer(80);
}

void LearnSpinner::stopAnimation()
{
    m_animating = false;
    if (m_timer) {
        killTimer(m_timer);
        m_timer = 0;
    }
}

void LearnSpinner::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer)
        return;
    // The timer goes on while the spinner is hidden, but the step stands still until it is visible
    // again.
    if (!isVisible())
        return;
    // Twelve steps of 80 ms make a full turn in 960 ms.
    m_step = (m_step + 1) % 12;
    update();
}

void LearnSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const qreal outer = qMin(width(), height()) / 2.0;
    for (int i = 0; i < 12; ++i) {
        // Counts how many steps ago spoke i was the leading one; adding 12 keeps the remainder
        // from going negative. At step 2, spoke 2 has age 0 and is opaque, spoke 1 has age 1, and
        // spoke 3 has age 11 with an opacity of 2/13.
        const int age = (m_step - i + 12) % 12;
        QColor colour(0x99, 0x99, 0x99);
        colour.setAlphaF(1.0f - age / 13.0f);
        painter.setPen(QPen(colour, outer / 4, Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.translate(centre);
        painter.rotate(i * 30.0);
        painter.drawLine(QPointF(0, -outer * 0.45), QPointF(0, -outer * 0.85));
        painter.restore();
    }
}
