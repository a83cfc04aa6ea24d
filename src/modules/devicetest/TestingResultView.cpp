/*
 * Shows a device's name and the picture of its verdict over a painted background. The constructor
 * lays out two child labels, which setTitle and setUsable then fill directly; until they are
 * called the row is blank. The view paints just the rounded rectangle behind them.
 */
#include "modules/devicetest/TestingResultView.h"

#include "general/utils/Color.h"
#include "general/views/ViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

QColor TestingUX::backgroundColor()
{
    return Color::initWithRgb(0xf0f0f0);
}

TestingResultView::TestingResultView(QWidget *parent)
    : QWidget(parent)
    , m_titleLabel(new QLabel(this))
    , m_resultImageView(new QLabel(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setFont(ViewStyle::pingFang(16));
    m_titleLabel->setStyleSheet(QStringLiteral("color: #333333;"));
    m_resultImageView->setFixedSize(24, 24);
    m_resultImageView->setAlignment(Qt::AlignCenter);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 0, 20, 0);
    // The title takes all the spare width, which keeps the 24-wide picture at the right, 20 from
    // the edge.
    layout->addWidget(m_titleLabel, 1);
    layout->addWidget(m_resultImageView);
    setMinimumHeight(50);
}

void TestingResultView::setTitle(const QString &title)
{
    m_title = title;
    m_titleLabel->setText(title);
}

// There is no early return for an unchanged value: m_usable starts as false, so such a check would
// leave a first negative verdict without its picture.
void TestingResultView::setUsable(bool usable)
{
    m_usable = usable;
    m_imageName = QString::fromLatin1(usable ? TestingUX::usableImage : TestingUX::unusableImage);
    m_resultImageView->setPixmap(ViewStyle::namedImage(m_imageName, QSize(24, 24)));
}

void TestingResultView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), TestingUX::cornerRadius, TestingUX::cornerRadius);
    painter.fillPath(path, TestingUX::backgroundColor());
}
