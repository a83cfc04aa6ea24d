// The receive dispatcher: the class gate, the member check, required keys and each type to its
// receiver.

#include "LearnIMTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

using imtest::Layer;
using imtest::LogCapture;
using imtest::Receivers;

namespace {

// Builds the message text the way it travels, as indented JSON. Some cases below patch the result
// with replace(), so they depend on this exact spelling: `"type": 0` with one space after the
// colon, and the sender "whoever". Compact output would leave those replacements without a match.
QString envelope(int type, const QJsonObject &data)
{
    return QString::fromUtf8(
        QJsonDocument(
            QJsonObject{
                {"sender", "whoever"}, {"sequence", 0}, {"src", 6}, {"version", 2}, {"type", type}, {"data", data}})
            .toJson());
}

// A stroke travels as JSON inside JSON: this text becomes the string value of "objectdetail", so
// the receiving side has to parse twice. Leaving a key out of the element tests the inner check
// while the envelope stays valid.
QString detail(const QJsonObject &element)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"element", element}}).toJson());
}

// The points are packed pairs, x in the low 16 bits and y in the high 16: 65537 is 1 * 65536 + 1
// and 131074 is 2 * 65536 + 2. The receivers report them still packed, so the expected events
// repeat these numbers.
const QJsonObject kStroke{{"version", 2},
                          {"color", 255},
                          {"page", 2},
                          {"type", 1},
                          {"size", 3},
                          {"owner", "20001"},
                          {"ptArray", QJsonArray{65537, 131074}}};

class LearnIMDispatchTest : public ::testing::Test
{
protected:
    // Declared before the receivers, so it is destroyed after them.
    Layer layer;
    Receivers receivers;

    // Leaves each test with a logged-in layer, two known members and an empty event list. The
    // member list must arrive before any message, since a sender who is not in it is dropped.
    void SetUp() override
    {
        layer.im->login(&receivers, &receivers, &receivers, &receivers);
        layer.im->imDelegate = &receivers;
        // The student 20001 is in the class channel; 30001 is not.
        layer.im->onChannelUserList({"10001", "20001"});
        // The member list itself raises a userList event. It is taken away here, or it would stand
        // in front of the first result of every test.
        receivers.take();
    }

    // Calls the slot directly, without the kit thread, and returns the events collected since the
    // last take(). Events raised before the call and not yet taken are therefore part of the
    // result, in front of those of the message.
    QStringList receive(const QString &text, const QString &from = "20001")
    {
        layer.im->onMessageChannelReceive(from, QVariant(text));
        return receivers.take();
    }
};

// One row of the table: a message text and the complete, ordered list of events it may cause. An
// empty list means that the message is dropped.
struct DispatchCase
{
    const char *name;
    QString text;
    QStringList expected;
};

TEST_F(LearnIMDispatchTest, EachTypeReachesItsReceiverOrIsDropped)
{
    // The class id must be the string "c1" for pages, strokes and sounds, while chat is shown
    // whatever its class. Numbers are cut, not rounded (toPage 3.7 gives 3), and text is never
    // taken for a number. A stroke takes its page from the element, so atPage 9 still gives page
    // 2. Permission types are bits: 9 is 8 (audio) plus 1 (drawing), and 2 matches neither; only
    // enabled 1 grants, so 5 withdraws. A text missing its rect loses its stroke as well.
    const QList<DispatchCase> cases = {
        {"plain", envelope(1, {{"content", "hi"}, {"classid", "c1"}}), {"plain:20001:hi"}},
        {"plain from another class still shows",
         envelope(1, {{"content", "hi"}, {"classid", "c9"}}),
         {"plain:20001:hi"}},
        {"plain without content", envelope(1, {{"classid", "c1"}}), {}},
        {"plain with a number as content", envelope(1, {{"content", 5}}), {}},
        {"image", envelope(2, {{"url", "u"}, {"backurl", ""}}), {"image:20001:u:"}},
        {"image without backurl", envelope(2, {{"url", "u"}}), {}},
        {"switch ask", envelope(101, {{"switchclassID", "c2"}, {"PdfMainUrl", "p"}}), {"switchAsk:20001:c2:p"}},
        {"switch confirm hands the data on whole", envelope(106, {}), {"switchConfirm:20001:{}"}},
        {"ignored 102", envelope(102, {{"classid", "c1"}}), {}},
        {"ignored 105", envelope(105, {{"curclassID", "c1"}}), {}},
        {"ignored 302", envelope(302, {{"classid", "c1"}}), {}},
        {"sound", envelope(108, {{"strClassid", "c1"}, {"SoundID", "s1"}}), {"sound:20001:s1"}},
        {"sound of another class", envelope(108, {{"strClassid", "c2"}, {"SoundID", "s1"}}), {}},
        {"page", envelope(301, {{"classid", "c1"}, {"toPage", 3}}), {"page:20001:3"}},
        {"page with a fraction", envelope(301, {{"classid", "c1"}, {"toPage", 3.7}}), {"page:20001:3"}},
        {"page of another class", envelope(301, {{"classid", "c2"}, {"toPage", 3}}), {}},
        {"page with a numeric class id", envelope(301, {{"classid", 1}, {"toPage", 3}}), {}},
        {"page zero is outside the document", envelope(301, {{"classid", "c1"}, {"toPage", 0}}), {}},
        {"page as text", envelope(301, {{"classid", "c1"}, {"toPage", "3"}}), {}},
        {"erase", envelope(303, {{"classid", "c1"}, {"toPage", 2}}), {"erase:20001:2"}},
        {"erase of a negative page", envelope(303, {{"classid", "c1"}, {"toPage", -1}}), {}},
        {"stroke",
         envelope(300, {{"classid", "c1"}, {"objecttype", 1}, {"atPage", 9}, {"objectdetail", detail(kStroke)}}),
         {"stroke:20001:2:255:65537 131074"}},
        {"stroke of another object type",
         envelope(300, {{"classid", "c1"}, {"objecttype", 2}, {"objectdetail", detail(kStroke)}}),
         {}},
        {"stroke without page",
         envelope(300, {{"classid", "c1"},
                        {"objecttype", 1},
                        {"objectdetail", detail(QJsonObject{{"color", 1}, {"ptArray", QJsonArray{1}}})}}),
         {}},
        {"stroke with a text point",
         envelope(300,
                  {{"classid", "c1"},
                   {"objecttype", 1},
                   {"objectdetail", detail(QJsonObject{{"page", 1}, {"color", 1}, {"ptArray", QJsonArray{1, "x"}}})}}),
         {}},
        {"stroke with a negative point",
         envelope(300, {{"classid", "c1"},
                        {"objecttype", 1},
                        {"objectdetail", detail(QJsonObject{{"page", 1}, {"color", 1}, {"ptArray", QJsonArray{-5}}})}}),
         {}},
        {"text",
         envelope(304, {{"classid", "c1"},
                        {"page", 1},
                        {"color", 7},
                        {"rect", QJsonArray{1, 2}},
                        {"fontSize", 20},
                        {"text", "t"}}),
         {"text:20001:1:7:1 2:20:t"}},
        {"text with defaults",
         envelope(304, {{"classid", "c1"}, {"page", 1}, {"color", 7}, {"rect", QJsonArray{1, 2}}}),
         {"text:20001:1:7:1 2:14:"}},
        {"text with its stroke",
         envelope(304, {{"classid", "c1"},
                        {"page", 1},
                        {"color", 7},
                        {"rect", QJsonArray{1, 2}},
                        {"objectdetail", detail(kStroke)}}),
         {"text:20001:1:7:1 2:14:", "stroke:20001:2:255:65537 131074"}},
        {"text without rect delivers nothing",
         envelope(304, {{"classid", "c1"}, {"page", 1}, {"color", 7}, {"objectdetail", detail(kStroke)}}),
         {}},
        {"share start with size",
         envelope(401, {{"classid", "c1"}, {"status", 1}, {"width", 640}, {"height", 480}}),
         {"screenShare:640x480"}},
        {"share start with width only",
         envelope(401, {{"classid", "c1"}, {"status", 1}, {"width", 640}}),
         {"screenShare:1000x800"}},
        {"share stop", envelope(401, {{"classid", "c1"}, {"status", 0}}), {"stopScreenShare"}},
        {"share status 2", envelope(401, {{"classid", "c1"}, {"status", 2}}), {}},
        {"permission both granted",
         envelope(402, {{"classid", "c1"}, {"uid", "10001"}, {"type", 9}, {"enabled", 1}}),
         {"enableWhiteboard", "enableAudio:20001"}},
        {"permission both withdrawn",
         envelope(402, {{"classid", "c1"}, {"uid", "10001"}, {"type", 9}, {"enabled", 0}}),
         {"disableWhiteboard", "disableAudio:20001"}},
        {"permission audio with enabled 5",
         envelope(402, {{"classid", "c1"}, {"uid", "10001"}, {"type", 8}, {"enabled", 5}}),
         {"disableAudio:20001"}},
        {"permission of other bits",
         envelope(402, {{"classid", "c1"}, {"uid", "10001"}, {"type", 2}, {"enabled", 1}}),
         {}},
        {"permission for someone else",
         envelope(402, {{"classid", "c1"}, {"uid", "20002"}, {"type", 9}, {"enabled", 1}}),
         {}},
        {"reward", envelope(403, {{"classid", "c1"}, {"type", 1}, {"uid", "20002"}}), {"encourage:20001:20002"}},
        {"reward of type 2", envelope(403, {{"classid", "c1"}, {"type", 2}, {"uid", "20002"}}), {}},
        {"enlarge", envelope(404, {{"classid", "c1"}, {"uid", "20002"}, {"highlight", 1}}), {"zoomin:20002"}},
        {"restore", envelope(404, {{"classid", "c1"}, {"uid", "20002"}, {"highlight", 0}}), {"zoomout:20002"}},
        {"highlight 2", envelope(404, {{"classid", "c1"}, {"uid", "20002"}, {"highlight", 2}}), {}},
        {"type as text", envelope(0, {}).replace("\"type\": 0", "\"type\": \"301\""), {}},
        {"type as a whole double",
         envelope(0, {{"classid", "c1"}, {"toPage", 2}}).replace("\"type\": 0", "\"type\": 301.0"),
         {"page:20001:2"}},
        {"unknown type", envelope(999, {{"content", "x"}}), {}},
        {"negative type", envelope(-1, {{"content", "x"}}), {}},
        {"data not an object", "{\"type\": 1, \"data\": [1]}", {}},
        {"no data", "{\"type\": 1}", {}},
        {"array at the top", "[1, 2]", {}},
        {"not json", "{", {}},
        {"empty", "", {}},
    };
    // All rows share one layer, so a row that changed the members or the class would alter the
    // rows after it. The comparison is of whole lists, which also catches an extra event or a
    // wrong order, such as a stroke ahead of its text.
    for (const DispatchCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(receive(c.text), c.expected);
    }
    // Nothing the dispatcher dropped was answered.
    for (const QString &call : layer.kit.takeCalls())
        EXPECT_FALSE(call.startsWith("message")) << call.toStdString();
}

TEST_F(LearnIMDispatchTest, PeerMessagesAreHandledLikeChannelMessages)
{
    // Direct messages enter through a slot of their own. The same page message must give the same
    // event as it does through the channel, with the account passed as the first argument named as
    // sender.
    layer.im->onMessageInstantReceive("20001", QVariant(envelope(301, {{"classid", "c1"}, {"toPage", 2}})));
    EXPECT_EQ(receivers.take(), QStringList{"page:20001:2"});
}

TEST_F(LearnIMDispatchTest, MessagesFromOutsideTheClassChannelAreLoggedAndDropped)
{
    // Starts after SetUp, so the lines counted below come from this test's own messages.
    LogCapture log;
    // A sender field inside the JSON proves nothing: the kit's account decides.
    const QString page = envelope(301, {{"classid", "c1"}, {"toPage", 2}}).replace("whoever", "20001");
    EXPECT_EQ(receive(page, "30001"), QStringList());
    // Chat passes without a class check, so this one shows that the member check covers it too.
    EXPECT_EQ(receive(envelope(1, {{"content", "hi"}}), "30001"), QStringList());
    const QStringList lines = log.lines();
    // One line for each of the two dropped messages, naming the account the kit reported and not
    // the sender written in the JSON.
    EXPECT_EQ(lines.filter("30001 dropped").size(), 2) << lines.join('\n').toStdString();

    // Presence decides: a member who joins is heard, one who leaves no longer.
    layer.im->onChannelUserJoined("30001");
    // The join was not followed by a take(), so its event comes first in the result.
    EXPECT_EQ(receive(page, "30001"), QStringList({"userJoined:30001", "page:30001:2"}));
    layer.im->onChannelUserLeaved("20001");
    // Discards whatever the leaving raised, so that the next result can only come from the
    // message.
    receivers.take();
    EXPECT_EQ(receive(page, "20001"), QStringList());
    EXPECT_TRUE(layer.kit.takeCalls().filter("message").isEmpty());
}

TEST_F(LearnIMDispatchTest, ANewLoginHearsTheMembersItKnewAndANewClassNone)
{
    // Logged in again in the same class: the members it knew are heard before the channel's list.
    layer.im->login(&receivers, &receivers, &receivers, &receivers);
    // The list holds the chat alone, so logging in again raised no event that a receiver would
    // see. No member list was sent after this login either: the sender is accepted on what was
    // known before.
    EXPECT_EQ(receive(envelope(1, {{"content", "hi"}})), QStringList{"plain:20001:hi"});
    // Another class knows none of them.
    std::unique_ptr<ClassroomSession> next = testsupport::openClass(*layer.im);
    // The class id and the teacher's account are the ones used before, so the members are
    // forgotten because the session is new, not because an id differs. The test owns the session
    // and keeps it alive until the last message has been handled.
    next->user().setClassroomIdentity("c1", "10001", "Ms T", "sig-10001");
    layer.im->login(&receivers, &receivers, &receivers, &receivers);
    EXPECT_EQ(receive(envelope(1, {{"content", "hi"}})), QStringList());
}

// Four messages go in and two error lines come out. "[1]" is valid JSON that merely is not an
// object, and the stroke with objecttype 2 is dropped for its type, so its unreadable detail
// raises no error.
TEST_F(LearnIMDispatchTest, ParseErrorsAreLogged)
{
    LogCapture log;
    receive("{");
    receive("[1]");
    receive(envelope(300, {{"classid", "c1"}, {"objecttype", 1}, {"objectdetail", "{nope"}}));
    receive(envelope(300, {{"classid", "c1"}, {"objecttype", 2}, {"objectdetail", "{nope"}}));
    QStringList errors = log.lines().filter(QRegularExpression("^E "));
    // An assertion that stops the test, because the next line reads index 1 and would run past the
    // end of a shorter list.
    ASSERT_EQ(errors.size(), 2) << errors.join('\n').toStdString();
    EXPECT_EQ(errors[1], "E 300解析失败: {nope");
    // The function names attached to the log lines are compared as literal text, so renaming them
    // in the log calls breaks this test even if the messages stay the same.
    const QStringList functions = log.functions();
    EXPECT_TRUE(functions.contains("messageDeflate(data:)"));
    EXPECT_TRUE(functions.contains("messageDeassemble(userId:dict:)"));
}

// A permission of type 9 is split between two receivers: the drawing half goes to one given at
// login, the audio half to imDelegate. With imDelegate null the audio half vanishes without
// holding back the other.
TEST_F(LearnIMDispatchTest, WithoutAnIMDelegateTheDrawingPartOfAPermissionStillArrives)
{
    layer.im->imDelegate = nullptr;
    EXPECT_EQ(receive(envelope(402, {{"classid", "c1"}, {"uid", "10001"}, {"type", 9}, {"enabled", 1}})),
              QStringList{"enableWhiteboard"});
    // Screen sharing has imDelegate as its only receiver, so nothing is left of this message.
    EXPECT_EQ(receive(envelope(401, {{"classid", "c1"}, {"status", 1}})), QStringList());
}

// A page receiver that writes what it hears into a list that outlives it.
class PageSink : public QObject, public LearnPDFDelegate
{
public:
    // Keeps a plain pointer and does not own the list. The list has to be declared before the
    // sink, as the test below does, so that it can still be read once the sink is gone.
    explicit PageSink(QStringList *heard) : m_heard(heard) {}
    void onChangePageMessageWithUserId(const QString &u, int64_t p) override
    {
        m_heard->append(u + ":" + QString::number(p));
    }

private:
    QStringList *m_heard;
};

TEST_F(LearnIMDispatchTest, ADestroyedReceiverSilencesItsTypes)
{
    QStringList heard;
    auto pdf = std::make_unique<PageSink>(&heard);
    // Takes the page type away from the fixture's receivers. From here on they stay empty for page
    // messages, and what arrives is found in `heard`.
    layer.im->pdfDelegate = pdf.get();
    EXPECT_EQ(receive(envelope(301, {{"classid", "c1"}, {"toPage", 2}})), QStringList());
    EXPECT_EQ(heard, QStringList{"20001:2"});
    // Destroys the sink without clearing pdfDelegate. The layer has to notice by itself that the
    // receiver is gone; a bare pointer would be called after its object's end.
    pdf.reset();
    EXPECT_EQ(receive(envelope(301, {{"classid", "c1"}, {"toPage", 3}})), QStringList());
    // Nothing reached the destroyed receiver, and the others heard nothing in its place.
    EXPECT_EQ(heard, QStringList{"20001:2"});
}

TEST_F(LearnIMDispatchTest, PagesBeyondAKnownDocumentAreDropped)
{
    // The last page counts as inside: with 3 pages, page 3 passes and page 4 is dropped. Pages,
    // erases and strokes are each tried, as each type carries its own page field.
    layer.session->board().setPageCount(3);
    EXPECT_EQ(receive(envelope(301, {{"classid", "c1"}, {"toPage", 3}})), QStringList{"page:20001:3"});
    EXPECT_EQ(receive(envelope(301, {{"classid", "c1"}, {"toPage", 4}})), QStringList());
    EXPECT_EQ(receive(envelope(303, {{"classid", "c1"}, {"toPage", 4}})), QStringList());
    EXPECT_EQ(receive(envelope(
                  300, {{"classid", "c1"},
                        {"objecttype", 1},
                        {"objectdetail", detail(QJsonObject{{"page", 4}, {"color", 1}, {"ptArray", QJsonArray{}}})}})),
              QStringList());
}

TEST_F(LearnIMDispatchTest, AnEraseLeavesHeldStrokesToTheBoard)
{
    // The board erases held strokes in arrival order, behind strokes it has not held yet.
    LearnIMMessage early;
    early.senderId = "20001";
    early.stroke.page = 2;
    early.stroke.points = {QPointF(0.0001, 0)};
    // The stroke has to be held for the final count to mean anything, so the test stops here if
    // the board refuses it.
    ASSERT_TRUE(layer.session->board().hold(early));
    EXPECT_EQ(receive(envelope(303, {{"classid", "c1"}, {"toPage", 2}})), QStringList{"erase:20001:2"});
    // Sender and page of the erase match the held stroke, yet it is still there: the dispatcher
    // hands the erase on and does not touch the board's store.
    EXPECT_EQ(layer.session->board().count(), 1);
}

TEST_F(LearnIMDispatchTest, UserListLeavesOutTheTeacher)
{
    // With only the teacher in the channel the receiver is still called, with an empty list, so it
    // can tell an empty class from no news.
    layer.im->onChannelUserList({"10001"});
    EXPECT_EQ(receivers.take(), QStringList{"userList:"});
    LogCapture log;
    layer.im->onChannelUserList({"20001", "10001", "20002"});
    // The order of the channel's list survives the filtering, while the log line below keeps the
    // full list, teacher included.
    EXPECT_EQ(receivers.take(), QStringList{"userList:20001,20002"});
    EXPECT_EQ(log.lines(), QStringList{"I onChannelUserList: [\"20001\", \"10001\", \"20002\"]"});
}

} // namespace

namespace {

// Unlike the fixture, this test goes through the kit's own callbacks. Login, joining and the
// member list come first, in that order, because the messages need known members.
TEST(LearnIMDispatchOrderTest, MessagesRaisedOnTheKitThreadApplyInArrivalOrder)
{
    Layer layer;
    Receivers receivers;
    layer.im->login(&receivers, &receivers, &receivers, &receivers);
    layer.raise([](AgoraAPI &k) {
        k.onLoginSuccess(0, 0);
        k.onChannelJoined(QStringLiteral("c1"));
        k.onChannelUserList({"10001", "20001"}, {10001, 20001});
    });
    // Drops the events of the setup before the order is recorded.
    receivers.take();
    const QString stroke = envelope(300, {{"classid", "c1"}, {"objecttype", 1}, {"objectdetail", detail(kStroke)}});
    const QStringList texts = {envelope(301, {{"classid", "c1"}, {"toPage", 2}}),
                               stroke,
                               envelope(303, {{"classid", "c1"}, {"toPage", 2}}),
                               envelope(1, {{"content", "a"}}),
                               stroke,
                               envelope(301, {{"classid", "c1"}, {"toPage", 3}})};
    // All six messages are raised in one go, even positions through the channel and odd ones as
    // direct messages. If the two kinds were queued apart, they would come out grouped and not
    // alternating. An erase overtaking a stroke would wipe the wrong one: here the first stroke
    // must come before it and the second after.
    layer.raise([&](AgoraAPI &k) {
        for (int i = 0; i < texts.size(); ++i) {
            if (i % 2)
                k.onMessageInstantReceive(QStringLiteral("20001"), 20001, texts[i]);
            else
                k.onMessageChannelReceive(QStringLiteral("c1"), QStringLiteral("20001"), 20001, texts[i]);
        }
    });
    EXPECT_EQ(receivers.take(), QStringList({"page:20001:2", "stroke:20001:2:255:65537 131074", "erase:20001:2",
                                             "plain:20001:a", "stroke:20001:2:255:65537 131074", "page:20001:3"}));
}

} // namespace

namespace {

// Strokes and chat texts in the senders' shape skip the JSON reader; an envelope key the direct
// reader does not know sends the same message through the JSON reader. Both ways the receivers
// and the log must get the same, on a fresh layer each (the log's per-sender limit stays out).
struct ReadWays
{
    // What the receivers heard, in order of arrival.
    QStringList events;
    QStringList problems; // error and warning lines
};

// Sends one message through a fresh layer and returns both effects. The additional key changes the
// route but not the content. imDelegate is not set, which is enough for chat and strokes but would
// lose audio permissions and screen sharing.
ReadWays readOnce(const QJsonObject &envelopeObject, const QString &from, bool throughTheJsonReader)
{
    Layer layer;
    Receivers receivers;
    layer.im->login(&receivers, &receivers, &receivers, &receivers);
    layer.im->onChannelUserList({"10001", "20001"});
    receivers.take();
    QJsonObject object = envelopeObject;
    if (throughTheJsonReader)
        object.insert("extra", QJsonArray{1});
    // Created right before the message, so lines from login and the member list stay out of the
    // comparison.
    LogCapture log;
    layer.im->onMessageChannelReceive(from, QVariant(QString::fromUtf8(QJsonDocument(object).toJson())));
    return {receivers.take(), log.lines().filter(QRegularExpression("^[EW] "))};
}

TEST(LearnIMDispatchDirectReadTest, MessagesReadDirectlyReachTheReceiversAsThroughTheJsonReader)
{
    // The sender written here stays "20001" even in the rows that arrive from "30001", so those
    // rows also show that the account outside the JSON decides.
    auto envelopeObject = [](int type, const QJsonObject &data) {
        return QJsonObject{{"sender", "20001"}, {"sequence", 1}, {"src", 6},
                           {"version", 2},      {"type", type},  {"data", data}};
    };
    // Takes the detail as finished text and not as an object, so that a row can pass broken JSON,
    // an array or keys in an unusual order.
    auto strokeData = [](const QString &classId, const QString &objectDetail) {
        return QJsonObject{{"classid", classId}, {"objecttype", 1}, {"objectdetail", objectDetail}};
    };
    const QString megabyte(1000000, QChar('w'));
    const struct
    {
        const char *name;
        QJsonObject envelope;
        QString from;
        QStringList expected;
    } cases[] = {
        {"chat",
         envelopeObject(1, {{"content", "hi \"you\"\n"}, {"classid", "c1"}, {"nickname", "N"}}),
         "20001",
         {"plain:20001:hi \"you\"\n"}},
        {"chat of a megabyte", envelopeObject(1, {{"content", megabyte}}), "20001", {"plain:20001:" + megabyte}},
        {"chat from outside the class", envelopeObject(1, {{"content", "hi"}}), "30001", {}},
        {"stroke",
         envelopeObject(300, strokeData("c1", detail(kStroke))),
         "20001",
         {"stroke:20001:2:255:65537 131074"}},
        {"stroke of another class", envelopeObject(300, strokeData("c2", detail(kStroke))), "20001", {}},
        {"unparsable detail", envelopeObject(300, strokeData("c1", "{nope")), "20001", {}},
        {"unparsable detail of a megabyte", envelopeObject(300, strokeData("c1", megabyte)), "20001", {}},
        {"unparsable detail of another class", envelopeObject(300, strokeData("c2", "{nope")), "20001", {}},
        {"unparsable detail from outside the class", envelopeObject(300, strokeData("c1", "{nope")), "30001", {}},
        {"detail not a stroke", envelopeObject(300, strokeData("c1", "[1]")), "20001", {}},
        {"detail in another order",
         envelopeObject(300,
                        strokeData("c1", R"({"element": {"ptArray": [65537], "page": 2, "color": 1, "owner": "x"}})")),
         "20001",
         {"stroke:20001:2:1:65537"}},
    };
    // The events are checked against the table and against the other route. The log lines are only
    // compared with each other, so a line missing on both routes would pass here; the check after
    // the loop covers the parse failure separately.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ReadWays direct = readOnce(c.envelope, c.from, false);
        const ReadWays reader = readOnce(c.envelope, c.from, true);
        EXPECT_EQ(direct.events, c.expected);
        EXPECT_EQ(direct.events, reader.events);
        EXPECT_EQ(direct.problems, reader.problems);
    }
    // The parse failure is logged both ways, cut to its first four kilobytes.
    const ReadWays bomb = readOnce(envelopeObject(300, strokeData("c1", megabyte)), "20001", false);
    ASSERT_EQ(bomb.problems.size(), 1);
    EXPECT_TRUE(bomb.problems[0].startsWith("E 300解析失败: www"));
    // The limit leaves room for the prefix in front of the cut text, roughly 4100 characters
    // together. Uncut, the line would be over a million long.
    EXPECT_LT(bomb.problems[0].size(), 5000);
}

} // namespace
