#include "modules/learn/im/LearnIMWire.h"

#include "modules/learn/im/LearnIMEncoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <limits>

namespace LearnIMWire {

namespace {
const QString kClassid = QStringLiteral("classid");
const QString kTypeKey = QStringLiteral("type");
const QString kUid = QStringLiteral("uid");
const QString kToPage = QStringLiteral("toPage");
const QString kPage = QStringLiteral("page");
const QString kColor = QStringLiteral("color");
const QString kPtArray = QStringLiteral("ptArray");
const QString kObjectDetail = QStringLiteral("objectdetail");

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
    constexpr double kLimit = 9.2e18;
    if (!std::isfinite(fontSize) || fontSize >= kLimit || fontSize <= -kLimit)
        return static_cast<qint64>(kDefaultFontSize);
    return static_cast<qint64>(std::trunc(fontSize));
}
} // namespace

// ---- strict readers --------------------------------------------------------------------------

std::optional<int64_t> readInteger(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    // Whole numbers that fit are read exactly; others lose their fraction.
    if (const qint64 exact = value.toInteger(std::numeric_limits<qint64>::min());
        exact != std::numeric_limits<qint64>::min())
        return exact;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number >= 9.2e18 || number <= -9.2e18)
        return std::nullopt;
    return static_cast<int64_t>(std::trunc(number));
}

std::optional<double> readNumber(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

std::optional<QString> readString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QJsonObject> readObject(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

std::optional<QList<uint64_t>> readPoints(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    QList<uint64_t> list;
    list.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isDouble())
            return std::nullopt;
        const double number = std::trunc(element.toDouble());
        if (!(number >= 0.0 && number <= 4294967295.0))
            return std::nullopt;
        list.append(static_cast<uint64_t>(number));
    }
    return list;
}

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
    default:
        return std::nullopt;
    }
}

// ---- envelope and text -----------------------------------------------------------------------

QJsonObject Envelope::header(const QString &sender, int64_t sequence)
{
    return QJsonObject{{QStringLiteral("sender"), sender},
                       {QStringLiteral("sequence"), qint64(sequence)},
                       {QStringLiteral("src"), qint64(kSrc)},
                       {QStringLiteral("version"), qint64(kVersion)}};
}

QJsonObject Envelope::toJson() const
{
    QJsonObject envelope = header(sender, sequence);
    envelope.insert(kTypeKey, qint64(rawMessageTypeCode(type)));
    envelope.insert(QStringLiteral("data"), data);
    return envelope;
}

std::optional<Envelope> Envelope::fromJson(const QJsonObject &envelope)
{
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

QString toText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

std::optional<QJsonObject> objectFromText(const QString &text, bool *parsed, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    const bool ok = parseError.error == QJsonParseError::NoError;
    if (parsed)
        *parsed = ok;
    if (!ok) {
        if (error)
            *error = parseError.errorString();
        return std::nullopt;
    }
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// ---- chat, class switching, sounds -----------------------------------------------------------

QJsonObject ChatText::toData() const
{
    return {{kClassid, classId}, {QStringLiteral("nickname"), nickname}, {QStringLiteral("content"), content}};
}

std::optional<ChatText> ChatText::fromData(const QJsonObject &data)
{
    auto content = readString(data, QStringLiteral("content"));
    if (!content)
        return std::nullopt;
    return ChatText{readString(data, kClassid).value_or(QString()),
                    readString(data, QStringLiteral("nickname")).value_or(QString()), std::move(*content)};
}

QJsonObject ChatImage::toData() const
{
    return {{QStringLiteral("url"), url},       {QStringLiteral("backurl"), backUrl},
            {kClassid, classId},                {kTypeKey, fileType},
            {QStringLiteral("md5"), md5},       {QStringLiteral("nickname"), nickname},
            {QStringLiteral("to"), to}};
}

std::optional<ChatImage> ChatImage::fromData(const QJsonObject &data)
{
    auto url = readString(data, QStringLiteral("url"));
    auto backUrl = readString(data, QStringLiteral("backurl"));
    if (!url || !backUrl)
        return std::nullopt;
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

std::optional<PageChange> PageChange::fromData(const QJsonObject &data)
{
    auto classId = readString(data, kClassid);
    const auto toPage = readInteger(data, kToPage);
    if (!classId || !toPage)
        return std::nullopt;
    return PageChange{std::move(*classId), *toPage};
}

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

// ---- strokes ---------------------------------------------------------------------------------

QJsonObject StrokeElement::toJson() const
{
    return {{QStringLiteral("version"), 2}, {kColor, qint64(color)},        {kPage, qint64(page)},
            {kTypeKey, 1},                     {QStringLiteral("size"), qint64(size)},
            {QStringLiteral("owner"), owner}, {kPtArray, pointArray(ptArray)}};
}

std::optional<StrokeElement> StrokeElement::fromJson(const QJsonObject &element)
{
    const auto page = readInteger(element, kPage);
    const auto color = readInteger(element, kColor);
    auto ptArray = readPoints(element, kPtArray);
    if (!page || !color || !ptArray)
        return std::nullopt;
    return StrokeElement{*page, *color, std::move(*ptArray),
                         readString(element, QStringLiteral("owner")).value_or(QString()),
                         readInteger(element, QStringLiteral("size")).value_or(3)};
}

QString StrokeElement::toDetail() const
{
    return toText(QJsonObject{{QStringLiteral("element"), toJson()}});
}

std::optional<StrokeElement> StrokeElement::fromDetail(const QString &detail, bool *parsed)
{
    const auto document = objectFromText(detail, parsed);
    if (!document)
        return std::nullopt;
    const auto element = readObject(*document, QStringLiteral("element"));
    if (!element)
        return std::nullopt;
    return fromJson(*element);
}

StrokeElement Stroke::pack() const
{
    StrokeElement element;
    element.page = page;
    element.color = LearnIMEncoding::packColor(color);
    element.ptArray.reserve(points.size());
    for (const QPointF &point : points)
        element.ptArray.append(LearnIMEncoding::packPoint(point.x(), point.y()));
    element.owner = owner;
    element.size = static_cast<int64_t>(std::lround(width));
    return element;
}

Stroke Stroke::unpack(const StrokeElement &element)
{
    Stroke stroke;
    stroke.page = element.page;
    stroke.color = LearnIMEncoding::unpackColor(static_cast<uint64_t>(element.color));
    stroke.width = static_cast<double>(element.size);
    stroke.points.reserve(element.ptArray.size());
    for (uint64_t point : element.ptArray)
        stroke.points.append(LearnIMEncoding::unpackPoint(point));
    stroke.owner = element.owner;
    return stroke;
}

QJsonObject StrokeMessage::toData() const
{
    return {{kClassid, classId},
            {QStringLiteral("atPage"), qint64(atPage)},
            {QStringLiteral("objecttype"), 1},
            {kObjectDetail, element.toDetail()}};
}

std::optional<StrokeMessage> StrokeMessage::fromData(const QJsonObject &data, bool *detailParsed)
{
    if (detailParsed)
        *detailParsed = true;
    auto classId = readString(data, kClassid);
    const auto objectType = readInteger(data, QStringLiteral("objecttype"));
    const auto detail = readString(data, kObjectDetail);
    if (!classId || objectType != 1 || !detail)
        return std::nullopt;
    auto element = StrokeElement::fromDetail(*detail, detailParsed);
    if (!element)
        return std::nullopt;
    const int64_t atPage = readInteger(data, QStringLiteral("atPage")).value_or(element->page);
    return StrokeMessage{std::move(*classId), atPage, std::move(*element)};
}

// ---- texts -----------------------------------------------------------------------------------

QJsonObject DrawText::toData() const
{
    return {{kClassid, classId},
            {kPage, qint64(page)},
            {QStringLiteral("fontSize"), fontSizeValue(fontSize)},
            {QStringLiteral("text"), text},
            {kColor, qint64(color)},
            {QStringLiteral("rect"), pointArray(rect)}};
}

std::optional<DrawText> DrawText::fromData(const QJsonObject &data)
{
    auto classId = readString(data, kClassid);
    const auto page = readInteger(data, kPage);
    const auto color = readInteger(data, kColor);
    auto rect = readPoints(data, QStringLiteral("rect"));
    if (!classId || !page || !color || !rect)
        return std::nullopt;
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
    ScreenShare share{std::move(*classId), *status, readInteger(data, kTypeKey).value_or(1), std::nullopt};
    const auto width = readNumber(data, QStringLiteral("width"));
    const auto height = readNumber(data, QStringLiteral("height"));
    if (width && height)
        share.size = QSizeF(*width, *height);
    return share;
}

QJsonObject PermissionControl::toData() const
{
    return {{kClassid, classId}, {kTypeKey, qint64(permissions)}, {kUid, uid}, {QStringLiteral("enabled"), qint64(enabled)}};
}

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
