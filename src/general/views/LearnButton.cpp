/*
 * Draws an image button from three pieces of state: the background colour, the normal image and
 * the alternate shown while held down. Hovering, selecting and disabling change these and request
 * a repaint. The default, highlight and disable images are only sources, copied into the shown
 * ones by the constructor, setHasTipText and setDisableAction, so setting a source alone changes
 * nothing on screen. In caption mode the picture and text become child widgets, found again by
 * their tags.
 */
#include "general/views/LearnButton.h"

#include "general/utils/Color.h"
#include "general/utils/logger/LearnLogUtil.h"
#include "general/views/NSImageView.h"
#include "general/views/SuperviewPin.h"
#include "general/views/ViewStyle.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>

QColor LearnButton::defaultHighlightColor()
{
    return Color::initWithRgb(kDefaultHighlightColor);
}

LearnButton::LearnButton(const QPixmap &image, const QPixmap &alternate, const QColor &highlightColor, QWidget *parent)
    : QAbstractButton(parent)
{
    resize(0, 0);
    m_defaultImage = image;
    m_image = m_defaultImage;
    // Without an alternate, the image over the highlight colour serves as the held-down look. With
    // neither image both stay null, and paintEvent falls back to the normal image even while
    // pressed.
    if (alternate.isNull()) {
        if (!image.isNull()) {
            m_highlightImage = imageWithBackColor(image, highlightColor);
            m_alternateImage = m_highlightImage;
        }
    } else {
        m_highlightImage = alternate;
        m_alternateImage = m_highlightImage;
    }
    m_highlightColor = highlightColor;
    setFocusPolicy(Qt::NoFocus);
}

LearnButton::~LearnButton()
{
    // The accessory view is the button's while no widget tree holds it.
    if (m_accessaryView && !m_accessaryView->parentWidget())
        delete m_accessaryView;
}

QPixmap LearnButton::colorImage(const QColor &color)
{
    // The canvas is allocated in device pixels and then tagged with the ratio: at 2.0 it holds 92
    // × 84 pixels but still measures 46 × 42 in layout units. Without a QGuiApplication the ratio
    // falls back to 1.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap canvas(QSize(kImageWidth, kImageHeight) * ratio);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(color.isValid() ? color : QColor(Qt::transparent));
    return canvas;
}

QPixmap LearnButton::imageWithBackColor(const QPixmap &image, const QColor &color)
{
    QPixmap canvas = colorImage(color);
    QPainter painter(&canvas);
    // Drawn at its own size from the bottom-left corner, as an image's origin lies there.
    const QSizeF size = image.deviceIndependentSize();
    // An image 30 high is drawn from y = 12 and touches the bottom edge; one 50 high starts at y =
    // -8 and loses its top 8 units.
    painter.drawPixmap(QRectF(QPointF(0, kImageHeight - size.height()), size), image, QRectF(image.rect()));
    return canvas;
}

QSize LearnButton::sizeHint() const
{
    return QSize(kImageWidth, kImageHeight);
}

void LearnButton::setBackground(const QColor &color)
{
    m_background = color;
    update();
}

void LearnButton::addClickWithHandler(std::function<void()> handler)
{
    // Connected once only, so calling this again swaps the handler instead of making each click
    // toggle twice. Storing a handler with setClickHandler does not make this connection.
    if (!m_actionConnected) {
        connect(this, &QAbstractButton::clicked, this, &LearnButton::click);
        m_actionConnected = true;
    }
    m_clickHandler = std::move(handler);
}

// The selection flips before the handler runs, so the handler sees the new state. The log line
// reads the state afterwards and reports any change the handler made to it. The button must
// outlive its handler, because members are still read after the call.
void LearnButton::click()
{
    if (m_disableAction)
        return;
    setIsSelected(!m_isSelected);
    if (m_doubleState) {
        if (m_isSelected) {
            setBackground(m_highlightColor);
        } else {
            setBackground(QColor());
            if (m_accessaryView) {
                m_accessaryView->hide();
                // Detaching hands the accessory view back to the button: with no parent, it is
                // deleted by the destructor unless someone places it in a widget tree again.
                m_accessaryView->setParent(nullptr);
            }
        }
    }
    if (m_clickHandler) {
        const std::function<void()> handler = m_clickHandler;
        handler();
    }
    LearnLogUtil::logInfo((m_isSelected ? QStringLiteral("open ") : QStringLiteral("close ")) + m_logLabel);
}

// The flag is stored for every button, but only a two-state button shows it as a background.
void LearnButton::setIsSelected(bool selected)
{
    m_isSelected = selected;
    if (m_doubleState)
        setBackground(selected ? m_highlightColor : QColor());
}

// Qt's own enabled state is untouched: clicks still arrive and click() drops them. Set the disable
// image beforehand, since it is copied here.
void LearnButton::setDisableAction(bool disabled)
{
    m_disableAction = disabled;
    auto *icon = qobject_cast<NSImageView *>(ViewStyle::viewWithTag(this, kIconTag));
    auto *caption = qobject_cast<QLabel *>(ViewStyle::viewWithTag(this, kCaptionTag));
    auto setCaptionColor = [caption](const QColor &color) {
        if (!caption)
            return;
        QPalette palette = caption->palette();
        palette.setColor(QPalette::WindowText, color);
        caption->setPalette(palette);
    };
    if (disabled) {
        if (m_hasTipText) {
            if (icon)
                icon->setImage(m_disableImage);
            setCaptionColor(Qt::gray);
            // The button itself has no image in caption mode, so with the alternate cleared too,
            // holding it down draws nothing over the icon.
            m_alternateImage = QPixmap();
        } else {
            m_image = m_disableImage;
            // Same picture for both states, so pressing a disabled button shows no change.
            m_alternateImage = m_disableImage;
        }
    } else {
        if (m_hasTipText) {
            if (icon)
                icon->setImage(m_defaultImage);
            setCaptionColor(Qt::white);
        } else {
            m_image = m_defaultImage;
        }
        m_alternateImage = m_highlightImage;
    }
    update();
}

void LearnButton::setHasTipText(bool on)
{
    m_hasTipText = on;
    if (!on)
        return;
    // The image that becomes the icon: the button's own, or the icon's when this is a repeat, so
    // that setting the mode twice keeps the icon.
    QPixmap iconImage = m_image;
    // On a repeat call the button's own image is already null, so the picture must be taken from
    // the old icon before that is deleted.
    if (QWidget *old = ViewStyle::viewWithTag(this, kIconTag)) {
        if (iconImage.isNull())
            if (auto *oldIcon = qobject_cast<NSImageView *>(old))
                iconImage = oldIcon->image();
        delete old;
    }
    if (!iconImage.isNull()) {
        auto *icon = new NSImageView(this);
        ViewStyle::setTag(icon, kIconTag);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon->setImage(iconImage);
        SuperviewPin::pin(icon, [](const QRect &bounds) {
            // The + 1 makes up for QRect::center() rounding down on even widths: for bounds 70
            // wide from x = 0 the centre is 34, and 34 - 23 + 1 = 12 leaves 12 on both sides.
            return QRect(bounds.center().x() - kImageWidth / 2 + 1, bounds.top() - 8, kImageWidth, kImageHeight);
        });
        icon->show();
    }
    // The icon child now shows the picture, so the button must stop painting it underneath. The
    // held-down image becomes a plain block of the default highlight colour, whatever
    // highlightColor is.
    m_image = QPixmap();
    m_highlightImage = colorImage(Color::initWithRgb(kDefaultHighlightColor));
    m_alternateImage = m_highlightImage;
    update();
}

void LearnButton::setTipText(const std::optional<QString> &text)
{
    m_tipText = text;
    // Each call replaces the caption; deleting null on the first call is harmless. The new label
    // starts white, whatever the disabled state.
    delete ViewStyle::viewWithTag(this, kCaptionTag);
    auto *caption = new QLabel(this);
    ViewStyle::setTag(caption, kCaptionTag);
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    caption->setTextInteractionFlags(Qt::NoTextInteraction);
    // Inside a button a label would take the button's text role; the caption has its own colour.
    caption->setForegroundRole(QPalette::WindowText);
    caption->setText(text.value_or(QString()));
    caption->setFont(ViewStyle::systemFont(10));
    QPalette palette = caption->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    caption->setPalette(palette);
    caption->adjustSize();
    // The size is captured by value, so a different text needs another call here to be measured
    // and centred again.
    const QSize natural = caption->sizeHint();
    SuperviewPin::pin(caption, [natural](const QRect &bounds) {
        return QRect(bounds.center().x() - natural.width() / 2 + 1, bounds.top() + 26, natural.width(),
                     natural.height());
    });
    caption->show();
}

void LearnButton::enterEvent(QEnterEvent *event)
{
    event->accept();
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        return;
    if (m_trackSensor && !m_disableAction && !m_isSelected)
        setBackground(m_highlightColor);
}

void LearnButton::leaveEvent(QEvent *event)
{
    event->accept();
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        return;
    // A selected two-state button keeps its highlight when the pointer leaves, since there the
    // background marks the selection.
    if (m_trackSensor && !m_disableAction && !(m_isSelected && m_doubleState))
        setBackground(QColor());
}

void LearnButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_background.isValid())
        painter.fillRect(rect(), m_background);
    // While held down the alternate image replaces the image.
    const QPixmap &shown = isDown() && !m_alternateImage.isNull() ? m_alternateImage : m_image;
    if (shown.isNull())
        return;
    QSizeF size = shown.deviceIndependentSize();
    // Shrinks only, never enlarges: a 46 × 42 image in a button 23 wide and 42 high is drawn at 23
    // × 21, centred.
    if (size.width() > width() || size.height() > height())
        size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    painter.drawPixmap(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), shown,
                       QRectF(shown.rect()));
}
