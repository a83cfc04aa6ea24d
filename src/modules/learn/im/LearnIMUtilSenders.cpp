// The senders of LearnIMUtil: one envelope each, one info line each, then the text to the class
// channel or to one account.

#include "modules/learn/im/LearnIMUtil.h"

#include "general/utils/logger/Log.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/vendor/LearnVendorKit.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {
// Wraps a number the way the log lines show it: 1 becomes "Optional(1)". Used for log text only;
// the envelopes carry the bare number.
QString optional(int64_t value)
{
    return QStringLiteral("Optional(%1)").arg(value);
}

QString typeText(RawMessageType type)
{
    return optional(rawMessageTypeCode(type));
}

// Log form of a point list: 3 and 7 give "[3, 7]", and an empty list gives "[]". The values print
// as unsigned here, while pointArray writes them signed.
QString listText(const QList<uint64_t> &values)
{
    QStringList parts;
    parts.reserve(values.size());
    for (uint64_t value : values)
        parts.append(QString::number(value));
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// QJsonValue has no unsigned 64-bit form, so each packed point is cast to qint64. The bits are
// kept, but a value of 2^63 or more appears in the JSON as a negative number, and a reader has to
// cast it back.
QJsonArray pointArray(const QList<uint64_t> &points)
{
    QJsonArray array;
    for (uint64_t point : points)
        array.append(static_cast<qint64>(point));
    return array;
}

// A font size as the integer the message carries; a size with no integer form is sent as the
// size receivers assume when none is given.
qint64 fontSizeValue(double fontSize)
{
    // Just under 2^63 (about 9.22e18), because casting a double outside the qint64 range is
    // undefined behaviour. The isfinite test is needed as well: NaN fails both comparisons and
    // would otherwise reach the cast. So 17.8 gives 17, -0.5 gives 0, and NaN or 1e19 gives 14.
    constexpr double kLimit = 9.2e18;
    if (!std::isfinite(fontSize) || fontSize >= kLimit || fontSize <= -kLimit)
        return 14;
    return static_cast<qint64>(std::trunc(fontSize));
}

// The usual key for the class id inside "data". It does not fit everywhere: the sound message uses
// "strClassid" and the switch request "curclassID".
const QString kClassid = QStringLiteral("classid");
} // namespace

// First step of each sender: takes the common fields from messageAssemble and adds the numeric
// type code. "data" is still missing until finishEnvelope inserts it.
QJsonObject LearnIMUtil::beginEnvelope(RawMessageType type)
{
    QJsonObject envelope = messageAssemble();
    envelope.insert(QStringLiteral("type"), qint64(rawMessageTypeCode(type)));
    return envelope;
}

// Appends the current sequence, so "Optional(1): hi" with sequence 7 is logged as "Optional(1): hi
// -[7]". The file and line builtins are evaluated in this body and therefore name this helper; the
// function argument is what tells the senders apart in the log.
void LearnIMUtil::logSend(const QString &text, const char *function)
{
    logInfo(text + QStringLiteral(" -[") + QString::number(sequence) + QLatin1Char(']'), __builtin_FILE(), function,
            __builtin_LINE());
}

// Last step of each sender: adds "data", turns the envelope into text and picks the route. The
// route depends on whether peer is set, not on its content, so an empty but present id still takes
// the single-account path.
void LearnIMUtil::finishEnvelope(QJsonObject &envelope, const QJsonObject &data, const std::optional<QString> &peer)
{
    envelope.insert(QStringLiteral("data"), data);
    // Without a text nothing is sent and the caller is not told. The info line is already written
    // by then, and senders that return a sequence still return it, so neither proves that a
    // message left.
    const std::optional<QString> text = messageCompress(envelope);
    if (!text)
        return;
    if (peer)
        sendMessageToUserId(*peer, *text);
    else
        sendMessage(*text);
}

// Channel route. With any SDK type other than Agora the call does nothing, and the message is
// dropped without a log line.
void LearnIMUtil::sendMessage(const QString &msg)
{
    if (sdkType == SDKType::Agora)
        gateway()->agoraSendMessageByChannel(msg, sequence);
}

// Single-account route, with the same Agora condition as sendMessage. The sequence handed to the
// gateway is the member's value at this moment.
void LearnIMUtil::sendMessageToUserId(const QString &userId, const QString &msg)
{
    if (sdkType == SDKType::Agora)
        gateway()->agoraSendMessageToUser(userId, msg, sequence);
}

// Returns the member sequence as it stands after sending, which lets a caller refer to this
// message later. It is not a success code.
int64_t LearnIMUtil::sendPlainMessage(const QString &msg)
{
    constexpr auto type = RawMessageType::LEARN_MESSAGE_PLAIN;
    QJsonObject envelope = beginEnvelope(type);
    logSend(typeText(type) + QStringLiteral(": ") + msg, "sendPlainMessage(msg:)");
    const QJsonObject data{{kClassid, user->classId}, {QStringLiteral("nickname"), user->nickname},
                           {QStringLiteral("content"), msg}};
    finishEnvelope(envelope, data, std::nullopt);
    return sequence;
}

int64_t LearnIMUtil::sendImageMessage(const QString &url, const QString &backUrl)
{
    constexpr auto type = RawMessageType::LEARN_MESSAGE_IMAGE;
    QJsonObject envelope = beginEnvelope(type);
    logSend(typeText(type) + QStringLiteral(": ") + url + QLatin1Char(':') + backUrl, "sendImageMessage(url:backUrl:)");
    // This "type" is the file extension and sits inside "data", so it does not collide with the
    // envelope's numeric "type". "backurl" is written even when empty, because ChatImage::fromData
    // rejects data that lacks the key.
    const QJsonObject data{{QStringLiteral("url"), url},
                           {QStringLiteral("backurl"), backUrl},
                           {kClassid, user->classId},
                           {QStringLiteral("type"), QStringLiteral(".png")},
                           {QStringLiteral("md5"), QString()},
                           {QStringLiteral("nickname"), user->nickname},
                           {QStringLiteral("to"), QString()}};
    finishEnvelope(envelope, data, std::nullopt);
    return sequence;
}

void LearnIMUtil::sendSwitchClassAskMessage(const QString &switchClassId, const QString &pdfUrl)
{
    constexpr auto type = RawMessageType::LEARN_MESSAGE_SWITCH_ASK;
    QJsonObject envelope = beginEnvelope(type);
    logSend(typeText(type) + QStringLiteral(": ") + switchClassId + QLatin1Char(':') + pdfUrl,
            "sendSwitchClassAskMessage(switchClassId:pdfUrl:)");
    // There is no "classid" here: the present class travels as "curclassID" beside the target
    // class. SwitchClassAsk::fromData needs all three keys.
    const QJsonObject data{{QStringLiteral("curclassID"), user->classId},
                           {QStringLiteral("switchclassID"), switchClassId},
                           {QStringLiteral("PdfMainUrl"), pdfUrl}};
    finishEnvelope(envelope, data, std::nullopt);
}

// The caller's object becomes "data" unchanged. No class id or nickname is added, so whatever the
// receiver needs must already be in dict. The compact JSON form keeps the log entry on one line.
void LearnIMUtil::sendSwitchClassConfirmMessage(const QJsonObject &dict)
{
    constexpr auto type = RawMessageType::LEARN_MESSAGE_SWITCH_CONFIRM;
    QJsonObject envelope = beginEnvelope(type);
    logSend(typeText(type) + QStringLiteral(": ") + QString::fromUtf8(QJsonDocument(dict).toJson(QJsonDocument::Compact)),
            "sendSwitchClassConfirmMessage(dict:)");
    finishEnvelope(envelope, dict, std::nullopt);
}

void LearnIMUtil::sendEncourageMessage(const QString &toUserId)
{
    constexpr auto type = RawMessageType::LEARN_MESSAGE_ENCOURAGE;
    QJsonObject envelope = beginEnvelope(type);
    logSend(typeText(type) + QStringLiteral(": ") + toUserId, "sendEncourageMessage(toUserId:)");
    // Goes to the whole channel, with "uid" naming who is rewarded. The 1 is the value LearnIMWire
    // calls kReward, the only kind that is acted on.
    const QJsonObject data{{kClassid, user->classId}, {QStringLiteral("type"), 1}, {QStringLiteral("uid"), toUserId}};
    finishEnvelope(envelope, data, std::nullopt);
}

void LearnIMUtil::sendPlaySoundMessage(const QString &soundID)
{
    constexpr auto type = RawMessageType::LEARN_MESSAGE_PLAYSOUND;
    QJsonObject envelope = beginEnvelope(type);
    logSend(typeText(type) + QStringLiteral(": ") + soundID, "sendPlaySoundMessage(soundID:)");
    // The class id must be under "strClassid": classGateKey names that key for sounds, and
    // PlaySound::fromData returns nothing without it.
    const QJsonObject data{{QStringLiteral("strClassid"), user->classId}, {QStringLiteral("SoundID"), soundID}};
    finishEnvelope(envelope, data, std::nullopt);
}

// Moves the whole channel to a page. The number is passed on unchecked, so the caller must supply
// a page counted from 1.
void LearnIMUtil::sendChangePageMessage(int64_t toPage)
{
    constexpr auto type = RawMessageType::LEARN_MESSAGE_WHITEBOARD_PAGE;
    QJsonObject envelope = beginEnvelope(type);
    logSend(typeText(type) + QStringLiteral(": ") + QString::number(toPage), "sendChangePageMessage(toPage:)");
    const QJsonObject data{{kClassid, user->classId}, {QStringLiteral("toPage"), qint64(toPage)}};
    finishEnvelope(envelope, data, std::nullopt);
}

// Same type and data as sendChangePageMessage, but delivered to one account, leaving the rest of
// the channel on their page.
void LearnIMUtil::sendChangePageMessageTo(const QString &uid, int64_t page)
{
    constexpr auto type = RawMessageType::LEARN_MESSAGE_WHITEBOARD_PAGE;
    QJsonObject envelope = beginEnvelope(type);
    logSend(typeText(type) + QStringLiteral(": ") + uid + QLatin1Char(':') + QString::number(page),
            "sendChangePageMessageTo(uid:page:)");
    const QJsonObject data{{kClassid, user->classId}, {QStringLiteral("toPage"), qint64(page)}};
    finishEnvelope(envelope, data, uid);
}

void LearnIMUtil::sendHighlighterMessage(int64_t atPage, int64_t color, const QList<uint64_t> &ptArray)
{
    constexpr auto type = RawMessageType::LEARN_MESSAGE_WHITEBOARD_LINE_SEND;
    QJsonObject envelope = beginEnvelope(type);
    logSend(typeText(type) + QLatin1Char(':') + QString::number(atPage) + QLatin1Char(':') + QString::number(color)
                + QLatin1Char(':') + listText(ptArray),
            "sendHighlighterMessage(atPage:color:ptArray:)");
    // Not const, because "objectdetail" is added below once the stroke has been serialised. The
    // page is written twice, as "atPage" here and as "page" inside the stroke; both come from the
    // same argument.
    QJsonObject data{{kClassid, user->classId}, {QStringLiteral("atPage"), qint64(atPage)},
                     {QStringLiteral("objecttype"), 1}};
    const QJsonObject stroke{{QStringLiteral("version"), 2},
                             {QStringLiteral("color"), qint64(color)},
                             {QStringLiteral("page"), qint64(atPage)},
                             {QStringLiteral("type"), 1},
                             {QStringLiteral("size"), 3},
                             {QStringLiteral("owner"), user->learnIMUserId},
                             {QStringLiteral("ptArray"), pointArray(ptArray)}};
    // The stroke travels as a string of JSON inside the JSON, not as a nested object. The reading
    // side fetches "objectdetail" as a string and parses it separately, so a plain object there
    // would count as absent.
    const QByteArray detail =
        QJsonDocument(QJsonObject{{QStringLiteral("element"), stroke}}).toJson(QJsonDocument::Indented);
    data.insert(QStringLiteral("objectdetail"), QString::fromUtf8(detail));
    finishEnvelope(envelope, data, std::nullopt);
}

void LearnIMUtil::sendEraseMessage(int64_t toPage)
{
    constexpr auto type = RawMessageType::LEARN_MESSAGE_WHITEBOARD_ERASE;
    QJsonObject envelope = beginEnvelope(type);
    logSend(typeText(type) + QLatin1Char(':') + QString::number(toPage), "sendEraseMessage(toPage:)");
    // The data is identical to that of a page change; only the envelope's type makes it an erase.
    const QJsonObject data{{kClassid, user->classId}, {QStringLiteral("toPage"), qint64(toPage)}};
    finishEnvelope(envelope, data, std::nullopt);
}

// Reads shareWindowId at the moment of the call. A stop message therefore carries the type of the
// share being ended only while that field still holds its value.
int64_t LearnIMUtil::screenShareType() const
{
    // 0 while the whole screen is shared; a window, or nothing, is 1.
    return user->shareWindowId == 0 ? 0 : 1;
}

void LearnIMUtil::sendStartScreenShareMessage()
{
    constexpr auto type = RawMessageType::LEARN_MESSAGE_SCREENSHARE;
    QJsonObject envelope = beginEnvelope(type);
    logSend(typeText(type), "sendStartScreenShareMessage()");
    // The one screen share message that carries the video size, for the channel at large.
    // ScreenShare::fromData takes the size only when both width and height are numbers.
    const QJsonObject data{{QStringLiteral("type"), qint64(screenShareType())},
                           {QStringLiteral("status"), 1},
                           {kClassid, user->classId},
                           {QStringLiteral("width"), user->videoWidth},
                           {QStringLiteral("height"), user->videoHeight}};
    finishEnvelope(envelope, data, std::nullopt);
}

// Tells a single account about a running share. No width or height is sent, so the receiver's
// ScreenShare has an empty size.
void LearnIMUtil::sendStartScreenShareMessageTo(const QString &uid)
{
    constexpr auto type = RawMessageType::LEARN_MESSAGE_SCREENSHARE;
    QJsonObject envelope = beginEnvelope(type);
    const int64_t shareType = screenShareType();
    logSend(typeText(type) + QLatin1Char(':') + uid + QLatin1Char(':') + optional(shareType),
            "sendStartScreenShareMessageTo(uid:)");
    const QJsonObject data{{QStringLiteral("type"), qint64(shareType)}, {QStringLiteral("status"), 1},
                           {kClassid, user->classId}};
    finishEnvelope(envelope, data, uid);
}

void LearnIMUtil::sendStopScreenShareMessage()
{
    constexpr auto type = RawMessageType::LEARN_MESSAGE_SCREENSHARE;
    QJsonObject envelope = beginEnvelope(type);
    const int64_t shareType = screenShareType();
    logSend(typeText(type) + QLatin1Char(':') + optional(shareType), "sendStopScreenShareMessage()");
    // Status 0 marks the stop; otherwise the keys match the single-account start message.
    const QJsonObject data{{QStringLiteral("type"), qint64(shareType)}, {QStringLiteral("status"), 0},
                           {kClassid, user->classId}};
    finishEnvelope(envelope, data, std::nullopt);
}

void LearnIMUtil::sendDrawTextMessage(int64_t atPage, const QList<uint64_t> &ptArray, double fontSize,
                                      const QString &text, int64_t color)
{
    constexpr auto type = RawMessageType::LEARN_MESSAGE_DRAWTEXT;
    QJsonObject envelope = beginEnvelope(type);
    logSend(typeText(type) + QLatin1Char(':') + text, "sendDrawTextMessage(atPage:ptArray:fontSize:text:color:)");
    // "rect" holds the packed top-left and bottom-right points, in that order. The font size loses
    // its fraction, so 17.5 arrives as 17.
    const QJsonObject data{{kClassid, user->classId},
                           {QStringLiteral("page"), qint64(atPage)},
                           {QStringLiteral("fontSize"), fontSizeValue(fontSize)},
                           {QStringLiteral("text"), text},
                           {QStringLiteral("color"), qint64(color)},
                           {QStringLiteral("rect"), pointArray(ptArray)}};
    finishEnvelope(envelope, data, std::nullopt);
}

// Broadcast to the channel although it names one participant, so that the others can enlarge that
// video too. sendUnHighlightUserMessage sends the same keys with 0 to restore it.
void LearnIMUtil::sendHighlightUserMessage(const QString &uid)
{
    constexpr auto type = RawMessageType::LEARN_HIGHLIGHT_USER;
    QJsonObject envelope = beginEnvelope(type);
    logSend(typeText(type) + QLatin1Char(':') + uid + QLatin1Char(':') + optional(1), "sendHighlightUserMessage(uid:)");
    const QJsonObject data{{kClassid, user->classId}, {QStringLiteral("uid"), uid}, {QStringLiteral("highlight"), 1}};
    finishEnvelope(envelope, data, std::nullopt);
}

void LearnIMUtil::sendUnHighlightUserMessage(const QString &uid)
{
    constexpr auto type = RawMessageType::LEARN_HIGHLIGHT_USER;
    QJsonObject envelope = beginEnvelope(type);
    logSend(typeText(type) + QLatin1Char(':') + uid + QLatin1Char(':') + optional(0),
            "sendUnHighlightUserMessage(uid:)");
    const QJsonObject data{{kClassid, user->classId}, {QStringLiteral("uid"), uid}, {QStringLiteral("highlight"), 0}};
    finishEnvelope(envelope, data, std::nullopt);
}

// Shared by the four switches below and sent to the affected account alone. The type argument is a
// permission bit mask, not a message type, which is why the message type is held in code.
// Receivers treat enable 1 as a grant and other values as a withdrawal.
void LearnIMUtil::permissonControl(const QString &uid, int64_t enable, int64_t type)
{
    constexpr auto code = RawMessageType::LEARN_PERMISSON_CONTROL;
    QJsonObject envelope = beginEnvelope(code);
    logSend(typeText(code) + QLatin1Char(':') + uid + QLatin1Char(':') + QString::number(enable) + QLatin1Char(':')
                + QString::number(type),
            "permissonControl(uid:enable:type:)");
    const QJsonObject data{{kClassid, user->classId},
                           {QStringLiteral("type"), qint64(type)},
                           {QStringLiteral("uid"), uid},
                           {QStringLiteral("enabled"), qint64(enable)}};
    finishEnvelope(envelope, data, uid);
}

// 8 is the audio bit (kPermissionAudio); 1 grants it and 0 withdraws it.
void LearnIMUtil::sendEnableRemoteAudioMessage(const QString &uid) { permissonControl(uid, 1, 8); }

void LearnIMUtil::sendDisableRemoteAudioMessage(const QString &uid) { permissonControl(uid, 0, 8); }

// 1 as the last argument is the whiteboard bit (kPermissionWhiteboard), not a second "enabled"
// flag.
void LearnIMUtil::sendEnableRemoteDrawLineMessage(const QString &uid) { permissonControl(uid, 1, 1); }

void LearnIMUtil::sendDisableRemoteDrawLineMessage(const QString &uid) { permissonControl(uid, 0, 1); }
