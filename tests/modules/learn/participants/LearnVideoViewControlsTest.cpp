// Each tile control's log line, picture, delegate calls and message, against a recording fake
// kit, with a delegate assigned twice, none, or gone.

#include "ParticipantsTestSupport.h"
#include "TileTestSupport.h"

#include "general/views/NSImageView.h"
#include "modules/learn/im/LearnIMTestSupport.h"
#include "modules/learn/participants/LearnImageButton.h"
#include "modules/learn/participants/LearnVideoView.h"

#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

#include <functional>

using tiletest::FakeLayer;
using tiletest::RecordingDelegate;

namespace {

// Drives the four controls of a participant tile, by calling their action methods or by clicking
// them, and checks what reaches the log, the delegates and a recording message layer. A
// parameterised table runs the audio, drawing and reward actions through the same steps: wire the
// layer and the delegates, act, then compare. Separate tests cover real mouse clicks, the zoom,
// and delegate lists that are empty or change under the tile. The recording delegates write into
// one shared journal, so a single list shows who heard and in which order.
struct ControlCase
{
    // GoogleTest finds this through argument-dependent lookup and prints the case name in a
    // failure; without it the struct would come out as raw bytes.
    friend void PrintTo(const ControlCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    std::function<void(LearnVideoView &)> act;
    QString log, function;
    QString image;               // the switch's picture afterwards ("" for the buttons)
    QString heard;               // the delegate message
    // type is read from the envelope and dataType from the "type" key of the data inside it, so
    // the two differ: the audio switch sends 402 outside and 8 inside.
    int type, dataType, enabled; // message type 402 or 403; -1 where absent
    // True where the message goes to the student alone, as "peer:stu_3101"; false where it goes to
    // "channel:c1", as the reward does.
    bool peer;
};

class ControlTable : public ::testing::TestWithParam<ControlCase>
{};

TEST_P(ControlTable, LogPictureDelegatesThenMessage)
{
    const ControlCase &c = GetParam();
    FakeLayer layer;
    imtest::LogCapture log;
    LearnVideoView tile;
    tile.setIMUtil(layer.im.get());
    tile.setUserId("stu_3101");
    QStringList journal;
    RecordingDelegate a("a", &journal), b("b", &journal);
    tile.setVideoViewDelegate(&a);
    tile.setVideoViewDelegate(nullptr); // an empty entry, skipped
    tile.setVideoViewDelegate(&b);
    tile.setVideoViewDelegate(&a); // twice: hears twice
    // The getter gives the latest assignment, while the list holds all four entries: a, the empty
    // one, b and a again.
    EXPECT_EQ(tile.videoViewDelegate(), &a);
    EXPECT_EQ(tile.delegates().size(), 4);

    // Every delegate hears before anything is sent.
    QList<int> sentWhenHeard;
    // Takes a reading at the moment it is called, which the journal cannot do: the journal shows
    // only the order among delegates, not whether a message had already left.
    struct Probe : QObject, LearnVideoViewDelegate
    {
        std::function<void()> onAny;
        void audioOpen(QWidget *) override { onAny(); }
        void audioClose(QWidget *) override { onAny(); }
        void drawlineOpen(QWidget *) override { onAny(); }
        void drawlineClose(QWidget *) override { onAny(); }
        void encourage(QWidget *) override { onAny(); }
    } probe;
    probe.onAny = [&] { sentWhenHeard.append(layer.kit.calls().size()); };
    // Assigned last on purpose. The journal shows that delegates hear in the order of assignment,
    // so a count of 0 here means nothing was sent while the earlier ones were being told.
    tile.setVideoViewDelegate(&probe);

    c.act(tile);

    const QStringList lines = log.lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.contains("I " + c.log)) << lines.join(" | ").toStdString();
    EXPECT_TRUE(log.functions().contains(c.function));
    if (!c.image.isEmpty()) {
        NSImageView *view = c.function.startsWith("audio") ? tile.audioSwitch() : tile.drawlineSwitch();
        EXPECT_EQ(view->property("imageName").toString(), c.image);
    }
    // Four entries before the probe give three lines: the empty one adds nothing, and a's second
    // entry is not merged with its first.
    EXPECT_EQ(journal, QStringList({"a:" + c.heard, "b:" + c.heard, "a:" + c.heard}));
    for (int sent : sentWhenHeard)
        EXPECT_EQ(sent, 0) << "a delegate heard after the message left";

    // One message for the action, however many delegates heard it.
    const auto sent = layer.takeSent();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].target, c.peer ? QString("peer:stu_3101") : QString("channel:c1"));
    EXPECT_EQ(sent[0].envelope.value("type").toInt(), c.type);
    EXPECT_EQ(sent[0].data().value("uid").toString(), "stu_3101");
    if (c.dataType >= 0) {
        EXPECT_EQ(sent[0].data().value("type").toInt(), c.dataType);
    }
    // Only the reward has -1 here. An absent value also reads as 0 through toInt(), the same as
    // "off", so the check must be skipped rather than compared.
    if (c.enabled >= 0) {
        EXPECT_EQ(sent[0].data().value("enabled").toInt(), c.enabled);
    }
}

// A new tile starts with audio and drawing on, so a bare click closes: the audioOff case logs
// "close audioSwitchClick", shows "audiooff" and sends enabled 0. The "on" cases first clear the
// flag, so the same click opens and sends enabled 1.
INSTANTIATE_TEST_SUITE_P(
    Controls, ControlTable,
    ::testing::Values(ControlCase{"audioOff", [](LearnVideoView &t) { t.audioSwitchClick(); }, "close audioSwitchClick",
                                  "audioSwitchClick()", "audiooff", "audioClose", 402, 8, 0, true},
                      ControlCase{"audioOn",
                                  [](LearnVideoView &t) {
                                      t.setIsAudioOpen(false); // a direct assignment changes only the flag
                                      t.audioSwitchClick();
                                  },
                                  "open audioSwitchClick", "audioSwitchClick()", "audio_on", "audioOpen", 402, 8, 1,
                                  true},
                      ControlCase{"drawOff", [](LearnVideoView &t) { t.drawlineSwitchClick(); },
                                  "close drawlineSwitchClick", "drawlineSwitchClick()", "penbtn_disable",
                                  "drawlineClose", 402, 1, 0, true},
                      ControlCase{"drawOn",
                                  [](LearnVideoView &t) {
                                      t.setIsDrawLineOpen(false);
                                      t.drawlineSwitchClick();
                                  },
                                  "open drawlineSwitchClick", "drawlineSwitchClick()", "penbtn_enable", "drawlineOpen",
                                  402, 1, 1, true},
                      ControlCase{"reward", [](LearnVideoView &t) { t.encourageEvent(); }, "encourageEvent",
                                  "encourageEvent()", "", "encourage", 403, 1, -1, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LearnVideoViewControlsTest, ClicksOnTheControlsThemselvesRunTheActions)
{
    FakeLayer layer;
    QWidget window;
    window.resize(300, 220);
    auto *tile = new LearnVideoView(&window);
    tile->setIMUtil(layer.im.get());
    tile->setUserId("stu_3101");
    // The controls show only for a joined student with the pointer inside, and the zoom needs a
    // render view, so all three steps come before the clicks.
    tile->setUserJoined(true);
    QStringList journal;
    RecordingDelegate d("d", &journal);
    tile->setVideoViewDelegate(&d);
    ASSERT_TRUE(participantstest::showActive(window));
    participantstest::enter(tile);
    tile->addVideoViewWithView(new QWidget);

    // The controls are 34 by 34, so (17, 17) is the middle of each.
    QTest::mouseClick(tile->audioSwitch(), Qt::LeftButton, {}, QPoint(17, 17));
    QTest::mouseClick(tile->drawlineSwitch(), Qt::LeftButton, {}, QPoint(17, 17));
    QTest::mouseClick(tile->encourageBtn(), Qt::LeftButton, {}, QPoint(17, 17));
    QTest::mouseClick(tile->zoomBtn(), Qt::LeftButton, {}, QPoint(17, 17));
    EXPECT_EQ(journal, QStringList({"d:audioClose", "d:drawlineClose", "d:encourage", "d:videoZoomIn"}));
    EXPECT_EQ(layer.takeSent().size(), 3) << "the zoom sends nothing";
}

TEST(LearnVideoViewControlsTest, ZoomTellsTheDelegatesOnlyWithARenderViewAndSendsNothing)
{
    FakeLayer layer;
    imtest::LogCapture log;
    LearnVideoView tile;
    tile.setIMUtil(layer.im.get());
    QStringList journal;
    RecordingDelegate d("d", &journal);
    tile.setVideoViewDelegate(&d);

    // Without a render view the click is still logged, but no delegate is told.
    tile.zoomInEvent();
    EXPECT_TRUE(journal.isEmpty());
    EXPECT_TRUE(log.lines().contains("I zoomInEvent"));
    tile.addVideoViewWithView(new QWidget);
    tile.zoomInEvent();
    EXPECT_EQ(journal, QStringList({"d:videoZoomIn"}));
    EXPECT_TRUE(layer.takeSent().isEmpty());
}

TEST(LearnVideoViewControlsTest, WithoutDelegatesOrWithAGoneOneTheActionStillSends)
{
    FakeLayer layer;
    LearnVideoView tile;
    tile.setIMUtil(layer.im.get());
    // An empty user id is sent as it is.
    tile.encourageEvent();
    // Taking the messages also empties the record, which is why the later take after the audio
    // click finds one message and not two.
    auto sent = layer.takeSent();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].data().value("uid").toString(), "");

    QStringList journal;
    auto gone = std::make_unique<RecordingDelegate>("gone", &journal);
    RecordingDelegate kept("kept", &journal);
    tile.setVideoViewDelegate(gone.get());
    tile.setVideoViewDelegate(&kept);
    // The tile still lists this delegate when it is destroyed. The next action must pass over the
    // dead entry and go on to the one after it.
    gone.reset(); // the controller went away after the class
    EXPECT_EQ(tile.videoViewDelegate(), &kept);
    tile.audioSwitchClick();
    EXPECT_EQ(journal, QStringList({"kept:audioClose"}));
    EXPECT_EQ(layer.takeSent().size(), 1);
    // An empty assignment becomes the latest one, so the getter gives null although a live
    // delegate is still in the list.
    tile.setVideoViewDelegate(nullptr);
    EXPECT_EQ(tile.videoViewDelegate(), nullptr);
}

TEST(LearnVideoViewControlsTest, ADelegateThatClosesTheTileEndsTheActionSafely)
{
    FakeLayer layer;
    // On the heap and without a parent, because the delegate deletes it during the action; the
    // test must not touch or delete it afterwards.
    auto *tile = new LearnVideoView;
    tile->setIMUtil(layer.im.get());
    struct Closer : QObject, LearnVideoViewDelegate
    {
        void encourage(QWidget *view) override { delete view; }
    } closer;
    QStringList journal;
    RecordingDelegate after("after", &journal);
    // The closing delegate has to come first: the one behind it then proves that the round stops
    // once the tile is gone.
    tile->setVideoViewDelegate(&closer);
    tile->setVideoViewDelegate(&after);
    tile->encourageEvent();
    EXPECT_TRUE(journal.isEmpty());
    // Messages leave after the delegates have heard, so a tile deleted in that round sends
    // nothing.
    EXPECT_TRUE(layer.takeSent().isEmpty());
}

} // namespace
