// Delivery of the teacher's own chat lines: numbers, reports in any order, failures and resends.

#include "modules/learn/videochat/PVChatDelivery.h"

#include <gtest/gtest.h>

namespace {

// Both senders given to the delivery write to one log and take numbers from one counter, so a text
// and a picture never get the same number here. The lambdas capture this, so a Wire has to stay
// where it was built.
struct Wire
{
    QStringList sent; // "text:<t>" / "picture:<url>"
    // The first send returns 10, the next 11. The 999 used below as a foreign number is far out of
    // reach.
    int64_t next = 10;
    PVChatDelivery delivery{[this](const QString &t) {
                                sent << "text:" + t;
                                return next++;
                            },
                            [this](const QString &u) {
                                sent << "picture:" + u;
                                return next++;
                            }};
};

// Builds a line of the teacher's own, not yet sent. An image line also gets a small picture,
// because a resend of a picture needs one to upload again.
LearnMessagePtr own(MessageType type, const QString &content = QString())
{
    auto m = std::make_shared<LearnMessage>();
    m->relation = MessageRelation::Myself;
    m->type = type;
    m->content = content;
    if (type == MessageType::Image)
        m->image = QImage(4, 4, QImage::Format_ARGB32);
    return m;
}

TEST(PVChatDelivery, ReportsInEitherOrderMarkTheirOwnLines)
{
    // With a numbered 10 and b numbered 11, the second run reports 11 before 10. Matching by order
    // of arrival instead of by number would pass the first run and fail this one.
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        Wire wire;
        auto a = own(MessageType::Text, " hi "), b = own(MessageType::Text, "there");
        wire.delivery.sendText(a);
        wire.delivery.sendText(b);
        EXPECT_EQ(wire.sent, (QStringList{"text: hi ", "text:there"})); // blanks kept
        EXPECT_NE(a->msgId, b->msgId);
        EXPECT_EQ(a->msgState, MessageState::Sending);
        const int64_t first = reversed ? b->msgId : a->msgId, second = reversed ? a->msgId : b->msgId;
        EXPECT_NE(wire.delivery.delivered(first), nullptr);
        EXPECT_EQ((reversed ? b : a)->msgState, MessageState::Success);
        EXPECT_EQ((reversed ? a : b)->msgState, MessageState::Sending);
        EXPECT_NE(wire.delivery.delivered(second), nullptr);
        EXPECT_EQ(a->msgState, MessageState::Success);
        EXPECT_EQ(b->msgState, MessageState::Success);
        // A delivered line leaves the sequence, so after both reports nothing is pending.
        EXPECT_TRUE(wire.delivery.messageSequence().isEmpty());
    }
}

TEST(PVChatDelivery, NumbersOfNoChatLineAndRepeatedReportsChangeNothing)
{
    Wire wire;
    auto a = own(MessageType::Text, "x");
    // This send takes number 10, the sole entry on file, so the reports for 999 must return null
    // and leave the line at Sending.
    wire.delivery.sendText(a);
    EXPECT_EQ(wire.delivery.delivered(999), nullptr); // a stroke or a page turn
    EXPECT_EQ(wire.delivery.failed(999), nullptr);
    EXPECT_EQ(a->msgState, MessageState::Sending);
    // The first report removes the entry. Later reports with the same number, good or bad, then
    // find nothing, and the line stays at Success.
    wire.delivery.delivered(a->msgId);
    // A late failure for a line already delivered finds no entry.
    EXPECT_EQ(wire.delivery.failed(a->msgId), nullptr);
    EXPECT_EQ(wire.delivery.delivered(a->msgId), nullptr);
    EXPECT_EQ(a->msgState, MessageState::Success);
}

TEST(PVChatDelivery, OnlyTheExactText400AsksForAReconnect)
{
    // The whole text is compared: "4000" rules out a prefix match, " 400" rules out trimming, and
    // "401" rules out treating other codes alike.
    const struct
    {
        const char *error;
        bool reconnect;
    } cases[] = {{"400", true}, {"4000", false}, {" 400", false}, {"40", false}, {"", false}, {"401", false}};
    for (const auto &c : cases)
        EXPECT_EQ(PVChatDelivery::asksForReconnect(c.error), c.reconnect) << c.error;
}

TEST(PVChatDelivery, AFailedTextGoesOutAgainUnderANewNumber)
{
    Wire wire;
    auto a = own(MessageType::Text, "again");
    wire.delivery.sendText(a);
    // The first number is kept aside to check that later reports under it no longer count.
    const int64_t old = a->msgId;
    EXPECT_EQ(wire.delivery.failed(old), a);
    EXPECT_EQ(a->msgState, MessageState::Failure);
    EXPECT_TRUE(wire.delivery.messageSequence().contains(old)); // kept after a failure
    EXPECT_EQ(wire.delivery.resend(a), PVChatDelivery::Resend::Sent);
    EXPECT_EQ(wire.sent, (QStringList{"text:again", "text:again"}));
    // Filed under the new number; msgId stays the first send's.
    const int64_t renewed = wire.delivery.messageSequence().key(a, -1);
    // key() returns the given default of -1 when no entry holds the line, so this check catches a
    // line that was dropped instead of filed again.
    EXPECT_NE(renewed, -1);
    EXPECT_NE(renewed, old);
    EXPECT_EQ(a->msgId, old);
    // The new entry replaces the old one. Were both kept, a late report for number 10 could mark
    // the line while send 11 is still open.
    EXPECT_FALSE(wire.delivery.messageSequence().contains(old));
    EXPECT_EQ(a->msgState, MessageState::Sending);
    EXPECT_EQ(wire.delivery.delivered(old), nullptr);
    EXPECT_EQ(wire.delivery.delivered(renewed), a);
    EXPECT_EQ(a->msgState, MessageState::Success);
    EXPECT_EQ(a->msgId, old);
    // A delivered line is not sent again.
    EXPECT_EQ(wire.delivery.resend(a), PVChatDelivery::Resend::Nothing);
}

TEST(PVChatDelivery, AFailedPictureIsUploadedAgainEvenWhenOnlyItsSendFailed)
{
    Wire wire;
    auto p = own(MessageType::Image);
    // The address is handed over as if an upload had just succeeded, so the failure below is that
    // of the send alone.
    wire.delivery.sendPictureAddress(p, "http://host/pic.png");
    EXPECT_EQ(wire.sent, QStringList{"picture:http://host/pic.png"});
    // A picture's number is not written to msgId, so the test has to look it up in the sequence by
    // the line itself.
    EXPECT_EQ(p->msgId, -1);
    const int64_t seq = wire.delivery.messageSequence().key(p);
    EXPECT_EQ(wire.delivery.failed(seq), p);
    // Upload tells the caller to start the upload again. The delivery itself just sets the line to
    // Sending and drops its entry, without reusing the earlier address.
    EXPECT_EQ(wire.delivery.resend(p), PVChatDelivery::Resend::Upload);
    EXPECT_EQ(p->msgState, MessageState::Sending);
    EXPECT_TRUE(wire.delivery.messageSequence().isEmpty());
    EXPECT_EQ(wire.sent.size(), 1); // nothing sent until the new upload answers

    auto lost = own(MessageType::Image);
    // With no picture held there is nothing to upload, so even a line marked as failed cannot be
    // resent.
    lost->image.reset();
    lost->msgState = MessageState::Failure;
    EXPECT_EQ(wire.delivery.resend(lost), PVChatDelivery::Resend::Nothing);
}

} // namespace
