/*
 * Fills and places the rows for messages of others and for notices. Filling sets the contents
 * first and places the parts afterwards, because the positions are computed from the sizes the
 * labels take from their texts. A resize only places them again.
 */
#include "modules/learn/chat/LearnComingCell.h"

#include "modules/learn/chat/LearnChatBubble.h"
#include "modules/learn/chat/LearnChatText.h"

namespace {
const QColor kCoral(0xff, 0x82, 0x78);
const QColor kText(0x48, 0x48, 0x48);
} // namespace

LearnComingCell::LearnComingCell(QWidget *parent)
    : LearnChatCell(parent)
    , m_avatar(new NSImageView(this))
    , m_nickname(new LearnElideLabel(12, kText, 150, this))
    , m_bubble(new LearnChatBubble(QColor(0xfb, 0xfd, 0xff), this))
    , m_message(new LearnWrapLabel(LearnChatText::messageFont(), kText, this))
    , m_imageContent(new LearnThumbnailView(this))
    , m_time(new LearnElideLabel(12, kCoral, 150, this))
{
    m_avatar->setObjectName(QStringLiteral("avatar"));
    m_avatar->setCornerRadius(16);
    m_imageContent->hide();
    m_nickname->setFullText(QString());
}

void LearnComingCell::fillDataWithData(const LearnMessagePtr &message)
{
    // Without a message the row keeps what it showed before.
    if (!message)
        return;
    const LearnMessage &m = *message;
    LearnChatCells::loadAvatar(m_avatar, m.avatar);
    m_nickname->setFullText(m.relation == MessageRelation::Teacher ? m.nickname + QStringLiteral("（T）") : m.nickname);
    // Both branches show their own parts and hide the other's, since a reused row may last have
    // held the other kind.
    if (m.type == MessageType::Text) {
        m_message->setText(m.content, takeLaidOutText());
        m_message->show();
        m_imageContent->hide();
        m_bubble->show();
    } else if (m.type == MessageType::Image) {
        LearnChatCells::loadThumbnail(m_imageContent, m.content);
        m_imageContent->show();
        m_message->hide();
        m_bubble->hide();
    }
    m_time->setFullText(m.time);
    // New contents change the label sizes without resizing the row, so no resize event would do
    // this.
    layoutRow();
}

void LearnComingCell::resizeEvent(QResizeEvent *event)
{
    LearnChatCell::resizeEvent(event);
    layoutRow();
}

void LearnComingCell::layoutRow()
{
    m_avatar->setGeometry(8, 0, 32, 32);
    const int nameLeft = 48;
    m_nickname->move(nameLeft, -2);
    const QSize nick = m_nickname->size();
    const int nameBottom = -2 + nick.height();
    const QSize time = m_time->size();
    // Centred on the name's height: a name 16 high and a time 14 high put the time at −2 + 1 = −1.
    m_time->move(nameLeft + nick.width() + 10, -2 + (nick.height() - time.height()) / 2);
    const QSize text = m_message->sizeHint();
    // The bubble leaves 6 at each side of the text and 8 above and below: a text of 100 by 34 gets
    // a bubble of 112 by 50, with the text starting 6 right and 8 down inside it.
    m_bubble->setGeometry(nameLeft, nameBottom + 2, text.width() + 12, text.height() + 16);
    m_message->setGeometry(nameLeft + 6, nameBottom + 2 + 8, text.width(), text.height());
    m_imageContent->setGeometry(nameLeft, nameBottom + 2, 80, 88);
}

LearnAlertCell::LearnAlertCell(QWidget *parent)
    : LearnChatCell(parent)
    , m_message(new LearnWrapLabel(LearnChatText::noticeFont(), QColor(0x99, 0x99, 0x99), this))
{
    m_message->move(20, 0);
}

void LearnAlertCell::fillDataWithData(const LearnMessagePtr &message)
{
    if (!message)
        return;
    m_message->setText(message->content, takeLaidOutText());
    m_message->move(20, 0);
}
