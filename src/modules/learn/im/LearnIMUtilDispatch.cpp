// The receive dispatcher of LearnIMUtil: checks one received envelope and calls the receiver that
// owns its type. Malformed messages, messages of another class and unknown types are dropped
// without a reply; messages from accounts outside the class channel are logged and dropped.

#include "modules/learn/im/LearnIMUtil.h"

#include "general/utils/logger/Log.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/util/LearnGlobalInfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <limits>

namespace {
// Strict reads: a key holding another JSON kind counts as absent.
std::optional<int64_t> integer(const QJsonObject &object, const QString &key)
{
    // A missing key yields an undefined value, which fails the kind test just as a string or null
    // does, so callers need one check for both.
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    // The smallest qint64 serves as the "not exact" marker below: 7 comes back at once, while 2.5
    // falls through to truncation. A message that really holds that smallest value also falls
    // through, and the range test then rejects it.
    const double number = value.toDouble();
    // Whole numbers that fit are read exactly; others lose their fraction.
    if (const qint64 exact = value.toInteger(std::numeric_limits<qint64>::min()); exact != std::numeric_limits<qint64>::min())
        return exact;
    // Casting a double outside the int64_t range is undefined behaviour, so infinities and huge
    // values must be turned away before the cast. The limit sits just under 2^63, about 9.22e18.
    if (!std::isfinite(number) || number >= 9.2e18 || number <= -9.2e18)
        return std::nullopt;
    // Truncation goes toward zero: 2.7 becomes 2 and -2.7 becomes -2.
    return static_cast<int64_t>(std::trunc(number));
}

// JSON has a single number kind, so a whole number such as 14 is accepted here and read as 14.0.
std::optional<double> floating(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

// An empty string counts as present; only a missing key or another kind gives nothing.
std::optional<QString> string(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QJsonObject> object(const QJsonObject &parent, const QString &key)
{
    const QJsonValue value = parent.value(key);
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

// Packed points: every element a number within 32 bits, else the list is malformed.
std::optional<QList<uint64_t>> points(const QJsonObject &parent, const QString &key)
{
    const QJsonValue value = parent.value(key);
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    QList<uint64_t> list;
    list.reserve(array.size());
    // One bad element discards the whole list, since dropping it alone would shift the values
    // after it. An empty array is well formed and gives an empty list.
    for (const QJsonValue &element : array) {
        if (!element.isDouble())
            return std::nullopt;
        // The fraction goes before the range test, so 4294967295.9 is accepted as 4294967295 and
        // -0.5 as 0.
        const double number = std::trunc(element.toDouble());
        // Written as a negated "in range" test so that a NaN, for which both comparisons are
        // false, is rejected too.
        if (!(number >= 0.0 && number <= 4294967295.0))
            return std::nullopt;
        list.append(static_cast<uint64_t>(number));
    }
    return list;
}

// A stroke as decoded from a message. The page keeps the wire's numbering and is not yet checked
// against the document; callers do that before passing it on.
struct Stroke {
    int64_t page = 0;
    int64_t color = 0;
    QList<uint64_t> ptArray;
};

// The stroke inside an "objectdetail" text; nothing when it is incomplete. `parsed` says whether
// the text was valid JSON at all.
std::optional<Stroke> strokeFromDetail(const QString &detail, bool *parsed)
{
    QJsonParseError error;
    // The detail is JSON text carried inside a JSON string, so it needs a second parse of its own
    // after the envelope's.
    const QJsonDocument document = QJsonDocument::fromJson(detail.toUtf8(), &error);
    *parsed = error.error == QJsonParseError::NoError;
    // Valid JSON whose root is an array leaves `parsed` true but still gives no stroke, so the
    // caller can tell a syntax error from an unusable shape.
    if (!*parsed || !document.isObject())
        return std::nullopt;
    const auto element = object(document.object(), QStringLiteral("element"));
    if (!element)
        return std::nullopt;
    const auto page = integer(*element, QStringLiteral("page"));
    const auto color = integer(*element, QStringLiteral("color"));
    auto ptArray = points(*element, QStringLiteral("ptArray"));
    // These tests ask whether the values are present, not whether they are non-zero: page 0 and
    // color 0 both pass.
    if (!page || !color || !ptArray)
        return std::nullopt;
    return Stroke{*page, *color, std::move(*ptArray)};
}

const QString kClassid = QStringLiteral("classid");
} // namespace

// Works as a chain of gates: sender, type code, data object, then the fields of the matching case.
// A case reads the fields it requires before it calls a receiver, so a message failing there
// reaches nobody. Receivers are looked up at the moment of the call, and a null one means the
// event is skipped quietly.
void LearnIMUtil::messageDeassemble(const QString &userId, const QJsonObject &dict)
{
    // Who sent it is what the kit authenticated; only members of the class channel are heard.
    if (!channelMembers.contains(userId)) {
        logWarning(QStringLiteral("message from %1 dropped: not a member of the class channel %2")
                       .arg(userId, channelID));
        return;
    }
    // This is the envelope's own type; some data objects carry another "type" with a different
    // meaning, read in their cases.
    const auto code = integer(dict, QStringLiteral("type"));
    if (!code || *code < 0)
        return;
    const auto type = rawMessageTypeFromCode(*code);
    if (!type)
        return;
    // The data object is required for every type, even those whose case ignores it.
    const auto data = object(dict, QStringLiteral("data"));
    if (!data)
        return;

    // Compares the class id inside the data with the user's current one. An absent or non-string
    // id counts as a mismatch. The key is a parameter because the sound message spells it
    // differently from the others.
    auto inClass = [this, &data](const QString &key) {
        const auto classId = string(*data, key);
        return classId && *classId == user->classId;
    };
    // Without drawing settings there is no document to check against, so every page passes.
    auto inDocument = [this](int64_t page) { return !globalInfo_ || globalInfo_->isPageInDocument(page); };

    switch (*type) {
    case RawMessageType::LEARN_MESSAGE_PLAIN: {
        const auto content = string(*data, QStringLiteral("content"));
        if (!content)
            return;
        if (auto *d = messageDelegate.get())
            d->onPlainMessageReceiveWithUserId(userId, *content);
        return;
    }
    case RawMessageType::LEARN_MESSAGE_IMAGE: {
        const auto url = string(*data, QStringLiteral("url"));
        const auto backUrl = string(*data, QStringLiteral("backurl"));
        if (!url || !backUrl)
            return;
        if (auto *d = messageDelegate.get())
            d->onImageMessageReceiveWithUserId(userId, *url, *backUrl);
        return;
    }
    case RawMessageType::LEARN_MESSAGE_ASK: {
        const auto switchClassId = string(*data, QStringLiteral("switchclassID"));
        const auto pdfUrl = string(*data, QStringLiteral("PdfMainUrl"));
        if (!switchClassId || !pdfUrl)
            return;
        if (auto *d = messageDelegate.get())
            d->onSwitchClassAskMessageReceiveWithUserId(userId, *switchClassId, *pdfUrl);
        return;
    }
    // Known types that have no receiver: they pass the gates above and end here without effect.
    case RawMessageType::LEARN_MESSAGE_INVITE:
    case RawMessageType::LEARN_MESSAGE_ENTER:
    case RawMessageType::LEARN_MESSAGE_EXIT:
    case RawMessageType::LEARN_MESSAGE_SWITCH_ASK:
    case RawMessageType::LEARN_MESSAGE_WHITEBOARD_LINE:
        return;
    case RawMessageType::LEARN_MESSAGE_SWITCH_CONFIRM:
        // The data object is handed over whole with no field checked, so the receiver has to cope
        // with missing or mistyped entries.
        if (auto *d = messageDelegate.get())
            d->onSwitchClassConfirmMessageWithUserId(userId, *data);
        return;
    case RawMessageType::LEARN_MESSAGE_PLAYSOUND: {
        const auto soundID = string(*data, QStringLiteral("SoundID"));
        if (!soundID || !inClass(QStringLiteral("strClassid")))
            return;
        if (auto *d = messageDelegate.get())
            d->onPlaySoundMessageWithUserId(userId, *soundID);
        return;
    }
    case RawMessageType::LEARN_MESSAGE_WHITEBOARD_PAGE: {
        const auto toPage = integer(*data, QStringLiteral("toPage"));
        if (!toPage || !inClass(kClassid) || !inDocument(*toPage))
            return;
        if (auto *d = pdfDelegate.get())
            d->onChangePageMessageWithUserId(userId, *toPage);
        return;
    }
    case RawMessageType::LEARN_MESSAGE_WHITEBOARD_ERASE: {
        const auto toPage = integer(*data, QStringLiteral("toPage"));
        // The page test comes before the held strokes are touched. Those are addressed by one less
        // than the wire page: toPage 3 clears entry 2, while the receiver is still told 3.
        // Clearing happens even when no receiver is set.
        if (!toPage || !inClass(kClassid) || !inDocument(*toPage))
            return;
        // Strokes held for the page arrived before the erase, so the erase wipes them too.
        if (globalInfo_)
            globalInfo_->eraseHeldStrokes(*toPage - 1);
        if (auto *d = interactDelegate.get())
            d->onEraseMessageWithUserId(userId, *toPage);
        return;
    }
    case RawMessageType::LEARN_MESSAGE_WHITEBOARD_LINE_SEND: {
        const auto objectType = integer(*data, QStringLiteral("objecttype"));
        const auto detail = string(*data, QStringLiteral("objectdetail"));
        // Comparing the optional directly with 1 also drops a message without an object type,
        // because an empty optional never equals a number.
        if (!inClass(kClassid) || objectType != 1 || !detail)
            return;
        bool parsed = false;
        const auto stroke = strokeFromDetail(*detail, &parsed);
        // Only broken JSON is logged, with the type code and the text. Valid JSON lacking a usable
        // stroke, such as {"element":{}}, is dropped silently below.
        if (!parsed) {
            logError(QString::number(rawMessageTypeCode(*type)) + QStringLiteral("解析失败: ") + *detail,
                     __builtin_FILE(), "messageDeassemble(userId:dict:)", __builtin_LINE());
            return;
        }
        // The page lives inside the detail text, so it can be checked only after decoding.
        if (!stroke || !inDocument(stroke->page))
            return;
        if (auto *d = interactDelegate.get())
            d->onHighlighterMessageWithUserId(userId, stroke->page, stroke->color, stroke->ptArray);
        return;
    }
    case RawMessageType::LEARN_MESSAGE_DRAWTEXT: {
        const auto page = integer(*data, QStringLiteral("page"));
        const auto color = integer(*data, QStringLiteral("color"));
        const auto rect = points(*data, QStringLiteral("rect"));
        if (!inClass(kClassid) || !page || !color || !rect || !inDocument(*page))
            return;
        // Font size and text are optional, unlike the fields above: a missing size, or one sent as
        // a string such as "18", becomes 14, and missing text becomes empty.
        const double fontSize = floating(*data, QStringLiteral("fontSize")).value_or(14.0);
        const QString text = string(*data, QStringLiteral("text")).value_or(QString());
        if (auto *d = interactDelegate.get())
            d->onDrawTextMessageWithUserId(userId, *page, *color, *rect, fontSize, text);
        // A text message may bring a stroke along. It is delivered after the text, is checked
        // against its own page, and is skipped without a log line when unusable; the text has been
        // delivered by then.
        if (const auto detail = string(*data, QStringLiteral("objectdetail"))) {
            bool parsed = false;
            const auto stroke = strokeFromDetail(*detail, &parsed);
            if (stroke && inDocument(stroke->page)) {
                // The receiver is looked up again instead of reusing the earlier pointer, since
                // the text callback has run in between.
                if (auto *d = interactDelegate.get())
                    d->onHighlighterMessageWithUserId(userId, stroke->page, stroke->color, stroke->ptArray);
            }
        }
        return;
    }
    case RawMessageType::LEARN_MESSAGE_SCREENSHARE: {
        const auto status = integer(*data, QStringLiteral("status"));
        if (!inClass(kClassid) || !status)
            return;
        if (*status == 1) {
            double width = user->videoWidth;
            double height = user->videoHeight;
            const auto sentWidth = floating(*data, QStringLiteral("width"));
            const auto sentHeight = floating(*data, QStringLiteral("height"));
            // The sent size replaces the user's video size only as a pair; a width without a
            // height leaves both stored values in use, so two sources are never mixed.
            if (sentWidth && sentHeight) {
                width = *sentWidth;
                height = *sentHeight;
            }
            if (auto *d = imDelegate.get())
                d->onScreenShareWithWidth(width, height);
        } else if (*status == 0) {
            if (auto *d = imDelegate.get())
                d->onStopScreenShare();
        }
        return;
    }
    case RawMessageType::LEARN_PERMISSON_CONTROL: {
        const auto uid = string(*data, QStringLiteral("uid"));
        const auto switches = integer(*data, QStringLiteral("type"));
        const auto enabled = integer(*data, QStringLiteral("enabled"));
        // The uid names the account being controlled, not the sender; a message aimed at another
        // member is ignored here.
        if (!uid || !inClass(kClassid) || !switches || !enabled || *uid != user->learnIMUserId)
            return;
        // Any value other than 1 withdraws the permission, so 0 and 2 act alike.
        const bool grant = *enabled == 1;
        // The switches are a bit mask and are tested independently: 1 affects the whiteboard, 8
        // the audio, and 9 both, whiteboard first. A value with neither bit, such as 2, does
        // nothing.
        if (*switches & 1) {
            if (auto *d = interactDelegate.get())
                grant ? d->onenableWhiteboard() : d->onDisableWhiteboard();
        }
        if (*switches & 8) {
            if (auto *d = imDelegate.get())
                grant ? d->onenableAudio() : d->onDisableAudio();
        }
        return;
    }
    case RawMessageType::LEARN_MESSAGE_ENCOURAGE: {
        const auto kind = integer(*data, QStringLiteral("type"));
        const auto uid = string(*data, QStringLiteral("uid"));
        if (!inClass(kClassid) || !kind || !uid)
            return;
        // The uid is not compared with the local user, so encouragement given to another member is
        // reported here too.
        if (*kind == 1) {
            if (auto *d = messageDelegate.get())
                d->onEncourageMessageWithUserId(userId, *uid);
        }
        return;
    }
    case RawMessageType::LEARN_HIGHLIGHT_USER: {
        const auto uid = string(*data, QStringLiteral("uid"));
        const auto highlight = integer(*data, QStringLiteral("highlight"));
        if (!inClass(kClassid) || !uid || !highlight)
            return;
        // Only 1 and 0 have a meaning; any other value leaves the view as it is.
        if (*highlight == 1) {
            if (auto *d = imDelegate.get())
                d->onZoominingWithUid(*uid);
        } else if (*highlight == 0) {
            if (auto *d = imDelegate.get())
                d->onZoomoutWithUid(*uid);
        }
        return;
    }
    }
}
