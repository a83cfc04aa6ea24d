#include "modules/devicetest/TestingResultView.h"

#include "general/utils/Color.h"
#include "general/views/ViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

QColor TestingUX::backgroundColor() { return Color::initWithRgb(0xf0f0f0); }

TestingResultView::TestingResultView(QWidget *parent)
    : QWidget(parent), titleLabel_(new QLabel(this)), resultImageView_(new QLabel(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setFont(ViewStyle::pingFang(16));
    titleLabel_->setStyleSheet(QStringLiteral("color: #333333;"));
    resultImageView_->setFixedSize(24, 24);
    resultImageView_->setAlignment(Qt::AlignCenter);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->addWidget(titleLabel_, 1);
    layout->addWidget(resultImageView_);
    setMinimumHeight(50);
}

void TestingResultView::setTitle(const QString &title)
{
    title_ = title;
    titleLabel_->setText(title);
}

void TestingResultView::setUsable(bool usable)
{
    usable_ = usable;
    imageName_ = QString::fromLatin1(usable ? TestingUX::usableImage : TestingUX::unusableImage);
    resultImageView_->setPixmap(ViewStyle::namedImage(imageName_, QSize(24, 24)));
}

void TestingResultView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), TestingUX::cornerRadius, TestingUX::cornerRadius);
    painter.fillPath(path, TestingUX::backgroundColor());
}
