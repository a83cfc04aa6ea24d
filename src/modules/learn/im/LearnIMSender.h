#pragma once
// The send side of the signalling layer: builds each message from its typed form (LearnIMWire),
// wraps it in an envelope, writes one info line and hands the text to the class channel or to one
// account. The layer's sender operations are thin wrappers over these.

#include "modules/learn/im/LearnIMWire.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class LearnIMUtil;

class LearnIMSender
{
public:
    explicit LearnIMSender(LearnIMUtil &layer) : m_layer(layer) {}

    // Each returns the sequence number handed to the gateway.
    int64_t chatText(const QString &msg);
    int64_t chatImage(const QString &url, const QString &backUrl);
    void switchClassAsk(const QString &switchClassId, const QString &pdfUrl);
    void switchClassConfirm(const QJsonObject &dict);
    void encourage(const QString &toUserId);
    void playSound(const QString &soundID);
    // To the channel, or with a peer to that account only.
    void pageChange(int64_t toPage, const std::optional<QString> &peer);
    void stroke(int64_t atPage, int64_t color, const QList<uint64_t> &ptArray);
    void erase(int64_t toPage);
    void screenShareStart(const std::optional<QString> &peer);
    void screenShareStop();
    void drawText(int64_t atPage, const QList<uint64_t> &rect, double fontSize, const QString &text, int64_t color);
    void highlightUser(const QString &uid, int64_t highlight);
    void permission(const QString &uid, int64_t enable, int64_t permissions);

private:
    void logSend(RawMessageType type, const std::function<QString()> &detail, const char *function);
    QString sendLine(RawMessageType type, const QString &detail) const;
    // `detail` follows the type code in the info line; `function` is the line's context.
    void post(RawMessageType type, const QJsonObject &data, const QString &detail, const char *function,
              const std::optional<QString> &peer = std::nullopt);
    template <typename Message>
    void post(const Message &message, const QString &detail, const char *function,
              const std::optional<QString> &peer = std::nullopt)
    {
        post(Message::kType, message.toData(), detail, function, peer);
    }
    LearnIMWire::ScreenShare screenShare(int64_t status) const;

    LearnIMUtil &m_layer;
};
