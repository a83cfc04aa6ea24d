/*
 * Builds a row holding a single label and fills that label from an optional timestamp string,
 * which it also keeps.
 */
#include "modules/master/ScheduleDateCell.h"

#include "general/utils/Color.h"
#include "general/utils/String.h"
#include "general/views/ViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>

ScheduleDateCell::ScheduleDateCell(QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(identifier));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(28, 0, 28, 0);
    m_dateLabel = new QLabel(this);
    // Plain text stops Qt from detecting markup in the text it is given.
    m_dateLabel->setTextFormat(Qt::PlainText);
    m_dateLabel->setFont(ViewStyle::pingFang(12));
    QPalette palette = m_dateLabel->palette();
    palette.setColor(QPalette::WindowText, Color::initWithRgb(0x999999));
    m_dateLabel->setPalette(palette);
    layout->addWidget(m_dateLabel);
    resize(320, int(normalHeight));
}

void ScheduleDateCell::setTimeStamp(const std::optional<QString> &timeStamp)
{
    // The raw string is kept even when it is no number, so timeStamp() can differ from what the
    // label shows.
    m_timeStamp = timeStamp;
    m_dateLabel->setText(timeStamp ? String::dateString(*timeStamp, QStringLiteral("yyyy-MM-dd"))
                                   : QStringLiteral("-- -- --"));
}
