#pragma once
// The delivery of the teacher's own chat lines: each sent line is filed under the sequence number
// the signalling layer returned for it until the broker reports it delivered; a failed line keeps
// its entry and can be sent again. A picture carries no number of its own (msgId -1): sending it
// again means uploading it again.

#include "modules/learn/chat/LearnMessage.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>

class PVChatDelivery
{
public:
    // Sends a text, or a picture's address, and returns the signalling sequence number.
    using Send = std::function<int64_t(const QString &)>;

    PVChatDelivery(Send sendText, Send sendPicture);

    // Sends a new or failed text and files it under the new number. Its msgId is the number of
    // its first send: sending it again drops the entry under that number only.
    void sendText(const LearnMessagePtr &message);
    // Sends the address of an uploaded picture and files it; its msgId stays -1.
    void sendPictureAddress(const LearnMessagePtr &message, const QString &url);

    // Delivery reports. Both return the line that changed, or null when the number is no chat line.
    LearnMessagePtr delivered(int64_t seq);
    LearnMessagePtr failed(int64_t seq);
    // The signalling layer's answer that asks the classroom to reconnect.
    static bool asksForReconnect(const QString &error) { return error == QLatin1String("400"); }

    enum class Resend { Sent, Upload, Nothing };
    // A failed line again: a text goes out at once, a picture has to be uploaded again.
    Resend resend(const LearnMessagePtr &message);

    const QHash<int64_t, LearnMessagePtr> &messageSequence() const { return m_sequence; }

private:
    Send m_sendText;
    Send m_sendPicture;
    QHash<int64_t, LearnMessagePtr> m_sequence;
};
