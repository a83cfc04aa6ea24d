/*
 * Covers a container with an overlay that fades a centred box in and out, holding a spinner or
 * progress ring and a label. Showing and hiding set m_showing and share one opacity animation. A
 * hide that is not interrupted ends in finishHide, which stops the spinner, hides the widget,
 * removes it if asked to and runs the completion. A delayed hide waits on m_hideTimer, which an
 * immediate show or hide stops. paintEvent places its content inside boxRect, so the two must
 * agree on sizes and spacing.
 */
#include "general/views/ProgressHUD.h"

#include "general/views/ViewSlots.h"
#include "general/views/ViewStyle.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

namespace {
constexpr int kIndicatorSize = 37;
constexpr int kSpinnerSpokes = 12;
constexpr int kFadeMs = 250;
constexpr qreal kLabelSpacing = 8;
} // namespace

ProgressHUD::ProgressHUD(QWidget *container) : QWidget(container)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setFont(ViewStyle::pingFang(14));
    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(0.0);
    setGraphicsEffect(m_opacity);
    // Animating the effect fades the box, the indicator and the label as one, whatever their own
    // alpha.
    m_fade = new QPropertyAnimation(m_opacity, "opacity", this);
    m_fade->setDuration(kFadeMs);
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        // The signal also comes at the end of a fade-in; m_showing tells the two apart.
        if (!m_showing)
            finishHide();
    });
    // Twelve steps of 80 ms take the bright spoke round once in 960 ms.
    m_spinTimer.setInterval(80);
    connect(&m_spinTimer, &QTimer::timeout, this, [this] {
        m_spinnerStep = (m_spinnerStep + 1) % kSpinnerSpokes;
        update();
    });
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, [this] { hideAnimated(true); });
    if (container)
        container->installEventFilter(this);
    followContainer();
    // Hiding through QWidget runs no completion, and an explicitly hidden child stays hidden when
    // its container is shown.
    QWidget::hide();
}

void ProgressHUD::setMode(Mode mode)
{
    m_mode = mode;
    update();
}

void ProgressHUD::setLabelText(const QString &text)
{
    m_labelText = text;
    // The box is measured while painting, so a new text needs no more than a repaint.
    update();
}

void ProgressHUD::setMargin(qreal margin)
{
    m_margin = margin;
    update();
}

void ProgressHUD::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
}

void ProgressHUD::setBackgroundColor(const QColor &color)
{
    m_background = color;
    update();
}

void ProgressHUD::setProgress(float progress)
{
    m_progress = progress;
    update();
}

void ProgressHUD::followContainer()
{
    if (parentWidget())
        setGeometry(parentWidget()->rect());
}

bool ProgressHUD::eventFilter(QObject *watched, QEvent *event)
{
    // The overlay is in no layout of its own accord, so it copies the container's size on each
    // resize. Events from a container it has since left are ignored.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        followContainer();
    return QWidget::eventFilter(watched, event);
}

void ProgressHUD::mousePressEvent(QMouseEvent *event)
{
    // The overlay stands in front of its container and keeps clicks from what lies below.
    event->accept();
}

void ProgressHUD::showAnimated(bool animated)
{
    // A delayed hide still pending from an earlier request would otherwise close the overlay just
    // shown.
    m_hideTimer.stop();
    m_showing = true;
    followContainer();
    QWidget::show();
    raise();
    m_spinTimer.start();
    // Stopping a fade before its end does not emit finished, so a fade-out interrupted here never
    // reaches finishHide.
    m_fade->stop();
    if (animated) {
        // Starting at the current opacity lets a show reverse a running fade-out without a jump:
        // interrupted at 0.4, it climbs from 0.4 to 1.
        m_fade->setStartValue(m_opacity->opacity());
        m_fade->setEndValue(1.0);
        m_fade->start();
    } else {
        m_opacity->setOpacity(1.0);
    }
}

void ProgressHUD::hideAnimated(bool animated)
{
    m_hideTimer.stop();
    m_showing = false;
    m_fade->stop();
    // An overlay that is not visible has nothing to fade, so it takes the immediate branch, and
    // the completion runs before this call returns.
    if (animated && isVisible()) {
        m_fade->setStartValue(m_opacity->opacity());
        m_fade->setEndValue(0.0);
        m_fade->start();
    } else {
        m_opacity->setOpacity(0.0);
        finishHide();
    }
}

void ProgressHUD::hideAnimated(bool animated, double afterSeconds)
{
    if (afterSeconds <= 0) {
        hideAnimated(animated);
        return;
    }
    // Drops the earlier connection, whether the constructor's or that of a previous delayed hide;
    // otherwise both would fire, each with its own `animated`.
    m_hideTimer.disconnect();
    connect(&m_hideTimer, &QTimer::timeout, this, [this, animated] { hideAnimated(animated); });
    // Starting a running timer restarts it, so the latest delay replaces the one before; 1.5
    // seconds become 1500 ms.
    m_hideTimer.start(int(afterSeconds * 1000));
}

void ProgressHUD::finishHide()
{
    m_spinTimer.stop();
    QWidget::hide();
    // Keep the completion alive while it runs: it may replace itself.
    const std::function<void()> completion = m_completion;
    if (m_removeOnHide)
        ViewSlots::removeFromSuperview(this);
    if (completion)
        completion();
}

// Measures the content, adds the margin on all sides and centres the result. With a margin of 20
// and a label of 100 by 20, an indicator gives a content height of 37 + 8 + 20 = 65, squared up to
// 100 by 100, so the box is 140 by 140; in text mode it is 140 by 60.
QRectF ProgressHUD::boxRect() const
{
    const QFontMetricsF metrics(font());
    const bool hasIndicator = m_mode != Mode::Text;
    const bool hasLabel = !m_labelText.isEmpty();
    const QSizeF text = hasLabel ? metrics.size(Qt::TextSingleLine, m_labelText) : QSizeF();
    qreal contentWidth = qMax<qreal>(hasIndicator ? kIndicatorSize : 0, text.width());
    qreal contentHeight =
        (hasIndicator ? kIndicatorSize : 0) + text.height() + (hasIndicator && hasLabel ? kLabelSpacing : 0);
    const qreal side = hasIndicator ? qMax(contentWidth, contentHeight) : 0;
    contentWidth = qMax(contentWidth, side);
    contentHeight = qMax(contentHeight, side);
    QSizeF box(contentWidth + 2 * m_margin, contentHeight + 2 * m_margin);
    // In a small container the box shrinks to the overlay, and paintEvent then shortens the label
    // to fit.
    box = box.boundedTo(QSizeF(size()));
    return QRectF(QPointF((width() - box.width()) / 2, (height() - box.height()) / 2), box);
}

void ProgressHUD::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxRect();
    QPainterPath path;
    path.addRoundedRect(box, m_cornerRadius, m_cornerRadius);
    painter.fillPath(path, m_background);

    const bool hasLabel = !m_labelText.isEmpty();
    const QFontMetricsF metrics(font());
    const qreal textHeight = hasLabel ? metrics.height() : 0;
    qreal top = box.top() + m_margin;
    if (m_mode != Mode::Text) {
        // Repeats the height sum of boxRect to centre indicator and label as a group: with text 20
        // high, 65 are used and the group starts 32.5 above the centre.
        const qreal used = kIndicatorSize + (hasLabel ? kLabelSpacing + textHeight : 0);
        top = box.center().y() - used / 2;
        const QRectF indicator(box.center().x() - kIndicatorSize / 2.0, top, kIndicatorSize, kIndicatorSize);
        const QPointF centre = indicator.center();
        if (m_mode == Mode::Indeterminate) {
            for (int i = 0; i < kSpinnerSpokes; ++i) {
                // Counts the steps since a spoke was the bright one: at step 2, spoke 2 has age 0,
                // spoke 1 has age 1 and spoke 3 has age 11. Adding the spoke count first keeps the
                // remainder from going negative.
                const int age = (m_spinnerStep - i + kSpinnerSpokes) % kSpinnerSpokes;
                QColor spoke = Qt::white;
                // Fades from fully opaque at age 0 to about 0.27 at age 11, which leaves a trail
                // behind the bright spoke.
                spoke.setAlphaF(1.0 - 0.8 * age / kSpinnerSpokes);
                painter.save();
                painter.translate(centre);
                // The same upright line is drawn for each spoke, turned 30 degrees further
                // clockwise; save and restore keep the turns from adding up.
                painter.rotate(360.0 * i / kSpinnerSpokes);
                painter.setPen(QPen(spoke, 3, Qt::SolidLine, Qt::RoundCap));
                painter.drawLine(QPointF(0, -kIndicatorSize / 2.0 + 2), QPointF(0, -kIndicatorSize / 4.0));
                painter.restore();
            }
        } else {
            // The pen is 3 wide and reaches 1.5 beyond the outline, so an inset of 2 keeps the
            // ring inside the indicator square.
            const QRectF ring = indicator.adjusted(2, 2, -2, -2);
            QColor track = Qt::white;
            track.setAlphaF(0.1);
            painter.setPen(QPen(track, 3));
            painter.drawEllipse(ring);
            painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
            const float clamped = qBound(0.0f, m_progress, 1.0f);
            // drawArc counts in sixteenths of a degree, counter-clockwise from 3 o'clock: 90 * 16
            // is the top and a negative span runs clockwise. Progress 0.5 spans -2880, half a
            // turn.
            painter.drawArc(ring, 90 * 16, -int(clamped * 360 * 16));
        }
        top = indicator.bottom() + kLabelSpacing;
    }
    if (hasLabel) {
        painter.setPen(Qt::white);
        painter.setFont(font());
        // Text alone is centred in the box; with an indicator the line starts below it.
        const QRectF line(box.left() + m_margin, m_mode == Mode::Text ? box.center().y() - textHeight / 2 : top,
                          box.width() - 2 * m_margin, textHeight);
        painter.drawText(line, Qt::AlignCenter, metrics.elidedText(m_labelText, Qt::ElideRight, line.width()));
    }
}
