/*
 * Turns classroom actions into signalling messages: each operation fills a typed wire message from
 * its arguments and the layer's current user, then passes it to post with the text and function
 * name for the log. post takes a header from the layer, logs, adds the data, turns the envelope
 * into text and gives it to the channel or to one peer. The layer's sequence is the shared state:
 * it must advance exactly once per message, before the line is logged and the text sent. Strokes
 * first try a direct text path, which advances the sequence itself, and fall back to post.
 */
#include "modules/learn/im/LearnIMSender.h"

#include "general/utils/logger/Log.h"
#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"

#include <QJsonDocument>
#include <QStringBuilder>

#include <charconv>
#include <string>

namespace wire = LearnIMWire;

namespace {
// A value of 3 becomes "Optional(3)"; the log lines use this form for type codes, share types and
// highlight values.
QString optional(int64_t value)
{
    return QStringLiteral("Optional(%1)").arg(value);
}

QString listText(const QList<uint64_t> &values)
{
    std::string text;
    // Room for ten digits and a separator per value, plus the two brackets. It is only a hint:
    // longer values make the string grow.
    text.reserve(size_t(values.size()) * 12 + 2);
    text.push_back('[');
    // The longest uint64_t has 20 digits, so the conversion always fits and its error code need
    // not be checked.
    char digits[24];
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            text.append(", ");
        // to_chars writes no terminator, so the end pointer it returns marks where the digits
        // stop. The values 7 and 12 give "[7, 12]", an empty list "[]".
        text.append(digits, std::to_chars(digits, digits + sizeof digits, values[i]).ptr);
    }
    text.push_back(']');
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}
} // namespace

void LearnIMSender::logSend(RawMessageType type, const std::function<QString()> &detail, const char *function)
{
    // The text is built only when the line is written (a stroke's points make it long); the
    // call keeps this line, which the log line names.
    logInfo([&] { return sendLine(type, detail()); }, __builtin_FILE(), function, __builtin_LINE());
}

QString LearnIMSender::sendLine(RawMessageType type, const QString &detail) const
{
    // A type code of 3, the detail ": hi" and a sequence of 6 give "Optional(3): hi -[6]". The
    // detail brings its own leading colon, so an empty one leaves no stray punctuation.
    return optional(rawMessageTypeCode(type)) % detail % QStringLiteral(" -[") % QString::number(m_layer.sequence)
           % QLatin1Char(']');
}

void LearnIMSender::post(RawMessageType type, const QJsonObject &data, const QString &detail, const char *function,
                         const std::optional<QString> &peer)
{
    // Takes a number and advances the sequence. If it was 5, the header is built with 5, while the
    // log line below and the gateway call both see 6.
    QJsonObject envelope = m_layer.messageAssemble();
    envelope.insert(QStringLiteral("type"), qint64(rawMessageTypeCode(type)));
    logSend(
        type, [&] { return detail; }, function);
    envelope.insert(QStringLiteral("data"), data);
    // When the envelope can't be turned into text nothing is sent, but the number is already used
    // and the line already logged.
    const std::optional<QString> text = m_layer.messageCompress(envelope);
    if (!text)
        return;
    if (peer)
        m_layer.sendMessageToUserId(*peer, *text);
    else
        m_layer.sendMessage(*text);
}

int64_t LearnIMSender::chatText(const QString &msg)
{
    const LearnUser &user = m_layer.user();
    post(wire::ChatText{user.classId, user.nickname, msg}, QStringLiteral(": ") + msg, "sendPlainMessage(msg:)");
    // Read after post, so this is the advanced value, the same one sendMessage passed to the
    // gateway.
    return m_layer.sequence;
}

int64_t LearnIMSender::chatImage(const QString &url, const QString &backUrl)
{
    wire::ChatImage image;
    image.url = url;
    image.backUrl = backUrl;
    image.classId = m_layer.user().classId;
    image.nickname = m_layer.user().nickname;
    post(image, QStringLiteral(": ") + url + QLatin1Char(':') + backUrl, "sendImageMessage(url:backUrl:)");
    return m_layer.sequence;
}

void LearnIMSender::switchClassAsk(const QString &switchClassId, const QString &pdfUrl)
{
    post(wire::SwitchClassAsk{m_layer.user().classId, switchClassId, pdfUrl},
         QStringLiteral(": ") + switchClassId + QLatin1Char(':') + pdfUrl,
         "sendSwitchClassAskMessage(switchClassId:pdfUrl:)");
}

void LearnIMSender::switchClassConfirm(const QJsonObject &dict)
{
    // The compact form keeps the whole dictionary on one log line.
    post(wire::SwitchClassConfirm{dict},
         QStringLiteral(": ") + QString::fromUtf8(QJsonDocument(dict).toJson(QJsonDocument::Compact)),
         "sendSwitchClassConfirmMessage(dict:)");
}

void LearnIMSender::encourage(const QString &toUserId)
{
    // The receiver's id travels inside the data only. No peer is given, so the whole channel gets
    // the message.
    post(wire::Encourage{m_layer.user().classId, wire::Encourage::kReward, toUserId}, QStringLiteral(": ") + toUserId,
         "sendEncourageMessage(toUserId:)");
}

void LearnIMSender::playSound(const QString &soundID)
{
    post(wire::PlaySound{m_layer.user().classId, soundID}, QStringLiteral(": ") + soundID,
         "sendPlaySoundMessage(soundID:)");
}

void LearnIMSender::pageChange(int64_t toPage, const std::optional<QString> &peer)
{
    const wire::PageChange change{m_layer.user().classId, toPage};
    // Both branches send the same data; the peer changes only the addressee and the log line.
    if (peer)
        post(change, QStringLiteral(": ") + *peer + QLatin1Char(':') + QString::number(toPage),
             "sendChangePageMessageTo(uid:page:)", peer);
    else
        post(change, QStringLiteral(": ") + QString::number(toPage), "sendChangePageMessage(toPage:)");
}

void LearnIMSender::stroke(int64_t atPage, int64_t color, const QList<uint64_t> &ptArray)
{
    const LearnUser &user = m_layer.user();
    const wire::StrokeMessage stroke{user.classId, atPage,
                                     wire::StrokeElement{atPage, color, ptArray, user.learnIMUserId, 3}};
    // Built only when the line is written: a stroke's points make it long.
    const auto detail = [&] {
        // The conversion to QString must happen here: a builder expression can refer to
        // temporaries that end with this statement.
        return QString(QLatin1Char(':') % QString::number(atPage) % QLatin1Char(':') % QString::number(color)
                       % QLatin1Char(':') % listText(ptArray));
    };
    const char *const function = "sendHighlighterMessage(atPage:color:ptArray:)";
    // The text the JSON writer would write, written directly: strokes are most of the traffic.
    if (const auto text = stroke.toEnvelopeText(user.learnIMUserId, m_layer.sequence)) {
        // Advanced only once the text exists. On the fallback post advances it instead, so a
        // stroke uses one number either way. It must come before logSend and sendMessage, which
        // both read the advanced value.
        ++m_layer.sequence;
        logSend(stroke.kType, detail, function);
        m_layer.sendMessage(*text);
        return;
    }
    // Reached when the stroke can't be written directly. post takes a finished string, so here the
    // detail is built even if the line is not written.
    post(stroke, detail(), function);
}

void LearnIMSender::erase(int64_t toPage)
{
    post(wire::PageErase{m_layer.user().classId, toPage}, QLatin1Char(':') + QString::number(toPage),
         "sendEraseMessage(toPage:)");
}

// Leaves the size empty; screenShareStart fills it in for the channel.
wire::ScreenShare LearnIMSender::screenShare(int64_t status) const
{
    // 0 while the whole screen is shared; a window, or nothing, is 1.
    return wire::ScreenShare{m_layer.user().classId, status, m_layer.user().shareWindowId() == 0 ? 0 : 1, std::nullopt};
}

void LearnIMSender::screenShareStart(const std::optional<QString> &peer)
{
    wire::ScreenShare share = screenShare(wire::ScreenShare::kStart);
    if (peer) {
        post(share, QLatin1Char(':') + *peer + QLatin1Char(':') + optional(share.shareType),
             "sendStartScreenShareMessageTo(uid:)", peer);
        return;
    }
    // Only the channel hears the size: a late joiner takes its own.
    share.size = QSizeF(m_layer.user().videoWidth, m_layer.user().videoHeight);
    post(share, QString(), "sendStartScreenShareMessage()");
}

void LearnIMSender::screenShareStop()
{
    // The share type is worked out from the user's window id at the time of this call, so a stop
    // sent after that id has changed carries the new type, not the one announced at the start.
    const wire::ScreenShare share = screenShare(wire::ScreenShare::kStop);
    post(share, QLatin1Char(':') + optional(share.shareType), "sendStopScreenShareMessage()");
}

void LearnIMSender::drawText(int64_t atPage, const QList<uint64_t> &rect, double fontSize, const QString &text,
                             int64_t color)
{
    post(wire::DrawText{m_layer.user().classId, atPage, fontSize, text, color, rect, std::nullopt},
         QLatin1Char(':') + text, "sendDrawTextMessage(atPage:ptArray:fontSize:text:color:)");
}

void LearnIMSender::highlightUser(const QString &uid, int64_t highlight)
{
    // The uid is part of the data and the message goes to the whole channel. Any value other than
    // kEnlarge is logged as the un-highlight operation.
    post(wire::HighlightUser{m_layer.user().classId, uid, highlight},
         QLatin1Char(':') + uid + QLatin1Char(':') + optional(highlight),
         highlight == wire::HighlightUser::kEnlarge ? "sendHighlightUserMessage(uid:)"
                                                    : "sendUnHighlightUserMessage(uid:)");
}

void LearnIMSender::permission(const QString &uid, int64_t enable, int64_t permissions)
{
    // The wire struct takes permissions before uid and enable last, unlike this method's
    // parameters. Both numbers are int64_t, so swapping them would still compile. The final uid is
    // the peer: only that account gets the message.
    post(wire::PermissionControl{m_layer.user().classId, permissions, uid, enable},
         QLatin1Char(':') + uid + QLatin1Char(':') + QString::number(enable) + QLatin1Char(':')
             + QString::number(permissions),
         "permissonControl(uid:enable:type:)", uid);
}
