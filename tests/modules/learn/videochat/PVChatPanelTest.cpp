// The chat panel: own lines and their delivery, lines from others, the banner while closed, and
// picture uploads against the sample service.

#include "modules/learn/videochat/PVChatPanel.h"
#include "general/http/HttpTestFixture.h"
#include "modules/learn/chat/LearnChatList.h"
#include "modules/learn/chat/LearnChatTableView.h"

#include <QBuffer>
#include <QImageReader>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

struct Panel
{
    QStringList sent;
    int rowsAtSend = -1;
    int banners = 0;
    int reconnects = 0;
    QList<bool> focus;
    int64_t next = 100;
    std::unique_ptr<PVChatPanel> panel;

    Panel()
    {
        PVChatPanel::Hooks hooks;
        hooks.sendText = [this](const QString &t) {
            sent << "text:" + t;
            rowsAtSend = panel->chatList()->count();
            return next++;
        };
        hooks.sendPicture = [this](const QString &u) {
            sent << "picture:" + u;
            return next++;
        };
        hooks.newMessageWhileClosed = [this] { ++banners; };
        hooks.reconnect = [this] { ++reconnects; };
        hooks.inputFocus = [this](bool f) { focus << f; };
        panel = std::make_unique<PVChatPanel>(hooks);
        panel->resize(280, 439);
        ScheduleLesson lesson;
        Student s;
        s.sid = "3103";
        s.nickname = "Grace Liu";
        lesson.students = QList<Student>{s};
        Teacher t;
        t.nickname = "Emma";
        lesson.teacher = t;
        panel->lesson = lesson;
    }
    LearnMessagePtr row(int i) const { return panel->chatList()->messageAt(i); }
};

TEST(PVChatPanel, AnOwnTextIsListedBeforeItIsSentAndFollowsItsReports)
{
    Panel p;
    p.panel->sendTextWithText("  hello ");
    EXPECT_EQ(p.sent, QStringList{"text:  hello "});
    EXPECT_EQ(p.rowsAtSend, 1);
    LearnMessagePtr line = p.row(0);
    EXPECT_EQ(line->relation, MessageRelation::Myself);
    EXPECT_EQ(line->msgState, MessageState::Sending);
    EXPECT_EQ(line->msgId, 100);
    EXPECT_EQ(line->time.size(), 5); // "HH:mm"

    p.panel->messageFailed("4000", 100);
    EXPECT_EQ(line->msgState, MessageState::Failure);
    EXPECT_EQ(p.reconnects, 0);
    // "400" reconnects whatever message it belongs to.
    p.panel->messageFailed("400", 55);
    EXPECT_EQ(p.reconnects, 1);

    // The failure mark sends it again, under a new number.
    p.panel->chatTable()->reloadData();
    auto *cell = dynamic_cast<LearnSendingCell *>(p.panel->chatTable()->viewAtRow(0));
    ASSERT_NE(cell, nullptr);
    p.panel->resendFailMsgWithCell(cell);
    EXPECT_EQ(p.sent.size(), 2);
    EXPECT_EQ(line->msgId, 101);
    p.panel->messageSent(101);
    EXPECT_EQ(line->msgState, MessageState::Success);
    // A row the table does not show is not resent.
    p.panel->resendFailMsgWithCell(nullptr);
    EXPECT_EQ(p.sent.size(), 2);
}

TEST(PVChatPanel, LinesFromOthersAreNamedAndBringTheBannerOnlyWhileClosed)
{
    Panel p;
    ASSERT_TRUE(p.panel->isChatOpen());
    p.panel->received("3103", "hi", MessageType::Text);
    EXPECT_EQ(p.banners, 0);
    p.panel->openChat();
    EXPECT_FALSE(p.panel->isChatOpen());
    EXPECT_FALSE(p.panel->chatTable()->isVisibleTo(p.panel.get()));
    p.panel->received("3103", "again", MessageType::Text);
    p.panel->received("777", "http://host/p.png", MessageType::Image);
    EXPECT_EQ(p.banners, 2);
    ASSERT_EQ(p.panel->chatList()->count(), 3);
    EXPECT_EQ(p.row(1)->nickname, "Grace Liu");
    EXPECT_EQ(p.row(1)->relation, MessageRelation::Other);
    EXPECT_EQ(p.row(2)->relation, MessageRelation::Teacher);
    EXPECT_EQ(p.row(2)->nickname, "Emma");
    EXPECT_EQ(p.row(2)->type, MessageType::Image);
    EXPECT_EQ(p.row(2)->content, "http://host/p.png");
    p.panel->openChat();
    EXPECT_TRUE(p.panel->chatTable()->isVisibleTo(p.panel.get()));
}

TEST(PVChatPanel, TheInputFieldsFocusIsPassedOn)
{
    Panel p;
    p.panel->onFocus();
    p.panel->loseFocus();
    EXPECT_EQ(p.focus, (QList<bool>{true, false}));
}

TEST(PVChatPanel, APictureTooLargeForEveryClientIsScaledDownUntilItFits)
{
    QImage noise(600, 400, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate());
    const QByteArray full = PVChatPanel::pngForUpload(noise);
    const qint64 cap = full.size() / 3;
    const QByteArray fitted = PVChatPanel::pngForUpload(noise, cap);
    ASSERT_FALSE(fitted.isEmpty());
    EXPECT_LE(fitted.size(), cap);
    QImage back;
    ASSERT_TRUE(back.loadFromData(fitted, "PNG"));
    EXPECT_LT(back.width(), 600);
    EXPECT_NEAR(double(back.width()) / back.height(), 1.5, 0.02);
    // Small enough already: sent as it is.
    QImage same;
    ASSERT_TRUE(same.loadFromData(full, "PNG"));
    EXPECT_EQ(same.size(), QSize(600, 400));
    EXPECT_TRUE(PVChatPanel::pngForUpload(QImage()).isEmpty());
}

class PVChatUpload : public HttpTest
{};

TEST_F(PVChatUpload, UploadOutcomesTurnTheRowSentOrFailed)
{
    const struct
    {
        const char *name;
        QByteArray answer;
        int status;
        bool sends;
        MessageState state;
    } cases[] = {
        {"an address", R"({"errorCode":200,"errorMsg":"ok","data":{"url":"https://cdn.example.com/p.png"}})", 200, true,
         MessageState::Sending},
        {"no address", R"({"errorCode":200,"errorMsg":"ok","data":{"name":"p.png"}})", 200, false,
         MessageState::Failure},
        {"an address that is no text", R"({"errorCode":200,"errorMsg":"ok","data":{"url":7}})", 200, false,
         MessageState::Failure},
        {"an error code", R"({"errorCode":500,"errorMsg":"disk full"})", 200, false, MessageState::Failure},
        {"a server error", "oops", 500, false, MessageState::Failure},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service->clearRequests();
        answer(QStringLiteral("/Public/chatPic"), c.answer, c.status);
        Panel p;
        QImage picture(32, 24, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        p.panel->imageCropedWithImage(picture);
        LearnMessagePtr line = p.row(0);
        ASSERT_EQ(line->type, MessageType::Image);
        EXPECT_EQ(line->msgState, MessageState::Sending);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !p.sent.isEmpty() || line->msgState != MessageState::Sending; },
                                           10000));
        EXPECT_EQ(p.sent, c.sends ? QStringList{"picture:https://cdn.example.com/p.png"} : QStringList());
        EXPECT_EQ(line->msgState, c.state);
        EXPECT_EQ(line->msgId, -1);
        const auto request = recorded(QStringLiteral("/Public/chatPic"));
        ASSERT_TRUE(request);
        ASSERT_EQ(request->parts.size(), 1);
        EXPECT_EQ(request->parts[0].name, "chatPic");
        QImage sent;
        ASSERT_TRUE(sent.loadFromData(request->parts[0].data, "PNG"));
        EXPECT_EQ(sent.size(), QSize(32, 24));
    }
}

} // namespace
