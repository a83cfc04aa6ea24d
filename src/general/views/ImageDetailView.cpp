/*
 * Builds a centred column of picture, text line and button, then paints an optional background
 * behind it. Both constructors run configureView first, because the setters write to the child
 * widgets it creates. The button starts hidden, and setButtonTitle alone decides whether it
 * appears. A click goes through buttonActionTriggered, which looks up the stored action at that
 * moment, so the owner can install or change the action at any time.
 */
#include "general/views/ImageDetailView.h"

#include "general/utils/Color.h"
#include "general/views/NSHoverButton.h"
#include "general/views/NSImageView.h"
#include "general/views/ViewDecorations.h"
#include "general/views/ViewStyle.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

ImageDetailView::ImageDetailView(QWidget *parent) : QWidget(parent)
{
    configureView();
}

ImageDetailView::ImageDetailView(const QString &image, const QString &detail, const std::optional<QString> &buttonTitle,
                                 QWidget *parent)
    : QWidget(parent)
{
    configureView();
    m_imageView->setImage(ViewStyle::namedImage(image));
    m_detailLabel->setText(detail);
    setButtonTitle(buttonTitle);
}

void ImageDetailView::configureView()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(0);
    // This stretch and the equal one after the button share the spare height, which keeps the
    // column vertically centred.
    layout->addStretch(1);

    m_imageView = new NSImageView(this);
    m_imageView->setObjectName(QStringLiteral("imageView"));
    layout->addWidget(m_imageView, 0, Qt::AlignHCenter);
    layout->addSpacing(16);

    m_detailLabel = new QLabel(this);
    m_detailLabel->setObjectName(QStringLiteral("detailLabel"));
    m_detailLabel->setAlignment(Qt::AlignCenter);
    m_detailLabel->setWordWrap(true);
    m_detailLabel->setFont(ViewStyle::pingFang(14));
    QPalette palette = m_detailLabel->palette();
    palette.setColor(QPalette::WindowText, Color::initWithRgb(0x999999));
    m_detailLabel->setPalette(palette);
    layout->addWidget(m_detailLabel);
    layout->addSpacing(20);

    auto *button = new NSHoverButton(this);
    button->setObjectName(QStringLiteral("button"));
    button->setFixedSize(120, 36);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    connectButton(button);
    connect(button, &QAbstractButton::clicked, this, &ImageDetailView::buttonActionTriggered);
}

// Stores the button before setButtonTitle can need it, and hides it so that a view built without a
// title shows no empty button. The hover handlers receive a plain QWidget and cast it back, so
// they capture neither this view nor the button.
void ImageDetailView::connectButton(NSHoverButton *button)
{
    m_button = button;
    button->setCornerRadius(ImageDetailViewUX::buttonCornerRadius);
    button->setBackgroundColor(Color::initWithRgb(ImageDetailViewUX::buttonBackgroundColor));
    button->hide();
    button->setMouseEnterHandle([](QWidget *view) {
        if (auto *hover = qobject_cast<NSHoverButton *>(view))
            hover->setBackgroundColor(Color::initWithRgb(ImageDetailViewUX::buttonHoverColor));
    });
    button->setMouseExitedHandle([](QWidget *view) {
        if (auto *hover = qobject_cast<NSHoverButton *>(view))
            hover->setBackgroundColor(Color::initWithRgb(ImageDetailViewUX::buttonNormalColor));
    });
}

void ImageDetailView::setButtonTitle(const std::optional<QString> &title)
{
    // Remembered even when the button is gone, so buttonTitle() still reports the last value set.
    m_buttonTitle = title;
    if (!m_button)
        return;
    if (!title) {
        m_button->hide();
        return;
    }
    m_button->show();
    ViewDecorations::setTitle(m_button, *title, Qt::white, ViewStyle::pingFang(ImageDetailViewUX::buttonTitleFontSize));
}

void ImageDetailView::setBackgroundColor(const QColor &color)
{
    m_background = color;
    update();
}

void ImageDetailView::buttonActionTriggered()
{
    if (m_buttonAction) {
        // The action may replace itself (or the placeholder); run a copy.
        const std::function<void()> action = m_buttonAction;
        action();
    }
}

void ImageDetailView::paintEvent(QPaintEvent *)
{
    // A default-constructed QColor is invalid, so until a colour is set nothing is filled and
    // whatever lies behind shows through.
    if (!m_background.isValid())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
}
