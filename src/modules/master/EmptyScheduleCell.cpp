/*
 * Builds a row with a single grey label, styled and filled once in the constructor; the text is
 * looked up there and not again later.
 */
#include "modules/master/EmptyScheduleCell.h"

#include "general/utils/Color.h"
#include "general/utils/Localized.h"
#include "general/views/ViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>

EmptyScheduleCell::EmptyScheduleCell(QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(identifier));
    auto *layout = new QHBoxLayout(this);
    // Side margins only: at the initial width of 320 the label gets 320 - 2 * 28 = 264.
    layout->setContentsMargins(28, 0, 28, 0);
    m_emptyLabel = new QLabel(this);
    m_emptyLabel->setTextFormat(Qt::PlainText);
    m_emptyLabel->setFont(ViewStyle::pingFang(13));
    QPalette palette = m_emptyLabel->palette();
    palette.setColor(QPalette::WindowText, Color::initWithRgb(0xb4b4b4));
    m_emptyLabel->setPalette(palette);
    m_emptyLabel->setText(Localized(QStringLiteral("Schedule.Empty.Class")));
    layout->addWidget(m_emptyLabel);
    resize(320, int(normalHeight));
}
