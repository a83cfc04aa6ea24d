// The envelope, every sender's JSON, target and log line.

#include "LearnIMTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using imtest::Layer;
using imtest::LogCapture;
using imtest::Receivers;

namespace {

// A recorded kit call is taken apart into a Sent, so tests can check target, JSON and message
// number separately. sentMessages empties the fake kit's record and parses it; the fixture
// supplies a layer that has already joined its class. The table test runs each sender with the
// counter set back to 12 and compares target, type, data, log line and the counter afterwards.
// Separate tests cover the envelope, the nested stroke detail, sending before a channel is joined
// and a font size that is not a number.
struct Sent
{
    QString target; // "channel:<name>" or "peer:<account>"
    QJsonObject envelope;
    // One higher than the envelope's sequence: an envelope numbered 12 goes out with msgID 13.
    QString msgID;
};

// The messages the fake kit was asked to send, parsed back.
QList<Sent> sentMessages(FakeSignallingKit &kit)
{
    // Taking the calls also clears them, so a second use in the same test sees just the messages
    // sent since the first.
    QList<Sent> out;
    for (const QString &call : kit.takeCalls()) {
        Sent sent;
        QString body;
        if (call.startsWith("messageChannelSend(")) {
            // The prefix with its bracket is 19 characters long; taking size - 20 also drops the
            // closing bracket. "messageChannelSend(c1,{...},13)" leaves "c1,{...},13".
            body = call.mid(19, call.size() - 20);
            // The JSON has commas of its own, so the target is cut at the first comma and the
            // number at the last; splitting on commas would break the text apart.
            const int first = body.indexOf(',');
            sent.target = "channel:" + body.left(first);
            body = body.mid(first + 1);
        } else if (call.startsWith("messageInstantSend(")) {
            // "messageInstantSend(" is 19 characters long as well, so the same offsets apply.
            body = call.mid(19, call.size() - 20);
            const int first = body.indexOf(',');
            sent.target = "peer:" + body.left(first);
            body = body.mid(body.indexOf(',', first + 1) + 1); // skip the uid
        } else {
            // Other kit calls are skipped, so the sizes the tests check count messages alone.
            continue;
        }
        const int last = body.lastIndexOf(',');
        sent.msgID = body.mid(last + 1);
        // Text that does not parse gives an empty object, whose values read as 0 or an empty
        // string and then fail the comparisons in the tests.
        sent.envelope = QJsonDocument::fromJson(body.left(last).toUtf8()).object();
        out.append(sent);
    }
    return out;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own layer and its
// own counter.
class LearnIMSendersTest : public ::testing::Test
{
protected:
    Layer layer;

    // Channel messages need a joined channel; without this they fail as in
    // BeforeAChannelIsJoinedAChannelMessageFailsWithItsNumber.
    void SetUp() override { layer.joinClass(); }
};

// A sender returns the number it gave the kit, which is the counter after the increment, while the
// envelope carries the value before it: the first message has sequence 0 and returns 1.
TEST_F(LearnIMSendersTest, EnvelopesCountFromZeroAndHandTheNextNumberToTheKit)
{
    EXPECT_EQ(layer.im->sendPlainMessage("one"), 1);
    EXPECT_EQ(layer.im->sendPlainMessage("two"), 2);
    const auto sent = sentMessages(layer.kit);
    ASSERT_EQ(sent.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject &e = sent[i].envelope;
        EXPECT_EQ(e.value("sequence").toInteger(), i);
        EXPECT_EQ(sent[i].msgID, QString::number(i + 1));
        EXPECT_EQ(e.value("sender").toString(), "10001");
        EXPECT_EQ(e.value("src").toInteger(), 6);
        EXPECT_EQ(e.value("version").toInteger(), 2);
        EXPECT_EQ(e.value("type").toInteger(), 1);
        // The five fields above plus data; an additional key in the envelope fails here.
        EXPECT_EQ(e.keys().size(), 6);
    }
    // The kit's send results come back with the same numbers.
    Receivers receivers;
    layer.im->imDelegate = &receivers;
    // The kit reports on its own thread; raise lets the layer pass the reports on before take()
    // reads them.
    layer.raise([](AgoraAPI &k) {
        // The kit names the message by its text id, and the delegate gets it back as the integer
        // the sender returned.
        k.onMessageSendSuccess(QStringLiteral("1"));
        k.onMessageSendError(QStringLiteral("2"), 505);
    });
    EXPECT_EQ(receivers.take(), QStringList({"sendSuccess:1", "sendError:505:2"}));
}

TEST_F(LearnIMSendersTest, TextIsPrettyPrintedJson)
{
    // An indented QJsonDocument starts with a brace and a line break; the compact form has no line
    // break there.
    layer.im->sendEraseMessage(2);
    const QStringList calls = layer.kit.calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].contains("{\n")) << calls[0].toStdString();
}

// One sender call with all that is expected of it. The data object is compared whole, so a missing
// or additional key fails just as a wrong value does.
struct SenderCase
{
    const char *name;
    std::function<void(LearnIMUtil &)> send;
    // Written in the form of Sent::target, so it also tells a channel message from one sent to a
    // single peer.
    QString target;
    int type;
    QJsonObject data;
    QString log; // with the counter at 12 before the call
};

// Builds the element expected inside a stroke's detail. Page, colour and points come from the
// call; version, type and size are the same for each stroke, and the owner is the account Layer
// sets.
QJsonObject strokeDetail(int page, qint64 color, const QJsonArray &points)
{
    return QJsonObject{{"version", 2}, {"color", color},   {"page", page},     {"type", 1},
                       {"size", 3},    {"owner", "10001"}, {"ptArray", points}};
}

TEST_F(LearnIMSendersTest, EverySenderFillsItsTypeDataTargetAndLogLine)
{
    // Object comparison ignores the order of keys and the layout of the text; LearnIMGoldenTest
    // checks those.
    const QList<SenderCase> cases = {
        {"plain",
         [](LearnIMUtil &im) { im.sendPlainMessage("hello"); },
         "channel:c1",
         1,
         {{"classid", "c1"}, {"nickname", "Ms T"}, {"content", "hello"}},
         "Optional(1): hello -[13]"},
        {"image",
         [](LearnIMUtil &im) { im.sendImageMessage("http://h/p.png", ""); },
         "channel:c1",
         2,
         {{"url", "http://h/p.png"},
          {"backurl", ""},
          {"classid", "c1"},
          {"type", ".png"},
          {"md5", ""},
          {"nickname", "Ms T"},
          {"to", ""}},
         "Optional(2): http://h/p.png: -[13]"},
        {"switchAsk",
         [](LearnIMUtil &im) { im.sendSwitchClassAskMessage("c2", "http://pdf"); },
         "channel:c1",
         105,
         {{"curclassID", "c1"}, {"switchclassID", "c2"}, {"PdfMainUrl", "http://pdf"}},
         "Optional(105): c2:http://pdf -[13]"},
        {"switchConfirm",
         [](LearnIMUtil &im) {
             // The caller's object becomes the data as it is: no classid is added, and the log
             // shows it in compact form.
             im.sendSwitchClassConfirmMessage(QJsonObject{{"a", 1}});
         },
         "channel:c1",
         106,
         {{"a", 1}},
         "Optional(106): {\"a\":1} -[13]"},
        {"encourage",
         [](LearnIMUtil &im) { im.sendEncourageMessage("20001"); },
         "channel:c1",
         403,
         {{"classid", "c1"}, {"type", 1}, {"uid", "20001"}},
         "Optional(403): 20001 -[13]"},
        {"sound",
         [](LearnIMUtil &im) { im.sendPlaySoundMessage("s7"); },
         "channel:c1",
         108,
         {{"strClassid", "c1"}, {"SoundID", "s7"}},
         "Optional(108): s7 -[13]"},
        {"page",
         [](LearnIMUtil &im) { im.sendChangePageMessage(3); },
         "channel:c1",
         301,
         {{"classid", "c1"}, {"toPage", 3}},
         "Optional(301): 3 -[13]"},
        {"pageTo",
         [](LearnIMUtil &im) { im.sendChangePageMessageTo("20001", 4); },
         "peer:20001",
         301,
         {{"classid", "c1"}, {"toPage", 4}},
         "Optional(301): 20001:4 -[13]"},
        {"erase",
         [](LearnIMUtil &im) { im.sendEraseMessage(2); },
         "channel:c1",
         303,
         {{"classid", "c1"}, {"toPage", 2}},
         "Optional(303):2 -[13]"},
        {"drawText",
         [](LearnIMUtil &im) {
             // 17.9 is expected as 17: the fraction is cut off, not rounded. The log line carries
             // the text but not the size.
             im.sendDrawTextMessage(1, {65537, 131074}, 17.9, "hi", 255);
         },
         "channel:c1",
         304,
         {{"classid", "c1"},
          {"page", 1},
          {"fontSize", 17},
          {"text", "hi"},
          {"color", 255},
          {"rect", QJsonArray{65537, 131074}}},
         "Optional(304):hi -[13]"},
        {"highlight",
         [](LearnIMUtil &im) { im.sendHighlightUserMessage("20001"); },
         "channel:c1",
         404,
         {{"classid", "c1"}, {"uid", "20001"}, {"highlight", 1}},
         "Optional(404):20001:Optional(1) -[13]"},
        {"unhighlight",
         [](LearnIMUtil &im) { im.sendUnHighlightUserMessage("20001"); },
         "channel:c1",
         404,
         {{"classid", "c1"}, {"uid", "20001"}, {"highlight", 0}},
         "Optional(404):20001:Optional(0) -[13]"},
        {"permission",
         [](LearnIMUtil &im) { im.permissonControl("20001", 1, 9); },
         "peer:20001",
         402,
         {{"classid", "c1"}, {"type", 9}, {"uid", "20001"}, {"enabled", 1}},
         "Optional(402):20001:1:9 -[13]"},
        {"enableAudio",
         [](LearnIMUtil &im) { im.sendEnableRemoteAudioMessage("20001"); },
         "peer:20001",
         402,
         {{"classid", "c1"}, {"type", 8}, {"uid", "20001"}, {"enabled", 1}},
         "Optional(402):20001:1:8 -[13]"},
        {"disableAudio",
         [](LearnIMUtil &im) { im.sendDisableRemoteAudioMessage("20001"); },
         "peer:20001",
         402,
         {{"classid", "c1"}, {"type", 8}, {"uid", "20001"}, {"enabled", 0}},
         "Optional(402):20001:0:8 -[13]"},
        {"enableDraw",
         [](LearnIMUtil &im) { im.sendEnableRemoteDrawLineMessage("20001"); },
         "peer:20001",
         402,
         {{"classid", "c1"}, {"type", 1}, {"uid", "20001"}, {"enabled", 1}},
         "Optional(402):20001:1:1 -[13]"},
        {"disableDraw",
         [](LearnIMUtil &im) { im.sendDisableRemoteDrawLineMessage("20001"); },
         "peer:20001",
         402,
         {{"classid", "c1"}, {"type", 1}, {"uid", "20001"}, {"enabled", 0}},
         "Optional(402):20001:0:1 -[13]"},
        {"startShareWindow",
         [](LearnIMUtil &im) {
             // Reaches the user through the session because these cases receive the sender alone.
             // An id other than 0 is expected to give type 1.
             im.session()->user().setShareWindowId(42);
             im.sendStartScreenShareMessage();
         },
         "channel:c1",
         401,
         {{"type", 1}, {"status", 1}, {"classid", "c1"}, {"width", 1000}, {"height", 800}},
         "Optional(401) -[13]"},
        {"startShareScreen",
         [](LearnIMUtil &im) {
             // Id 0 is the case that gives type 0.
             im.session()->user().setShareWindowId(0);
             im.sendStartScreenShareMessage();
         },
         "channel:c1",
         401,
         {{"type", 0}, {"status", 1}, {"classid", "c1"}, {"width", 1000}, {"height", 800}},
         "Optional(401) -[13]"},
        {"startShareTo",
         [](LearnIMUtil &im) {
             // Sent to one peer, the message has no width or height, unlike the channel form
             // above.
             im.session()->user().setShareWindowId(0);
             im.sendStartScreenShareMessageTo("20002");
         },
         "peer:20002",
         401,
         {{"type", 0}, {"status", 1}, {"classid", "c1"}},
         "Optional(401):20002:Optional(0) -[13]"},
        {"stopShareNone",
         [](LearnIMUtil &im) {
             // With -1 the type is 1, as with a real window id, and status 0 marks the stop.
             im.session()->user().setShareWindowId(-1);
             im.sendStopScreenShareMessage();
         },
         "channel:c1",
         401,
         {{"type", 1}, {"status", 0}, {"classid", "c1"}},
         "Optional(401):Optional(1) -[13]"},
    };
    for (const SenderCase &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share the fixture's layer, so the id left by an earlier share case has to be
        // undone.
        layer.user.setShareWindowId(-1);
        // Each send moves the counter on; setting it back lets every case expect envelope 12 and
        // message 13.
        layer.im->sequence = 12;
        // Created anew for each case, so it holds the lines of this send and no earlier ones.
        LogCapture log;
        c.send(*layer.im);
        const auto sent = sentMessages(layer.kit);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].target, c.target);
        EXPECT_EQ(sent[0].msgID, "13");
        EXPECT_EQ(sent[0].envelope.value("sequence").toInteger(), 12);
        EXPECT_EQ(sent[0].envelope.value("type").toInteger(), c.type);
        EXPECT_EQ(sent[0].envelope.value("data").toObject(), c.data)
            << QJsonDocument(sent[0].envelope.value("data").toObject()).toJson().toStdString();
        // The whole list is compared: exactly one line, at info level.
        EXPECT_EQ(log.lines(), QStringList{"I " + c.log});
        // One message uses up exactly one number.
        EXPECT_EQ(layer.im->sequence, 13);
    }
}

TEST_F(LearnIMSendersTest, StrokeCarriesItsDetailAsJsonTextAndIsLoggedWithItsPoints)
{
    layer.im->sequence = 12;
    LogCapture log;
    // The colour does not fit a signed 32-bit integer, and 65537 is 1 * 65536 + 1.
    layer.im->sendHighlighterMessage(2, 4278190335, {65537, 655370000});
    const auto sent = sentMessages(layer.kit);
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject data = sent[0].envelope.value("data").toObject();
    EXPECT_EQ(sent[0].envelope.value("type").toInteger(), 300);
    EXPECT_EQ(data.value("classid").toString(), "c1");
    EXPECT_EQ(data.value("atPage").toInteger(), 2);
    EXPECT_EQ(data.value("objecttype").toInteger(), 1);
    // The detail is a string that itself holds JSON, so it needs a second parse after the
    // envelope's.
    const QJsonObject detail = QJsonDocument::fromJson(data.value("objectdetail").toString().toUtf8()).object();
    EXPECT_EQ(detail.value("element").toObject(), strokeDetail(2, 4278190335, QJsonArray{65537, 655370000}));
    EXPECT_EQ(log.lines(), QStringList{"I Optional(300):2:4278190335:[65537, 655370000] -[13]"});
    // The function recorded with the line is this fixed label with argument names, not the C++
    // function name alone.
    EXPECT_EQ(log.functions(), QStringList{"sendHighlighterMessage(atPage:color:ptArray:)"});

    // An empty stroke still goes out.
    layer.im->sendHighlighterMessage(1, 0, {});
    // The first stroke was already taken above, so one message here means the empty stroke was
    // sent.
    const auto empty = sentMessages(layer.kit);
    ASSERT_EQ(empty.size(), 1);
    const QJsonObject emptyDetail =
        QJsonDocument::fromJson(empty[0].envelope.value("data").toObject().value("objectdetail").toString().toUtf8())
            .object();
    EXPECT_EQ(emptyDetail.value("element").toObject().value("ptArray").toArray(), QJsonArray());
}

TEST_F(LearnIMSendersTest, BeforeAChannelIsJoinedAChannelMessageFailsWithItsNumber)
{
    // The fixture's layer has already joined, so this test needs one that has only logged in.
    Layer fresh;
    Receivers receivers;
    fresh.im->login(&receivers);
    fresh.im->imDelegate = &receivers;
    fresh.raise([](AgoraAPI &k) { k.onLoginSuccess(0, 0); });
    // Drops the calls and events of the login itself, so that the checks below see the effect of
    // the one send.
    fresh.kit.takeCalls();
    receivers.take();
    fresh.im->sendChangePageMessage(1);
    // Lets a queued error report reach the receivers before they are read.
    Layer::drain();
    EXPECT_TRUE(sentMessages(fresh.kit).isEmpty());
    // The failed message still gets its number: the first send on a new layer is reported as 1.
    EXPECT_EQ(receivers.take(),
              QStringList{QString("sendError:%1:1").arg(LearnVendorKit::kMessageSendErrorNotInChannel)});
}

TEST_F(LearnIMSendersTest, FontSizeWithoutAnIntegerFormIsSentAsTheDefault)
{
    // Converting NaN to an integer is undefined in C++, so the sender has to choose a value
    // itself; 14 is expected.
    layer.im->sendDrawTextMessage(1, {0, 0}, std::numeric_limits<double>::quiet_NaN(), "x", 0);
    const auto sent = sentMessages(layer.kit);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].envelope.value("data").toObject().value("fontSize").toInteger(), 14);
}

} // namespace
