/*
 * Shows one outgoing message by filling a fixed set of child widgets and placing them by hand. The
 * constructor creates the children once; fillDataWithData then switches between text and picture,
 * shows the send state and ends in layoutRow, which resizing also calls. The flag m_textForm links
 * the two: it tells layoutRow whether the state marks stand beside the text or beside the
 * thumbnail.
 */
#include "modules/learn/chat/LearnSendingCell.h"

#include "general/views/ViewStyle.h"
#include "modules/learn/chat/LearnChatBubble.h"
#include "modules/learn/chat/LearnChatText.h"
#include "modules/learn/participants/LearnClickGesture.h"

#include <QPointer>

namespace {
const QColor kCoral(0xff, 0x82, 0x78);
} // namespace

LearnSendingCell::LearnSendingCell(QWidget *parent)
    : LearnChatCell(parent)
    , m_avatar(new NSImageView(this))
    , m_nickname(new LearnElideLabel(12, kCoral, 150, this))
    , m_bubble(new LearnChatBubble(kCoral, this))
    , m_message(new LearnWrapLabel(LearnChatText::messageFont(), Qt::white, this))
    , m_imageContent(new LearnThumbnailView(this))
    , m_time(new LearnElideLabel(12, kCoral, 150, this))
    , m_indicator(new LearnSpinner(this))
    , m_failIndicator(new NSImageView(this))
{
    m_avatar->setObjectName(QStringLiteral("avatar"));
    m_avatar->setCornerRadius(16);
    m_nickname->setFullText(QStringLiteral("Me"));
    m_imageContent->hide();
    m_indicator->hide();
    m_failIndicator->setImage(ViewStyle::namedImage(QStringLiteral("fail"), QSize(12, 12)));
    m_failIndicator->hide();
    // A click on the fail mark goes through resendEvent, so the delegate is looked up at the time
    // of the click and may be set or replaced after construction.
    LearnClickGesture::attach(m_failIndicator, this, [this] { resendEvent(); });
}

void LearnSendingCell::resendEvent()
{
    // With no delegate left the click does nothing.
    if (LearnSendingCellDelegate *receiver = m_delegate.get())
        receiver->resendFailMsgWithCell(this);
}

void LearnSendingCell::fillDataWithData(const LearnMessagePtr &message)
{
    // A null message leaves the row exactly as it was.
    if (!message)
        return;
    const LearnMessage &m = *message;
    LearnChatCells::loadAvatar(m_avatar, m.avatar);
    if (m.type == MessageType::Text) {
        m_textForm = true;
        m_message->setText(m.content, takeLaidOutText());
        m_message->show();
        m_imageContent->hide();
        m_bubble->show();
    } else if (m.type == MessageType::Image) {
        m_textForm = false;
        // An own picture is taken from the image held in memory, with an empty pixmap when there
        // is none; for any other relation the content string says what to load.
        if (m.relation == MessageRelation::Myself)
            m_imageContent->setImage(LearnChatCells::thumbnail(m.image ? QPixmap::fromImage(*m.image) : QPixmap()));
        else
            LearnChatCells::loadThumbnail(m_imageContent, m.content);
        m_imageContent->show();
        m_message->hide();
        m_bubble->hide();
    } else {
        m_textForm = false; // the state goes against the thumbnail's place
    }
    m_time->setFullText(m.time);
    // Each case sets both marks, so a row going from Failure back to Sending loses its fail mark
    // and at most one of the two is visible.
    switch (m.msgState) {
    case MessageState::Sending:
        m_indicator->show();
        m_failIndicator->hide();
        m_indicator->startAnimation();
        break;
    case MessageState::Failure:
        m_indicator->hide();
        m_indicator->stopAnimation();
        m_failIndicator->show();
        break;
    case MessageState::Success:
        m_indicator->hide();
        m_indicator->stopAnimation();
        m_failIndicator->hide();
        break;
    }
    // The new text and labels can have other sizes, so the places are worked out again even though
    // the row itself was not resized.
    layoutRow();
}

void LearnSendingCell::resizeEvent(QResizeEvent *event)
{
    LearnChatCell::resizeEvent(event);
    layoutRow();
}

void LearnSendingCell::layoutRow()
{
    const int w = width();
    // Everything is measured from the right edge. In a row 400 wide the avatar starts at 360, and
    // name, bubble and thumbnail all end at 352.
    m_avatar->setGeometry(w - 8 - 32, 0, 32, 32);
    const QSize nick = m_nickname->size();
    const int nameRight = w - 48;
    m_nickname->move(nameRight - nick.width(), -2);
    const int nameBottom = -2 + nick.height();
    const QSize time = m_time->size();
    m_time->move(m_nickname->x() - 10 - time.width(), m_nickname->y() + (nick.height() - time.height()) / 2);

    const QSize text = m_message->sizeHint();
    // The bubble leaves 6 pixels beside the text and 8 above and below it. With a right edge of
    // 352, a text 100 wide gives a bubble from 240 to 352 and text starting at 246.
    m_bubble->setGeometry(nameRight - (text.width() + 12), nameBottom + 2, text.width() + 12, text.height() + 16);
    m_message->setGeometry(nameRight - 6 - text.width(), nameBottom + 2 + 8, text.width(), text.height());
    m_imageContent->setGeometry(nameRight - 80, nameBottom + 2, 80, 88);

    const QRect content = m_textForm ? m_message->geometry() : m_imageContent->geometry();
    // Both marks are centred on the content's height and end 10 pixels left of it: for text
    // starting at 246, the spinner starts at 220 and the fail mark at 224.
    const int middle = content.top() + content.height() / 2;
    m_indicator->setGeometry(content.left() - 10 - 16, middle - 8, 16, 16);
    m_failIndicator->setGeometry(content.left() - 10 - 12, middle - 6, 12, 12);
}
