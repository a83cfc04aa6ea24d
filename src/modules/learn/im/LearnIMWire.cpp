/*
 * Translates classroom messages between typed structs and JSON. On the way out a struct's toData
 * fills Envelope::data, and Envelope::toJson adds the header and type code around it. On the way
 * in Envelope::fromJson checks the type and extracts "data", after which the caller hands that
 * object to the fromData of the matching struct. A missing required key makes the read return
 * nothing, while a missing optional key gets a default. Chat texts also have a faster route that
 * scans the raw text without building JSON objects. The functions share nothing but constant key
 * names.
 */
#include "modules/learn/im/LearnIMWire.h"

#include "modules/learn/im/LearnIMTextScanner.h"

#include <cmath>

namespace LearnIMWire {

namespace {
// Keys used by several messages are named once, so that a toData and its fromData cannot differ by
// a typing slip. Some keys have different meanings per message: "type" is the message code in the
// envelope but a file extension, share type, permission mask or reward kind inside "data".
const QString kClassid = QStringLiteral("classid");
const QString kTypeKey = QStringLiteral("type");
const QString kUid = QStringLiteral("uid");
const QString kToPage = QStringLiteral("toPage");
const QString kPage = QStringLiteral("page");
const QString kColor = QStringLiteral("color");
const QString kObjectDetail = QStringLiteral("objectdetail");

// A font size as the integer the message carries; a size with no integer form is sent as the
// size receivers assume when none is given.
qint64 fontSizeValue(double fontSize)
{
    // Kept slightly below 2^63 so that the cast to qint64 stays defined. Infinity, NaN and sizes
    // beyond the limit become the default 14, while 17.8 is cut to 17.
    constexpr double kLimit = 9.2e18;
    if (!std::isfinite(fontSize) || fontSize >= kLimit || fontSize <= -kLimit)
        return static_cast<qint64>(kDefaultFontSize);
    return static_cast<qint64>(std::trunc(fontSize));
}
} // namespace

// Tells the caller which key to compare with its own class id before acting. A new type that must
// be class-gated has to be added to the list; otherwise it falls to the default and is reported as
// having no gate.
std::optional<QString> classGateKey(RawMessageType type)
{
    switch (type) {
    case RawMessageType::LEARN_MESSAGE_PLAYSOUND:
        return QStringLiteral("strClassid");
    case RawMessageType::LEARN_MESSAGE_WHITEBOARD_PAGE:
    case RawMessageType::LEARN_MESSAGE_WHITEBOARD_ERASE:
    case RawMessageType::LEARN_MESSAGE_WHITEBOARD_LINE_SEND:
    case RawMessageType::LEARN_MESSAGE_DRAWTEXT:
    case RawMessageType::LEARN_MESSAGE_SCREENSHARE:
    case RawMessageType::LEARN_PERMISSON_CONTROL:
    case RawMessageType::LEARN_MESSAGE_ENCOURAGE:
    case RawMessageType::LEARN_HIGHLIGHT_USER:
        return kClassid;
    // Chat texts, pictures and the class switch messages end up here, as does any type not listed
    // above.
    default:
        return std::nullopt;
    }
}

// ---- envelope -----------------------------------------------------------------------

QJsonObject Envelope::header(const QString &sender, int64_t sequence)
{
    // "src" and "version" are constants that fromJson does not look at, so changing them here does
    // not make this reader refuse a message.
    return QJsonObject{{QStringLiteral("sender"), sender},
                       {QStringLiteral("sequence"), qint64(sequence)},
                       {QStringLiteral("src"), qint64(kSrc)},
                       {QStringLiteral("version"), qint64(kVersion)}};
}

QJsonObject Envelope::toJson() const
{
    QJsonObject envelope = header(sender, sequence);
    envelope.insert(kTypeKey, qint64(rawMessageTypeCode(type)));
    // Written even when empty, because fromJson refuses an envelope without a "data" object.
    envelope.insert(QStringLiteral("data"), data);
    return envelope;
}

std::optional<Envelope> Envelope::fromJson(const QJsonObject &envelope)
{
    // A missing, non-integer, negative or unknown code rejects the whole envelope, so result.type
    // always holds a known message type.
    const auto code = readInteger(envelope, kTypeKey);
    if (!code || *code < 0)
        return std::nullopt;
    const auto type = rawMessageTypeFromCode(*code);
    if (!type)
        return std::nullopt;
    auto data = readObject(envelope, QStringLiteral("data"));
    if (!data)
        return std::nullopt;
    Envelope result;
    result.type = *type;
    result.data = std::move(*data);
    // Not read on receipt; kept so that a read envelope compares equal to the one written.
    result.sender = readString(envelope, QStringLiteral("sender")).value_or(QString());
    result.sequence = readInteger(envelope, QStringLiteral("sequence")).value_or(0);
    return result;
}

// ---- chat, class switching, sounds -----------------------------------------------------------

QJsonObject ChatText::toData() const
{
    return {{kClassid, classId}, {QStringLiteral("nickname"), nickname}, {QStringLiteral("content"), content}};
}

// Only the content is required. A missing class id or nickname becomes an empty string, so an
// incomplete sender does not cost the message.
std::optional<ChatText> ChatText::fromData(const QJsonObject &data)
{
    auto content = readString(data, QStringLiteral("content"));
    if (!content)
        return std::nullopt;
    return ChatText{readString(data, kClassid).value_or(QString()),
                    readString(data, QStringLiteral("nickname")).value_or(QString()), std::move(*content)};
}

// Fills a local ChatText while scanning, so a scan that fails halfway leaves nothing behind and
// the caller can fall back to fromJson and fromData. The rule matches fromData: content must be
// present, the other two may be missing.
std::optional<ChatText> ChatText::fromEnvelopeText(const QString &text)
{
    TextScanner scanner(text);
    ChatText chat;
    const bool read = scanner.envelope(rawMessageTypeCode(kType), [&] {
        unsigned seen = 0;
        // Unknown or repeated keys go to the JSON reader.
        return scanner.object(&seen, [&](QStringView key) -> unsigned {
            // One bit per known key, collected in seen. Content plus nickname gives 1 + 4 = 5 and
            // passes the final test for bit 1; class id plus nickname gives 6 and fails it.
            const unsigned bit = key == u"content" ? 1 : key == u"classid" ? 2 : key == u"nickname" ? 4 : 0;
            // An unknown key also selects nickname here, but nothing is written to it: the next
            // line tests bit first and returns 0 before the string is read.
            QString *field = bit == 1 ? &chat.content : bit == 2 ? &chat.classId : &chat.nickname;
            return bit != 0 && scanner.escapedString(field) ? bit : 0;
        }) && (seen & 1) == 1;
    });
    if (!read)
        return std::nullopt;
    return chat;
}

QJsonObject ChatImage::toData() const
{
    return {{QStringLiteral("url"), url}, {QStringLiteral("backurl"), backUrl}, {kClassid, classId},
            {kTypeKey, fileType},         {QStringLiteral("md5"), md5},         {QStringLiteral("nickname"), nickname},
            {QStringLiteral("to"), to}};
}

std::optional<ChatImage> ChatImage::fromData(const QJsonObject &data)
{
    auto url = readString(data, QStringLiteral("url"));
    auto backUrl = readString(data, QStringLiteral("backurl"));
    if (!url || !backUrl)
        return std::nullopt;
    // An absent file type reads as empty, not as ".png": the member's default does not apply when
    // a value is passed for it.
    return ChatImage{std::move(*url),
                     std::move(*backUrl),
                     readString(data, kClassid).value_or(QString()),
                     readString(data, kTypeKey).value_or(QString()),
                     readString(data, QStringLiteral("md5")).value_or(QString()),
                     readString(data, QStringLiteral("nickname")).value_or(QString()),
                     readString(data, QStringLiteral("to")).value_or(QString())};
}

QJsonObject SwitchClassRequest::toData() const
{
    return {{QStringLiteral("switchclassID"), switchClassId}, {QStringLiteral("PdfMainUrl"), pdfUrl}};
}

std::optional<SwitchClassRequest> SwitchClassRequest::fromData(const QJsonObject &data)
{
    auto switchClassId = readString(data, QStringLiteral("switchclassID"));
    auto pdfUrl = readString(data, QStringLiteral("PdfMainUrl"));
    if (!switchClassId || !pdfUrl)
        return std::nullopt;
    return SwitchClassRequest{std::move(*switchClassId), std::move(*pdfUrl)};
}

QJsonObject SwitchClassAsk::toData() const
{
    return {{QStringLiteral("curclassID"), currentClassId},
            {QStringLiteral("switchclassID"), switchClassId},
            {QStringLiteral("PdfMainUrl"), pdfUrl}};
}

// Reads the two shared keys through SwitchClassRequest, so a change to what that struct requires
// also changes what is accepted here.
std::optional<SwitchClassAsk> SwitchClassAsk::fromData(const QJsonObject &data)
{
    auto current = readString(data, QStringLiteral("curclassID"));
    auto request = SwitchClassRequest::fromData(data);
    if (!current || !request)
        return std::nullopt;
    return SwitchClassAsk{std::move(*current), std::move(request->switchClassId), std::move(request->pdfUrl)};
}

QJsonObject PlaySound::toData() const
{
    return {{QStringLiteral("strClassid"), classId}, {QStringLiteral("SoundID"), soundId}};
}

std::optional<PlaySound> PlaySound::fromData(const QJsonObject &data)
{
    auto classId = readString(data, QStringLiteral("strClassid"));
    auto soundId = readString(data, QStringLiteral("SoundID"));
    if (!classId || !soundId)
        return std::nullopt;
    return PlaySound{std::move(*classId), std::move(*soundId)};
}

// ---- pages -----------------------------------------------------------------------------------

QJsonObject PageChange::toData() const
{
    return {{kClassid, classId}, {kToPage, qint64(toPage)}};
}

// Both keys are required, but the page number is not range-checked: a 0 or a negative value is
// returned as it came, and the caller has to deal with it.
std::optional<PageChange> PageChange::fromData(const QJsonObject &data)
{
    auto classId = readString(data, kClassid);
    const auto toPage = readInteger(data, kToPage);
    if (!classId || !toPage)
        return std::nullopt;
    return PageChange{std::move(*classId), *toPage};
}

// Uses PageChange for both writing and reading because the data is the same. Only kType keeps the
// two apart, so a key added to PageChange would appear in erase messages as well.
QJsonObject PageErase::toData() const
{
    return PageChange{classId, toPage}.toData();
}

std::optional<PageErase> PageErase::fromData(const QJsonObject &data)
{
    auto page = PageChange::fromData(data);
    if (!page)
        return std::nullopt;
    return PageErase{std::move(page->classId), page->toPage};
}

// ---- texts -----------------------------------------------------------------------------------

QJsonObject DrawText::toData() const
{
    // The stroke is left out and the font size is truncated, so a DrawText with a stroke or a size
    // such as 17.5 does not compare equal after a write and a read.
    return {{kClassid, classId},
            {kPage, qint64(page)},
            {QStringLiteral("fontSize"), fontSizeValue(fontSize)},
            {QStringLiteral("text"), text},
            {kColor, qint64(color)},
            {QStringLiteral("rect"), writePoints(rect)}};
}

std::optional<DrawText> DrawText::fromData(const QJsonObject &data)
{
    auto classId = readString(data, kClassid);
    const auto page = readInteger(data, kPage);
    const auto color = readInteger(data, kColor);
    auto rect = readPoints(data, QStringLiteral("rect"));
    if (!classId || !page || !color || !rect)
        return std::nullopt;
    // The values follow the member order of the struct. Page and color are both int64_t, so
    // swapping them would still compile. Size and text are optional and fall back to 14 and an
    // empty string; the number of points in rect is not checked.
    DrawText text{std::move(*classId),
                  *page,
                  readNumber(data, QStringLiteral("fontSize")).value_or(kDefaultFontSize),
                  readString(data, QStringLiteral("text")).value_or(QString()),
                  *color,
                  std::move(*rect),
                  std::nullopt};
    // An embedded stroke that does not parse is dropped silently: the text still counts.
    if (const auto detail = readString(data, kObjectDetail))
        text.stroke = StrokeElement::fromDetail(*detail);
    return text;
}

// ---- screen sharing, permissions, rewards, highlighting --------------------------------------

QJsonObject ScreenShare::toData() const
{
    QJsonObject data{{kTypeKey, qint64(shareType)}, {QStringLiteral("status"), qint64(status)}, {kClassid, classId}};
    // Width and height are written as a pair or not at all, which matches the reader.
    if (size) {
        data.insert(QStringLiteral("width"), size->width());
        data.insert(QStringLiteral("height"), size->height());
    }
    return data;
}

std::optional<ScreenShare> ScreenShare::fromData(const QJsonObject &data)
{
    auto classId = readString(data, kClassid);
    const auto status = readInteger(data, QStringLiteral("status"));
    if (!classId || !status)
        return std::nullopt;
    // A message without a share type counts as a window share (1). If only one of width and height
    // is a number, size stays empty and the message is still accepted.
    ScreenShare share{std::move(*classId), *status, readInteger(data, kTypeKey).value_or(1), std::nullopt};
    const auto width = readNumber(data, QStringLiteral("width"));
    const auto height = readNumber(data, QStringLiteral("height"));
    if (width && height)
        share.size = QSizeF(*width, *height);
    return share;
}

QJsonObject PermissionControl::toData() const
{
    return {{kClassid, classId},
            {kTypeKey, qint64(permissions)},
            {kUid, uid},
            {QStringLiteral("enabled"), qint64(enabled)}};
}

// All four keys are required, but their values are not judged here. grants() accepts only 1, so an
// enabled of 2 withdraws, and concerns() tests single bits, so a mask of 9 covers both whiteboard
// (1) and audio (8).
std::optional<PermissionControl> PermissionControl::fromData(const QJsonObject &data)
{
    auto classId = readString(data, kClassid);
    const auto permissions = readInteger(data, kTypeKey);
    auto uid = readString(data, kUid);
    const auto enabled = readInteger(data, QStringLiteral("enabled"));
    if (!classId || !permissions || !uid || !enabled)
        return std::nullopt;
    return PermissionControl{std::move(*classId), *permissions, std::move(*uid), *enabled};
}

QJsonObject Encourage::toData() const
{
    return {{kClassid, classId}, {kTypeKey, qint64(kind)}, {kUid, uid}};
}

// Any integer kind is accepted, so a caller must compare it with kReward before giving a reward.
std::optional<Encourage> Encourage::fromData(const QJsonObject &data)
{
    auto classId = readString(data, kClassid);
    const auto kind = readInteger(data, kTypeKey);
    auto uid = readString(data, kUid);
    if (!classId || !kind || !uid)
        return std::nullopt;
    return Encourage{std::move(*classId), *kind, std::move(*uid)};
}

QJsonObject HighlightUser::toData() const
{
    return {{kClassid, classId}, {kUid, uid}, {QStringLiteral("highlight"), qint64(highlight)}};
}

// The highlight value is passed through as read; telling kEnlarge from kRestore, and handling
// other numbers, is up to the caller.
std::optional<HighlightUser> HighlightUser::fromData(const QJsonObject &data)
{
    auto classId = readString(data, kClassid);
    auto uid = readString(data, kUid);
    const auto highlight = readInteger(data, QStringLiteral("highlight"));
    if (!classId || !uid || !highlight)
        return std::nullopt;
    return HighlightUser{std::move(*classId), std::move(*uid), *highlight};
}

} // namespace LearnIMWire
