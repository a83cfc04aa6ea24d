// The exact text every sender hands to the kit: students' clients parse these bytes, so a change
// in how a message is built must not change a single one of them.

#include "LearnIMGolden.h"
#include "LearnIMTestSupport.h"

#include <gtest/gtest.h>

using imtest::Layer;

namespace {

// A case names one sender call and the stored text it must produce. The test plays each case on a
// new joined Layer with the counter fixed, takes the one call the fake kit recorded, and compares
// it byte for byte with the golden text found under the case's name. The name is therefore a
// lookup key as well as a label: renaming a case without renaming its stored text makes the test
// fail.
struct GoldenCase
{
    const char *name;
    // Gets the user too, because the screen share cases set the window id or video width before
    // they send.
    std::function<void(LearnIMUtil &, LearnUser &)> send;
};

const QList<GoldenCase> &goldenCases()
{
    // Static, so the list is built once and the returned reference stays valid while the test
    // loops over it.
    static const QList<GoldenCase> cases = {
        {"plain", [](LearnIMUtil &im, LearnUser &) { im.sendPlainMessage("hello"); }},
        {"plainEscaped",
         [](LearnIMUtil &im, LearnUser &) {
             // Covers what a JSON writer may escape or leave alone: quotes, slash, backslash,
             // newline, tab, and a four-byte UTF-8 character that a QString holds as a surrogate
             // pair.
             im.sendPlainMessage(QString::fromUtf8("\"quoted\" a/b\\c\nline\t\u4f60\u597d \xf0\x9f\x98\x80"));
         }},
        {"image", [](LearnIMUtil &im, LearnUser &) { im.sendImageMessage("http://h/p.png", ""); }},
        {"switchAsk", [](LearnIMUtil &im, LearnUser &) { im.sendSwitchClassAskMessage("c2", "http://pdf"); }},
        {"switchConfirm",
         [](LearnIMUtil &im, LearnUser &) {
             im.sendSwitchClassConfirmMessage(QJsonObject{{"a", 1}, {"b", QJsonArray{true, "x"}}, {"c", 2.5}});
         }},
        {"encourage", [](LearnIMUtil &im, LearnUser &) { im.sendEncourageMessage("20001"); }},
        {"sound", [](LearnIMUtil &im, LearnUser &) { im.sendPlaySoundMessage("s7"); }},
        {"page", [](LearnIMUtil &im, LearnUser &) { im.sendChangePageMessage(3); }},
        {"pageTo", [](LearnIMUtil &im, LearnUser &) { im.sendChangePageMessageTo("20001", 4); }},
        {"stroke",
         [](LearnIMUtil &im, LearnUser &) {
             // The colour is above 2147483647, so a signed 32-bit step on the way would change the
             // text.
             im.sendHighlighterMessage(2, 4278190335, {65537, 655370000});
         }},
        {"strokeAtThePageEdges",
         [](LearnIMUtil &im, LearnUser &) {
             // 655370000 is 10000 * 65536 + 10000, and 4294967295 is the largest unsigned 32-bit
             // value; both must come out as plain integers.
             im.sendHighlighterMessage(1, 0, {0, 10000, 655360000, 655370000, 4294967295});
         }},
        {"strokeEmpty", [](LearnIMUtil &im, LearnUser &) { im.sendHighlighterMessage(1, 0, {}); }},
        {"erase", [](LearnIMUtil &im, LearnUser &) { im.sendEraseMessage(2); }},
        {"drawText",
         [](LearnIMUtil &im, LearnUser &) {
             im.sendDrawTextMessage(1, {65537, 131074}, 17.9, "hi", 255);
         }},
        {"drawTextNaN",
         [](LearnIMUtil &im, LearnUser &) {
             im.sendDrawTextMessage(1, {0, 0}, std::numeric_limits<double>::quiet_NaN(), "x", 0);
         }},
        {"highlight", [](LearnIMUtil &im, LearnUser &) { im.sendHighlightUserMessage("20001"); }},
        {"unhighlight", [](LearnIMUtil &im, LearnUser &) { im.sendUnHighlightUserMessage("20001"); }},
        {"permission", [](LearnIMUtil &im, LearnUser &) { im.permissonControl("20001", 1, 9); }},
        {"enableAudio", [](LearnIMUtil &im, LearnUser &) { im.sendEnableRemoteAudioMessage("20001"); }},
        {"disableAudio", [](LearnIMUtil &im, LearnUser &) { im.sendDisableRemoteAudioMessage("20001"); }},
        {"enableDraw", [](LearnIMUtil &im, LearnUser &) { im.sendEnableRemoteDrawLineMessage("20001"); }},
        {"disableDraw", [](LearnIMUtil &im, LearnUser &) { im.sendDisableRemoteDrawLineMessage("20001"); }},
        {"startShareWindow",
         [](LearnIMUtil &im, LearnUser &u) {
             u.setShareWindowId(42);
             // A fractional width pins how a non-integer size is written.
             u.videoWidth = 1280.5;
             im.sendStartScreenShareMessage();
         }},
        {"startShareScreen",
         [](LearnIMUtil &im, LearnUser &u) {
             u.setShareWindowId(0);
             im.sendStartScreenShareMessage();
         }},
        {"startShareTo",
         [](LearnIMUtil &im, LearnUser &u) {
             u.setShareWindowId(0);
             im.sendStartScreenShareMessageTo("20002");
         }},
        {"stopShare",
         [](LearnIMUtil &im, LearnUser &u) {
             u.setShareWindowId(-1);
             im.sendStopScreenShareMessage();
         }},
    };
    return cases;
}

TEST(LearnIMGoldenTest, EverySenderWritesTheSameBytesAsBefore)
{
    for (const GoldenCase &c : goldenCases()) {
        SCOPED_TRACE(c.name);
        // A new layer for each case keeps the window id and width set by one case out of the next.
        Layer layer;
        layer.joinClass();
        // The counter is part of the text, so it must be fixed before the send.
        layer.im->sequence = 12;
        c.send(*layer.im, layer.user);
        const QStringList calls = layer.kit.takeCalls();
        ASSERT_EQ(calls.size(), 1);
        const auto expected = imtest::golden(c.name);
        // A case without a stored text stops the test here, before the optional is dereferenced.
        ASSERT_TRUE(expected.has_value());
        EXPECT_EQ(calls[0].toStdString(), *expected);
    }
}

} // namespace
