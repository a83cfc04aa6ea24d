#pragma once
// The classroom's signalling messages as typed values: one struct per message type, with the
// "data" object it writes (toData) and reads (fromData) side by side, so that what the senders
// write and what the dispatcher reads cannot drift apart.
//
// Reading is strict: a key holding another JSON kind counts as absent, and a message without one
// of its required keys reads as nothing. Keys a peer adds beyond these are ignored. Pages count
// from 1; colours and points are packed (LearnIMEncoding) exactly as they travel.

#include "modules/learn/im/LearnIMWireRead.h"
#include "modules/learn/im/LearnIMWireStroke.h"
#include "modules/learn/im/RawMessageType.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>

namespace LearnIMWire {

// The permission bits of a permission switch.
inline constexpr int64_t kPermissionWhiteboard = 1;
inline constexpr int64_t kPermissionAudio = 8;

// The font size receivers assume when a text carries none.
inline constexpr double kDefaultFontSize = 14.0;

// The key of "data" that a class-gated type must fill with the receiver's class id; nothing for
// the types acted on whatever class they name (and for those never acted on).
std::optional<QString> classGateKey(RawMessageType type);

// ---- envelope ----
struct Envelope
{
    QString sender;
    int64_t sequence = 0;
    RawMessageType type = RawMessageType::LEARN_MESSAGE_PLAIN;
    QJsonObject data;

    static constexpr int64_t kSrc = 6;
    static constexpr int64_t kVersion = 2;

    // The fixed keys and "sender" and "sequence"; "type" and "data" are added by toJson.
    static QJsonObject header(const QString &sender, int64_t sequence);
    QJsonObject toJson() const;
    // Only "type" (a known code) and "data" (an object) are read; the sender is not taken from here.
    static std::optional<Envelope> fromJson(const QJsonObject &envelope);
    bool operator==(const Envelope &) const = default;
};

// ---- type 1: chat text ----
struct ChatText
{
    static constexpr RawMessageType kType = RawMessageType::LEARN_MESSAGE_PLAIN;
    QString classId;
    QString nickname;
    QString content; // required
    QJsonObject toData() const;
    static std::optional<ChatText> fromData(const QJsonObject &data);
    // A whole envelope of a chat text in the senders' shape, read straight from its text;
    // nothing for any other text, which the JSON reader then reads (a text may be a megabyte).
    static std::optional<ChatText> fromEnvelopeText(const QString &text);
    bool operator==(const ChatText &) const = default;
};

// ---- type 2: chat picture ----
struct ChatImage
{
    static constexpr RawMessageType kType = RawMessageType::LEARN_MESSAGE_IMAGE;
    QString url;     // required
    QString backUrl; // required, may be empty
    QString classId;
    QString fileType = QStringLiteral(".png");
    QString md5;
    QString nickname;
    QString to;
    QJsonObject toData() const;
    static std::optional<ChatImage> fromData(const QJsonObject &data);
    bool operator==(const ChatImage &) const = default;
};

// ---- type 101: a student's request to switch class (received only) ----
struct SwitchClassRequest
{
    static constexpr RawMessageType kType = RawMessageType::LEARN_MESSAGE_ASK;
    QString switchClassId; // required
    QString pdfUrl;        // required
    QJsonObject toData() const;
    static std::optional<SwitchClassRequest> fromData(const QJsonObject &data);
    bool operator==(const SwitchClassRequest &) const = default;
};

// ---- type 105: the teacher's request to switch class (sent only) ----
struct SwitchClassAsk
{
    static constexpr RawMessageType kType = RawMessageType::LEARN_MESSAGE_SWITCH_ASK;
    QString currentClassId;
    QString switchClassId;
    QString pdfUrl;
    QJsonObject toData() const;
    static std::optional<SwitchClassAsk> fromData(const QJsonObject &data);
    bool operator==(const SwitchClassAsk &) const = default;
};

// ---- type 106: a switch confirmation; the data is the caller's object, carried whole ----
struct SwitchClassConfirm
{
    static constexpr RawMessageType kType = RawMessageType::LEARN_MESSAGE_SWITCH_CONFIRM;
    QJsonObject data;
    QJsonObject toData() const { return data; }
    static std::optional<SwitchClassConfirm> fromData(const QJsonObject &data) { return SwitchClassConfirm{data}; }
    bool operator==(const SwitchClassConfirm &) const = default;
};

// ---- type 108: play a sound (class-gated on "strClassid") ----
struct PlaySound
{
    static constexpr RawMessageType kType = RawMessageType::LEARN_MESSAGE_PLAYSOUND;
    QString classId; // required
    QString soundId; // required
    QJsonObject toData() const;
    static std::optional<PlaySound> fromData(const QJsonObject &data);
    bool operator==(const PlaySound &) const = default;
};

// ---- types 301 and 303: a page change and a page erase ----
struct PageChange
{
    static constexpr RawMessageType kType = RawMessageType::LEARN_MESSAGE_WHITEBOARD_PAGE;
    QString classId;    // required
    int64_t toPage = 1; // required
    QJsonObject toData() const;
    static std::optional<PageChange> fromData(const QJsonObject &data);
    bool operator==(const PageChange &) const = default;
};

struct PageErase
{
    static constexpr RawMessageType kType = RawMessageType::LEARN_MESSAGE_WHITEBOARD_ERASE;
    QString classId;    // required
    int64_t toPage = 1; // required
    QJsonObject toData() const;
    static std::optional<PageErase> fromData(const QJsonObject &data);
    bool operator==(const PageErase &) const = default;
};

// ---- type 304: a text placed on a page ----
struct DrawText
{
    static constexpr RawMessageType kType = RawMessageType::LEARN_MESSAGE_DRAWTEXT;
    QString classId;                    // required
    int64_t page = 1;                   // required
    double fontSize = kDefaultFontSize; // written as an integer
    QString text;
    int64_t color = 0;                   // required
    QList<uint64_t> rect;                // required: top-left and bottom-right, packed
    std::optional<StrokeElement> stroke; // never written; delivered after the text when present
    QJsonObject toData() const;
    static std::optional<DrawText> fromData(const QJsonObject &data);
    bool operator==(const DrawText &) const = default;
};

// ---- type 401: screen sharing started or stopped ----
struct ScreenShare
{
    static constexpr RawMessageType kType = RawMessageType::LEARN_MESSAGE_SCREENSHARE;
    static constexpr int64_t kStop = 0;
    static constexpr int64_t kStart = 1;
    QString classId;            // required
    int64_t status = kStart;    // required
    int64_t shareType = 1;      // 0 the whole screen, 1 a window
    std::optional<QSizeF> size; // start messages to the channel only; read when both are numbers
    QJsonObject toData() const;
    static std::optional<ScreenShare> fromData(const QJsonObject &data);
    bool operator==(const ScreenShare &) const = default;
};

// ---- type 402: a permission switch for one participant ----
struct PermissionControl
{
    static constexpr RawMessageType kType = RawMessageType::LEARN_PERMISSON_CONTROL;
    QString classId;         // required
    int64_t permissions = 0; // required: kPermissionWhiteboard | kPermissionAudio
    QString uid;             // required
    int64_t enabled = 0;     // required: 1 grants, anything else withdraws
    bool grants() const { return enabled == 1; }
    bool concerns(int64_t bit) const { return (permissions & bit) != 0; }
    QJsonObject toData() const;
    static std::optional<PermissionControl> fromData(const QJsonObject &data);
    bool operator==(const PermissionControl &) const = default;
};

// ---- type 403: a reward ----
struct Encourage
{
    static constexpr RawMessageType kType = RawMessageType::LEARN_MESSAGE_ENCOURAGE;
    static constexpr int64_t kReward = 1;
    QString classId;        // required
    int64_t kind = kReward; // required; only a reward is acted on
    QString uid;            // required
    QJsonObject toData() const;
    static std::optional<Encourage> fromData(const QJsonObject &data);
    bool operator==(const Encourage &) const = default;
};

// ---- type 404: enlarge or restore a participant's video ----
struct HighlightUser
{
    static constexpr RawMessageType kType = RawMessageType::LEARN_HIGHLIGHT_USER;
    static constexpr int64_t kRestore = 0;
    static constexpr int64_t kEnlarge = 1;
    QString classId;              // required
    QString uid;                  // required
    int64_t highlight = kEnlarge; // required
    QJsonObject toData() const;
    static std::optional<HighlightUser> fromData(const QJsonObject &data);
    bool operator==(const HighlightUser &) const = default;
};

} // namespace LearnIMWire
