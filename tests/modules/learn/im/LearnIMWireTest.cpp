// The typed messages: every type built, written as the envelope's text, read back and compared,
// so that the writing half and the reading half cannot drift apart.

#include "modules/learn/im/LearnIMWire.h"
#include "modules/learn/im/LearnIMEncoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <gtest/gtest.h>

#include <functional>

namespace wire = LearnIMWire;

namespace {

// Writes the message into an envelope's text, reads the text back and parses the message.
template <typename Message> std::optional<Message> roundTrip(const Message &message)
{
    // The sender and the sequence number are arbitrary, but both are part of the envelope that is
    // compared below. The type comes from the message's own constant, so a caller cannot pair a
    // message with a foreign type.
    const wire::Envelope written{"10001", 7, Message::kType, message.toData()};
    const QString text = wire::toText(written.toJson());
    const auto object = wire::objectFromText(text);
    if (!object)
        return std::nullopt;
    // The envelope must match as a whole before its data is parsed. A lost sender or a changed
    // number therefore gives nullopt, which the caller counts as a failed round trip even if the
    // message itself would have been readable.
    const auto read = wire::Envelope::fromJson(*object);
    if (!read || !(*read == written))
        return std::nullopt;
    return Message::fromData(read->data);
}

// One row of the round-trip table. The message's type is hidden inside the function, so a single
// list can hold messages of unrelated types, which share no base class here.
struct RoundTripCase
{
    const char *name;
    std::function<bool()> check;
};

template <typename Message> RoundTripCase same(const char *name, Message message)
{
    // The message is captured by value because the check runs later, after the temporary built in
    // the table is gone. An unreadable message and a differing one both give false.
    return {name, [message] {
                const auto read = roundTrip(message);
                return read.has_value() && *read == message;
            }};
}

// Builds an element with a fixed owner and size, so that the cases vary only in page, color and
// points. Cases that need another owner or size spell out the StrokeElement themselves.
wire::StrokeElement element(int64_t page, int64_t color, QList<uint64_t> points)
{
    return wire::StrokeElement{page, color, std::move(points), "10001", 3};
}

TEST(LearnIMWireTest, EveryTypeReadsBackAsWritten)
{
    // The corners drive each half of a packed point to its smallest and largest value. From (0, 0)
    // to (1, 1) the packed numbers run from 0 to 655370000.
    const uint64_t topLeft = LearnIMEncoding::packPoint(0.0, 0.0);
    const uint64_t bottomRight = LearnIMEncoding::packPoint(1.0, 1.0);
    const uint64_t topRight = LearnIMEncoding::packPoint(1.0, 0.0);
    const uint64_t bottomLeft = LearnIMEncoding::packPoint(0.0, 1.0);
    // Besides one plain case per message, the table holds values that are easily lost in text:
    // quotes, a line break and non-ASCII characters, empty strings and lists, a missing optional
    // size, and 4294967295, the largest 32-bit number. SwitchClassConfirm carries a free-form
    // object, so it is tried with nested values and with nothing at all.
    const QList<RoundTripCase> cases = {
        same("chat text", wire::ChatText{"c1", "Ms T", "hello \"class\"\n\u4f60\u597d"}),
        same("empty chat text", wire::ChatText{"c1", "", ""}),
        same("chat image", wire::ChatImage{"http://h/p.png", "", "c1", ".png", "", "Ms T", ""}),
        same("switch class request", wire::SwitchClassRequest{"c2", "http://pdf"}),
        same("switch class ask", wire::SwitchClassAsk{"c1", "c2", "http://pdf"}),
        same("switch confirm", wire::SwitchClassConfirm{QJsonObject{{"a", 1}, {"b", QJsonArray{true, "x"}}}}),
        same("switch confirm empty", wire::SwitchClassConfirm{}),
        same("play sound", wire::PlaySound{"c1", "s7"}),
        same("page change", wire::PageChange{"c1", 3}),
        same("page erase", wire::PageErase{"c1", 12}),
        same("stroke", wire::StrokeMessage{"c1", 2, element(2, 4278190335, {65537, 655370000})}),
        same("stroke at the page's corners",
             wire::StrokeMessage{"c1", 1, element(1, 0xFFFFFFFF, {topLeft, topRight, bottomRight, bottomLeft})}),
        same("stroke with the largest packed point", wire::StrokeMessage{"c1", 1, element(1, 0, {4294967295})}),
        same("empty stroke", wire::StrokeMessage{"c1", 1, element(1, 0, {})}),
        same("text", wire::DrawText{"c1", 1, 17, "hi", 255, {topLeft, bottomRight}, std::nullopt}),
        same("screen share start with size", wire::ScreenShare{"c1", 1, 0, QSizeF(1280.5, 800)}),
        same("screen share start to one", wire::ScreenShare{"c1", 1, 1, std::nullopt}),
        same("screen share stop", wire::ScreenShare{"c1", 0, 1, std::nullopt}),
        same("permission whiteboard", wire::PermissionControl{"c1", wire::kPermissionWhiteboard, "20001", 1}),
        same("permission audio", wire::PermissionControl{"c1", wire::kPermissionAudio, "20001", 0}),
        same("permission both",
             wire::PermissionControl{"c1", wire::kPermissionWhiteboard | wire::kPermissionAudio, "20001", 1}),
        same("reward", wire::Encourage{"c1", wire::Encourage::kReward, "20002"}),
        same("enlarge", wire::HighlightUser{"c1", "20002", wire::HighlightUser::kEnlarge}),
        same("restore", wire::HighlightUser{"c1", "20002", wire::HighlightUser::kRestore}),
    };
    for (const RoundTripCase &c : cases) {
        // All rows share one expectation, so the trace is what tells which message failed. EXPECT
        // rather than ASSERT lets the remaining rows run.
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.check());
    }
}

TEST(LearnIMWireTest, PermissionBitsAreTheOnesOnTheWire)
{
    // The numbers are written out because the round trips above cannot notice a changed constant:
    // both halves would change together and still agree, while a peer using the old bits would
    // misread the message.
    EXPECT_EQ(wire::kPermissionWhiteboard, 1);
    EXPECT_EQ(wire::kPermissionAudio, 8);
    struct Case
    {
        int64_t bits;
        bool whiteboard, audio;
    };
    // The bits combine, so 9 is 8 + 1 and concerns both permissions. The value 2 matches neither,
    // yet the message carrying it must still be readable, as the assertion in the loop demands.
    for (const Case &c : {Case{1, true, false}, Case{8, false, true}, Case{9, true, true}, Case{2, false, false}}) {
        SCOPED_TRACE(c.bits);
        // Only the data object is written and read here, without an envelope, so the bits are
        // checked after passing through both conversions.
        const auto read = wire::PermissionControl::fromData(wire::PermissionControl{"c1", c.bits, "u", 1}.toData());
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->concerns(wire::kPermissionWhiteboard), c.whiteboard);
        EXPECT_EQ(read->concerns(wire::kPermissionAudio), c.audio);
    }
    // A state of 1 grants. The 5 on the next line shows that being non-zero is not enough.
    EXPECT_TRUE((wire::PermissionControl{"c1", 1, "u", 1}.grants()));
    EXPECT_FALSE((wire::PermissionControl{"c1", 1, "u", 5}.grants()));
}

TEST(LearnIMWireTest, ATypedStrokePacksOntoThePageAndBack)
{
    // The stroke's size is not set here, so the 3 expected after packing is what the type supplies
    // by itself.
    wire::Stroke stroke;
    stroke.page = 4;
    stroke.color = QColor(255, 0, 0, 255);
    stroke.owner = "10001";
    // The page's four corners and its middle read back exactly.
    stroke.points = {QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1), QPointF(0.5, 0.25)};
    const wire::StrokeElement packed = stroke.pack();
    // Each coordinate is scaled by 10000, with x in the low 16 bits and y above them. For (0.5,
    // 0.25) that is 2500 * 65536 + 5000 = 163845000, and for (1, 0) it is just 10000. Swapping the
    // halves would exchange the second and fourth numbers.
    EXPECT_EQ(packed.ptArray, (QList<uint64_t>{0, 10000, 655370000, 655360000, 163845000}));
    EXPECT_EQ(packed.color, 0xFF0000FF);
    EXPECT_EQ(packed.size, 3);
    const auto read = roundTrip(wire::StrokeMessage{"c1", 4, packed});
    ASSERT_TRUE(read.has_value());
    // Exact comparison works because the chosen coordinates are whole multiples of 1/10000. A
    // point between those steps would be moved to a step by packing and would not compare equal.
    EXPECT_EQ(wire::Stroke::unpack(read->element), stroke);

    // Off the page, points land on its edge.
    wire::Stroke off = stroke;
    off.points = {QPointF(-0.5, 1.5), QPointF(2, -1)};
    // Each coordinate is limited on its own: (-0.5, 1.5) becomes (0, 1) and (2, -1) becomes (1,
    // 0). Without the limit, a negative or oversized coordinate would not fit its 16-bit half or
    // would spill into the other one.
    EXPECT_EQ(wire::Stroke::unpack(off.pack()).points, (QList<QPointF>{QPointF(0, 1), QPointF(1, 0)}));
}

TEST(LearnIMWireTest, ReadingIsStrictAboutKindsAndRequiredKeys)
{
    struct Case
    {
        const char *name;
        QJsonObject data;
        bool readable;
    };
    // A value of the wrong kind counts the same as a missing one: the text "3" is not converted to
    // a page and the number 1 is not converted to a class. The value 1e300 is a valid JSON number
    // but lies far outside the 64-bit range, so it is refused instead of being cast.
    const QList<Case> pageCases = {
        {"complete", {{"classid", "c1"}, {"toPage", 3}}, true},
        {"page as text", {{"classid", "c1"}, {"toPage", "3"}}, false},
        {"numeric class", {{"classid", 1}, {"toPage", 3}}, false},
        {"no class", {{"toPage", 3}}, false},
        {"page too large for an integer", {{"classid", "c1"}, {"toPage", 1e300}}, false},
    };
    for (const Case &c : pageCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wire::PageChange::fromData(c.data).has_value(), c.readable);
    }
    // A fraction is cut off, not rounded: rounding would turn 3.7 into 4.
    EXPECT_EQ(wire::PageChange::fromData({{"classid", "c1"}, {"toPage", 3.7}})->toPage, 3);

    // A text's optional keys fall back; its embedded stroke is read when complete.
    const auto text = wire::DrawText::fromData({{"classid", "c1"},
                                                {"page", 1},
                                                {"color", 7},
                                                {"rect", QJsonArray{1, 2}},
                                                {"fontSize", "big"},
                                                {"text", 5},
                                                {"objectdetail", element(2, 1, {5}).toDetail()}});
    // Here "fontSize" and "text" are present but of the wrong kind. For optional keys that must
    // not make the whole message unreadable, in contrast to the required keys above.
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->fontSize, wire::kDefaultFontSize);
    // Comparing with QString() accepts a null string as well as an empty one, since the two are
    // equal in Qt.
    EXPECT_EQ(text->text, QString());
    ASSERT_TRUE(text->stroke.has_value());
    EXPECT_EQ(text->stroke->ptArray, QList<uint64_t>{5});

    // A detail that is not JSON says so; one without its element does not.
    bool parsed = true;
    // The flag starts as true and must come back false, so a reader that never touched it would
    // fail. The second call reverses this: it starts from the false left here and must set true.
    EXPECT_FALSE(wire::StrokeElement::fromDetail(QStringLiteral("{nope"), &parsed).has_value());
    EXPECT_FALSE(parsed);
    // This text is valid JSON, but its element lacks the color and the points. The result is empty
    // as before, and only the flag separates an incomplete stroke from broken text.
    EXPECT_FALSE(wire::StrokeElement::fromDetail(QStringLiteral("{\"element\": {\"page\": 1}}"), &parsed).has_value());
    EXPECT_TRUE(parsed);

    // Only "type" and "data" of an envelope are required.
    EXPECT_FALSE(wire::Envelope::fromJson({{"type", 999}, {"data", QJsonObject()}}).has_value());
    // The type 1 is accepted elsewhere, so it is the array in place of an object that makes this
    // fail. In the line before, the data is fine and the number 999 is the reason.
    EXPECT_FALSE(wire::Envelope::fromJson({{"type", 1}, {"data", QJsonArray()}}).has_value());
    // A whole number written as a double is still a type. The sender and the sequence are absent,
    // which must not matter.
    EXPECT_TRUE(wire::Envelope::fromJson({{"type", 301.0}, {"data", QJsonObject()}}).has_value());
}

TEST(LearnIMWireTest, StrokeDetailIsWrittenAsTheJsonWriterWritesIt)
{
    QList<uint64_t> many;
    // The multiplication is done in 64 bits and the last value is 199 * 21474836 = 4273492364,
    // still below 2^32. The points thus spread over nearly the whole 32-bit range with different
    // digit counts.
    for (int i = 0; i < 200; ++i)
        many.append(uint64_t(i) * 21474836u);
    // The edges that a number or string writer can get wrong: no points, a negative color, page 0,
    // an empty owner, and an owner with a quote, slash, backslash, non-ASCII character and line
    // break, each of which has its own rule for escaping or passing through.
    const QList<wire::StrokeElement> cases = {
        element(1, 0, {}),
        element(2, 4278190335, {65537}),
        element(1, 4294967295, many),
        wire::StrokeElement{0, -5, {0, 4294967295}, "", 0},
        wire::StrokeElement{3, 1, {1, 2}, "a\"b/c\\d \u4f60\n", 3},
    };
    for (const wire::StrokeElement &e : cases) {
        SCOPED_TRACE(e.owner.toStdString());
        const QString detail = e.toDetail();
        // The whole text is compared, so key order, indentation, number format and escapes must
        // all agree with the JSON writer. Adding a key to toJson() without also teaching
        // toDetail() about it fails here.
        EXPECT_EQ(detail, wire::toText(QJsonObject{{"element", e.toJson()}}));
        bool parsed = false;
        // Agreeing with the JSON writer is not enough by itself, so the text is also read back. An
        // empty optional never equals the element, so a refused text fails too.
        EXPECT_EQ(wire::StrokeElement::fromDetail(detail, &parsed), e);
        EXPECT_TRUE(parsed);
    }
}

TEST(LearnIMWireTest, AStrokeEnvelopeIsWrittenAsTheJsonWriterWritesIt)
{
    // The flag "direct" says whether toEnvelopeText is expected to produce a text at all. It
    // declines some messages by returning nothing.
    struct Case
    {
        wire::StrokeMessage message;
        QString sender;
        bool direct;
    };
    // The second case has page 7 in the message and page 1 in the element, so the two must not be
    // mixed up. The last three are declined: a slash in the class, a non-ASCII sender and a quote
    // in the owner, each in a different string, so checking only one of them would not do.
    const QList<Case> cases = {
        {{"c1", 2, element(2, 255, {1, 4294967295})}, "10001", true},
        {{"c1", 7, element(1, -3, {})}, "10001", true},
        {{"c/1", 1, element(1, 0, {1})}, "10001", false},
        {{"c1", 1, element(1, 0, {1})}, "\u4f60", false},
        {{"c1", 1, wire::StrokeElement{1, 0, {1}, "o\"wner", 3}}, "10001", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.classId.toStdString());
        const auto text = c.message.toEnvelopeText(c.sender, 41);
        // Declining is checked as strictly as writing. A text produced for a declined case fails
        // even if it happens to be right, so widening what is written directly means changing the
        // table as well.
        ASSERT_EQ(text.has_value(), c.direct);
        if (text) {
            EXPECT_EQ(*text, wire::toText(wire::Envelope{c.sender, 41, c.message.kType, c.message.toData()}.toJson()));
        }
    }
}

// What the JSON reader makes of a detail text: the reference for the direct reader.
std::optional<wire::StrokeElement> referenceDetail(const QString &detail, bool *parsed)
{
    // The flag is set by this first step alone. An array is valid JSON but no object, so it leaves
    // the flag true and gives no document, and a missing or unreadable element further down does
    // not reset it.
    const auto document = wire::objectFromText(detail, parsed);
    if (!document)
        return std::nullopt;
    const auto element = wire::readObject(*document, "element");
    return element ? wire::StrokeElement::fromJson(*element) : std::nullopt;
}

TEST(LearnIMWireTest, StrokeDetailReadsAsTheJsonReaderReadsIt)
{
    // The table mixes readable and unreadable texts without saying which is which, because the
    // reference decides. It covers free spacing and key order, unknown and repeated keys,
    // fractions and exponents, 4294967296 as the first number beyond 32 bits, the leading zero in
    // 02, which JSON forbids, and texts that stop early or go on after the end.
    const QList<QString> details = {
        R"({"element":{"page":2,"color":255,"ptArray":[1,2,3]}})",
        "{\r\n\t\"element\" : { \"ptArray\" : [ ] , \"color\" : -1 , \"page\" : 1 } }  \n",
        R"({"element":{"page":2,"color":255,"ptArray":[1],"owner":"x","size":7,"type":1,"version":2}})",
        R"({"element":{"page":2.0,"color":255,"ptArray":[1]}})",
        R"({"element":{"page":2,"color":1e2,"ptArray":[1]}})",
        R"({"element":{"page":2,"color":255,"ptArray":[1.9, 4294967295.5]}})",
        R"({"element":{"page":2,"color":255,"ptArray":[-1]}})",
        R"({"element":{"page":2,"color":255,"ptArray":[4294967296]}})",
        R"({"element":{"page":02,"color":255,"ptArray":[1]}})",
        R"({"element":{"page":1234567890123456789,"color":255,"ptArray":[1]}})",
        R"({"element":{"page":2,"color":255,"ptArray":[1],"page":3}})",
        R"({"element":{"page":2,"color":255,"ptArray":[1]},"element":{"page":3,"color":1,"ptArray":[]}})",
        R"({"element":{"page":2,"color":255,"ptArray":[1],"owner":"a\u00e9\"b"}})",
        R"({"element":{"page":2,"color":255,"ptArray":[1],"extra":{"x":[true,null]}}})",
        R"({"element":{"page":2,"ptArray":[1]}})",
        R"({"element":{"page":"2","color":255,"ptArray":[1]}})",
        R"({"element":{"page":2,"color":255,"ptArray":[1,"2"]}})",
        R"({"element":{"page":2,"color":255,"ptArray":[1,]}})",
        R"({"element":{"page":2,"color":255,"ptArray":[1]}} x)",
        R"({"element":{"page":2,"color":255,"ptArray":[1])",
        R"({"other":1,"element":{"page":2,"color":255,"ptArray":[1]}})",
        R"([{"element":{}}])",
        "",
    };
    for (const QString &detail : details) {
        SCOPED_TRACE(detail.toStdString());
        bool parsed = false;
        bool referenceParsed = false;
        // Two empty results count as equal, so agreeing on a refusal passes. The flags are
        // compared afterwards, once both readers have filled them, so that refusing for a
        // different reason still fails.
        EXPECT_EQ(wire::StrokeElement::fromDetail(detail, &parsed), referenceDetail(detail, &referenceParsed));
        EXPECT_EQ(parsed, referenceParsed);
    }
}

// What the JSON reader makes of a whole stroke envelope: the reference for the direct reader.
std::optional<wire::StrokeMessage> referenceEnvelope(const QString &text)
{
    const auto object = wire::objectFromText(text);
    const auto envelope = object ? wire::Envelope::fromJson(*object) : std::nullopt;
    // The type has to be checked here because fromData sees only the data. Without it, an envelope
    // of another type with stroke-like data would yield a stroke.
    if (!envelope || envelope->type != wire::StrokeMessage::kType)
        return std::nullopt;
    return wire::StrokeMessage::fromData(envelope->data);
}

TEST(LearnIMWireTest, AStrokeEnvelopeReadDirectlyReadsAsTheJsonReaderReadsIt)
{
    QList<uint64_t> many;
    for (int i = 0; i < 200; ++i)
        many.append(uint64_t(i) * 21474836u);
    // The 200 points make the detail long, and it is nested as an escaped string inside the
    // envelope, so this covers the reading of a long escaped text.
    const wire::StrokeMessage sent{"c1", 2, element(2, 4278190335, many)};
    const QString written = wire::toText(wire::Envelope{"10001", 12, sent.kType, sent.toData()}.toJson());
    // What the senders write is read directly.
    const auto direct = wire::StrokeMessage::fromEnvelopeText(written);
    // An empty result would be permitted for unusual texts, but not for what toText writes: here
    // the direct reader has to succeed.
    ASSERT_TRUE(direct.has_value());
    EXPECT_EQ(*direct, sent);

    const QString detail = element(3, 7, {1, 2}).toDetail();
    // The envelopes are put together as text because a QJsonObject could not hold a repeated key
    // or keep a spelling such as 300.0. The second argument replaces the type entry and may add
    // further keys beside it.
    auto envelopeText = [&](const QString &data, const QString &rest = R"("type": 300)") {
        return "{" + rest + R"(, "sender": "10001", "data": {)" + data + "}}";
    };
    // Backslashes must be doubled first. Done after the quotes, the step would also double the
    // backslashes just put before them and end the string too early.
    const QString escaped = QString(detail).replace("\\", "\\\\").replace("\"", "\\\"").replace("\n", "\\n");
    const QString goodDetail = R"("objectdetail": ")" + escaped + "\"";
    // The checks after the loop use positions 0 and 5, so new cases belong at the end. Position 5
    // has an escaped tab and an escaped slash inside the detail, which must be undone before the
    // inner JSON is read.
    const QList<QString> texts = {
        envelopeText(R"("classid": "c1", "objecttype": 1, )" + goodDetail),
        envelopeText(R"("classid": "c1", "atPage": 9, "objecttype": 1, )" + goodDetail),
        envelopeText(R"("classid": "c1", "objecttype": 2, )" + goodDetail),
        envelopeText(R"("classid": "c\u0031", "objecttype": 1, )" + goodDetail),
        envelopeText(R"("classid": 1, "objecttype": 1, )" + goodDetail),
        envelopeText(
            R"("classid": "c1", "objecttype": 1, "objectdetail": "{\"element\": {\"page\": 1, \"color\": 1, \"ptArray\": [\t1 ], \"owner\": \"a\/b\"}}")"),
        envelopeText(
            R"("classid": "c1", "objecttype": 1, "objectdetail": "{\"element\": {\"page\": 1, \"color\": 1, \"ptArray\": [1]}}")"),
        envelopeText(
            R"("classid": "c1", "objecttype": 1, "objectdetail": "{\"element\": {\"page\": 1, \"owner\": \"\u00e9\", \"color\": 1, \"ptArray\": [1]}}")"),
        envelopeText(R"("classid": "c1", "objecttype": 1, "objectdetail": "{nope")"),
        envelopeText(R"("classid": "c1", "objecttype": 1, )" + goodDetail, R"("type": 300.0)"),
        envelopeText(R"("classid": "c1", "objecttype": 1, )" + goodDetail, R"("type": 301)"),
        envelopeText(R"("classid": "c1", "objecttype": 1, )" + goodDetail, R"("type": 300, "type": 1)"),
        envelopeText(R"("classid": "c1", "objecttype": 1, )" + goodDetail, R"("type": 300, "extra": [1])"),
        envelopeText(R"("classid": "c1", "objecttype": 1, "classid": "c2", )" + goodDetail),
        envelopeText(R"("classid": "c1", "objecttype": 1, )" + goodDetail) + ",",
        envelopeText(R"("classid": "c1", )" + goodDetail),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const auto fast = wire::StrokeMessage::fromEnvelopeText(text);
        // The direct reader may leave a text to the JSON reader, never read it otherwise.
        if (fast) {
            // If the reference refuses the text it is empty, and the comparison fails. The direct
            // reader may therefore not accept anything that the JSON reader rejects.
            EXPECT_EQ(fast, referenceEnvelope(text));
        }
    }
    // The loop would pass even if the direct reader gave up on every text. These two lines demand
    // that it really reads the plain form and the one with escapes.
    EXPECT_TRUE(wire::StrokeMessage::fromEnvelopeText(texts[0]).has_value());
    EXPECT_TRUE(wire::StrokeMessage::fromEnvelopeText(texts[5]).has_value());
}

} // namespace

namespace {

// What the JSON reader makes of a whole chat envelope: the reference for the direct reader.
std::optional<wire::ChatText> referenceChat(const QString &text)
{
    const auto object = wire::objectFromText(text);
    const auto envelope = object ? wire::Envelope::fromJson(*object) : std::nullopt;
    // An envelope of another type counts as no chat text, which the case with type 2 below depends
    // on.
    if (!envelope || envelope->type != wire::ChatText::kType)
        return std::nullopt;
    return wire::ChatText::fromData(envelope->data);
}

TEST(LearnIMWireTest, AChatEnvelopeReadDirectlyReadsAsTheJsonReaderReadsIt)
{
    // The content mixes characters that JSON must escape with a slash and Chinese characters, so a
    // reader that merely copies the text between the quotes would return something else.
    const wire::ChatText sent{"c1", "Lily", "Say \"hello\"\\ to\neveryone / 你好 \t!"};
    const QString written = wire::toText(wire::Envelope{"20001", 3, sent.kType, sent.toData()}.toJson());
    const QString megabyte(1000000, QChar('w'));
    // This envelope has no sender, and its data holds only the content. Reading it shows that the
    // nickname and the class may be missing, and the million characters exercise a long run
    // without escapes.
    const QString compact = QString::fromUtf8(
        QJsonDocument(QJsonObject{{"type", 1}, {"sequence", 4}, {"data", QJsonObject{{"content", megabyte}}}})
            .toJson(QJsonDocument::Compact));
    // What the senders write, indented or compact, is read directly.
    EXPECT_EQ(wire::ChatText::fromEnvelopeText(written), sent);
    ASSERT_TRUE(wire::ChatText::fromEnvelopeText(compact).has_value());
    EXPECT_EQ(wire::ChatText::fromEnvelopeText(compact)->content, megabyte);

    auto text = [](const QString &data, const QString &rest = R"("type": 1)") {
        return "{" + rest + R"(, "sender": "20001", "data": {)" + data + "}}";
    };
    // Positions 0 and 1 are used again after the loop. Half a surrogate pair has no valid UTF-8
    // form, so a reader that copies UTF-16 directly could differ from one that goes through UTF-8,
    // while the full pair is ordinary text. The other cases vary escapes, repeated keys, the
    // spelling of the type and what surrounds the object.
    const QList<QString> texts = {
        text(R"("content": "hi")"),
        text(R"("content": "a\"b\\c\/d\ne\tf\rg\bh\fi", "nickname": "N", "classid": "c1")"),
        text(R"("content": "\u00e9")"),
        text(R"("content": "bad \x escape")"),
        text(R"("content": "tab	inside")"),
        text(QStringLiteral(R"("content": "lone )") + QChar(0xD800) + "\""),
        text(QStringLiteral(R"("content": "pair )") + QChar(0xD83D) + QChar(0xDE00) + "\""),
        text(R"("content": 5)"),
        text(R"("classid": "c1")"),
        text(R"("content": "hi", "content": "again")"),
        text(R"("content": "hi", "extra": 1)"),
        text(R"("content": "hi", "nickname": 7)"),
        text(R"("content": "hi")", R"("type": 1.0)"),
        text(R"("content": "hi")", R"("type": 2)"),
        text(R"("content": "hi")", R"("type": 1, "type": 1)"),
        text(R"("content": "hi")", R"("type": 01)"),
        text(R"("content": "hi")") + " x",
        text(R"("content": "hi")") + " \n",
        QChar(0xFEFF) + text(R"("content": "hi")"),
        text(R"("content": "unterminated)"),
        R"({"data": {"content": "no type"}})",
        R"({"type": 1})",
    };
    for (const QString &candidate : texts) {
        SCOPED_TRACE(candidate.toStdString());
        const auto fast = wire::ChatText::fromEnvelopeText(candidate);
        // The direct reader may leave a text to the JSON reader, never read it otherwise.
        if (fast) {
            EXPECT_EQ(fast, referenceChat(candidate));
        }
    }
    // As with the strokes, this keeps the loop from passing on refusals alone, once for a plain
    // content and once for one with many escapes.
    EXPECT_TRUE(wire::ChatText::fromEnvelopeText(texts[0]).has_value());
    EXPECT_TRUE(wire::ChatText::fromEnvelopeText(texts[1]).has_value());
}

TEST(LearnIMWireTest, AStrokeEnvelopeWhoseDetailIsNotAStrokeLeavesOnlyTheDetailToTheReader)
{
    // The detail is passed as a plain string and escaped by the JSON writer, so it can be any text
    // without breaking the envelope around it.
    auto text = [](const QString &detail, const QString &classId = "c1") {
        return QString::fromUtf8(QJsonDocument(QJsonObject{{"type", 300},
                                                           {"data", QJsonObject{{"classid", classId},
                                                                                {"objecttype", 1},
                                                                                {"atPage", 4},
                                                                                {"objectdetail", detail}}}})
                                     .toJson());
    };
    // Some of these are complete strokes to the JSON reader, such as the one with reordered keys
    // and an extra one. What they share is that the direct reader does not take them.
    const QList<QString> details = {
        "{nope",
        QString(1000000, QChar('w')),
        "[1]",
        R"({"element": 1})",
        R"({"element": {"ptArray": [1, 2], "page": 2, "color": 9, "extra": "x"}})",
        R"(  {"element": {"page": 2, "color": 9, "ptArray": [1.5]}})",
        "",
        "with \"escapes\"\nin it",
    };
    for (const QString &detail : details) {
        // Cutting to 80 characters keeps a failure message readable for the detail of a million
        // characters.
        SCOPED_TRACE(detail.left(80).toStdString());
        const QString whole = text(detail);
        // Declared inside the loop so that every round starts empty and a value left from the
        // round before cannot satisfy the assertion.
        std::optional<wire::UnreadStroke> unread;
        EXPECT_FALSE(wire::StrokeMessage::fromEnvelopeText(whole, &unread).has_value());
        ASSERT_TRUE(unread.has_value());
        EXPECT_EQ(unread->classId, "c1");
        EXPECT_EQ(unread->atPage, 4);
        // The detail is obtained by passing the envelope's text in again, so the caller has to
        // keep that text until then. The result must be the unescaped detail, exactly as it was
        // before writing.
        EXPECT_EQ(unread->detail(whole), detail);
        // Read from its parts, the detail reads as the whole envelope through the JSON reader.
        bool partsParsed = false;
        bool referenceParsed = false;
        const auto parts =
            wire::StrokeMessage::fromParts(unread->classId, unread->atPage, unread->detail(whole), &partsParsed);
        // The text was just written from a QJsonObject, so it parses to an object and can be
        // dereferenced unchecked.
        const auto envelope = wire::Envelope::fromJson(*wire::objectFromText(whole));
        const auto reference = wire::StrokeMessage::fromData(envelope->data, &referenceParsed);
        EXPECT_EQ(parts, reference);
        EXPECT_EQ(partsParsed, referenceParsed);
    }
    // Without the place to keep it, such an envelope is left whole to the JSON reader.
    EXPECT_FALSE(wire::StrokeMessage::fromEnvelopeText(text("{nope")).has_value());
}

TEST(LearnIMWireTest, TextsThatCannotBeADocumentFailAsTheJsonReaderFailsThem)
{
    // JSON allows only space, tab, line feed and carriage return around a value, so a form feed or
    // vertical tab is an error. The byte order mark is tried in front, after a space and doubled,
    // since its position may decide whether it is skipped.
    const QList<QString> texts = {
        "",
        "   ",
        "w",
        "123",
        "\"x\"",
        "true",
        "null",
        "\f{}",
        "\v{}",
        "x{}",
        QString(QChar(0xFEFF)) + "{}",
        QString(QChar(0xFEFF)) + " \t\r\n{}",
        " " + QString(QChar(0xFEFF)) + "{}",
        "[1]",
        "{",
        "{}",
        " \n[]",
        QString(QChar(0xFEFF)) + QChar(0xFEFF) + "{}",
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        QJsonParseError expected;
        // Qt's own parser supplies the expected outcome, so the table need not state it and stays
        // right if Qt's error texts change.
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &expected);
        bool parsed = false;
        QString error;
        const auto object = wire::objectFromText(text, &parsed, &error);
        // Parsing and being an object are separate answers: "[1]" has to report success with no
        // error text and still return no object.
        EXPECT_EQ(parsed, expected.error == QJsonParseError::NoError);
        EXPECT_EQ(error, parsed ? QString() : expected.errorString());
        EXPECT_EQ(object.has_value(), document.isObject());
    }
}

} // namespace
