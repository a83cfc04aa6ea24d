#include "modules/learn/videochat/PVChatDelivery.h"

PVChatDelivery::PVChatDelivery(Send sendText, Send sendPicture)
    : m_sendText(std::move(sendText))
    , m_sendPicture(std::move(sendPicture))
{
}

void PVChatDelivery::sendText(const LearnMessagePtr &message)
{
    if (!message)
        return;
    // A report can only arrive after this returns, so the line is filed before any report.
    if (message->msgId != -1)
        m_sequence.remove(message->msgId);
    message->msgState = MessageState::Sending;
    const int64_t seq = m_sendText(message->content);
    // msgId stays the first send's number; the line is filed under the latest one.
    if (message->msgId == -1)
        message->msgId = seq;
    m_sequence.insert(seq, message);
}

void PVChatDelivery::sendPictureAddress(const LearnMessagePtr &message, const QString &url)
{
    if (!message)
        return;
    m_sequence.insert(m_sendPicture(url), message);
}

LearnMessagePtr PVChatDelivery::delivered(int64_t seq)
{
    LearnMessagePtr message = m_sequence.take(seq);
    if (message)
        message->msgState = MessageState::Success;
    return message;
}

LearnMessagePtr PVChatDelivery::failed(int64_t seq)
{
    LearnMessagePtr message = m_sequence.value(seq);
    if (message)
        message->msgState = MessageState::Failure;
    return message;
}

PVChatDelivery::Resend PVChatDelivery::resend(const LearnMessagePtr &message)
{
    if (!message || message->relation != MessageRelation::Myself || message->msgState != MessageState::Failure)
        return Resend::Nothing;
    if (message->type == MessageType::Image) {
        if (!message->image)
            return Resend::Nothing;
        // Whatever failed, upload or send, the picture goes through the upload again.
        for (auto it = m_sequence.begin(); it != m_sequence.end();) {
            it = it.value() == message ? m_sequence.erase(it) : std::next(it);
        }
        message->msgState = MessageState::Sending;
        return Resend::Upload;
    }
    sendText(message);
    return Resend::Sent;
}
