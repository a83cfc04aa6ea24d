// The chat record and the three rows: defaults, enumerations, row geometry and states offscreen,
// the teacher mark, resends, and the failed-picture mark.

#include "general/views/ViewStyle.h"
#include "modules/learn/chat/LearnChatText.h"
#include "modules/learn/chat/LearnComingCell.h"
#include "modules/learn/chat/LearnMessage.h"
#include "modules/learn/chat/LearnSendingCell.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Builds a record with a fixed time and nickname. For a text, content is the text itself; for a
// picture it is the address, and the image field stays unset. The result is shared, so a test can
// change the record after filling a row with it.
LearnMessagePtr message(MessageRelation relation, MessageType type, const QString &content,
                        MessageState state = MessageState::Sending)
{
    auto m = std::make_shared<LearnMessage>();
    m->relation = relation;
    m->type = type;
    m->content = content;
    m->msgState = state;
    m->time = "09:41";
    m->nickname = "Lily";
    return m;
}

// Covers what the rest of the chat relies on in a record: its defaults, the mapping from raw
// numbers, and that holders of the same pointer see one another's changes.
TEST(LearnMessageTest, DefaultsEnumerationsAndSharing)
{
    const LearnMessage m;
    EXPECT_TRUE(m.avatar.isEmpty());
    EXPECT_TRUE(m.content.isEmpty());
    EXPECT_EQ(m.nickname, "morv77");
    EXPECT_EQ(m.relation, MessageRelation::Teacher);
    EXPECT_EQ(m.type, MessageType::Text);
    EXPECT_FALSE(m.image.has_value());
    EXPECT_EQ(m.msgState, MessageState::Sending);
    EXPECT_TRUE(m.time.isEmpty());
    EXPECT_EQ(m.msgId, -1);

    // One raw number and what each of the three enumerations makes of it; nullopt means the number
    // has no counterpart there.
    struct Raw
    {
        int64_t raw;
        std::optional<MessageRelation> relation;
        std::optional<MessageType> type;
        std::optional<MessageState> state;
    };
    // The enumerations differ in length: relation and type run from 0 to 3, state only to 2, so 3
    // is valid for the first two and refused for the state. −1 and 4 lie just outside all of them.
    const Raw table[] = {
        {-1, std::nullopt, std::nullopt, std::nullopt},
        {0, MessageRelation::Teacher, MessageType::Text, MessageState::Success},
        {1, MessageRelation::Myself, MessageType::Image, MessageState::Failure},
        {2, MessageRelation::Other, MessageType::Audio, MessageState::Sending},
        {3, MessageRelation::Alert, MessageType::Video, std::nullopt},
        {4, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Raw &r : table) {
        EXPECT_EQ(messageRelationFromRaw(r.raw), r.relation) << r.raw;
        EXPECT_EQ(messageTypeFromRaw(r.raw), r.type) << r.raw;
        EXPECT_EQ(messageStateFromRaw(r.raw), r.state) << r.raw;
    }
    // The hash of an enumeration value is that of its raw number, here 1 for Image.
    EXPECT_EQ(qHash(MessageType::Image), qHash(1));

    // A delivery result written through one pointer has to show through the other, since both
    // refer to a single record and not to copies.
    auto shared = std::make_shared<LearnMessage>();
    const LearnMessagePtr other = shared;
    shared->msgState = MessageState::Failure;
    EXPECT_EQ(other->msgState, MessageState::Failure);
}

TEST(LearnChatTextTest, HeightsByKindAndWrappingBetweenCharacters)
{
    const auto text = message(MessageRelation::Myself, MessageType::Text, "hello");
    // The line height is measured and not written as a number, because it depends on the fonts of
    // the machine.
    const int line = LearnChatText::measure("hello", LearnChatText::messageFont()).height();
    // Of the 52, 16 are the bubble's padding above and below the text. The remaining 36 are the
    // same as in a picture row, where 124 − 88 = 36.
    EXPECT_EQ(LearnChatText::rowHeight(*text), line + 52);
    EXPECT_EQ(LearnChatText::rowHeight(*message(MessageRelation::Other, MessageType::Image, "http://x/p.png")), 124);
    const auto notice = message(MessageRelation::Alert, MessageType::Text, "Connected to chat server.");
    EXPECT_EQ(LearnChatText::rowHeight(*notice),
              LearnChatText::measure(notice->content, LearnChatText::noticeFont()).height() + 10);
    // A line without spaces wraps between characters inside 184.
    const QSize wide = LearnChatText::measure(QString(400, QChar('W')), LearnChatText::messageFont());
    // 400 letters without a space offer no word boundary, so staying within 184 is possible only
    // by breaking between characters.
    EXPECT_LE(wide.width(), 184);
    EXPECT_GT(wide.height(), 3 * line);
    EXPECT_EQ(LearnChatText::measure(QString(), LearnChatText::messageFont()), QSize(0, 0));
    // Words are broken too: the second of two words of more than half a line each starts on the
    // first line, which the pair then fills to nearly 184.
    QString word;
    // Adds one letter at a time until the word is just wider than 100. Two such words need over
    // 200 and cannot share a line of 184.
    while (LearnChatText::measure(word, LearnChatText::messageFont()).width() <= 100)
        word += QChar('a');
    const QSize twoWords = LearnChatText::measure(word + " " + word, LearnChatText::messageFont());
    // Breaking at the space would leave both lines only a little over 100 wide. A width above 170
    // shows that the second word began on the first line.
    EXPECT_GT(twoWords.width(), 170);
    EXPECT_LE(twoWords.width(), 184);
    EXPECT_EQ(twoWords.height(), 2 * line);
}

// The limit counts UTF-16 units: 2000 are shown unchanged, and from 2001 on the first 2000 are
// followed by an ellipsis. The cases sit right at that border.
TEST(LearnChatTextTest, ALongTextShowsItsFirst2000CharactersAndAnEllipsis)
{
    const QString ellipsis(QChar(0x2026));
    // Behind 1999 letters the pair occupies units 2000 and 2001, so a cut after 2000 would keep
    // half a character. The cut moves back to 1999 instead.
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    const struct
    {
        QString text;
        QString shown;
    } cases[] = {
        {QString(2000, 'x'), QString(2000, 'x')},
        {QString(2001, 'x'), QString(2000, 'x') + ellipsis},
        {QString(1000000, 'y'), QString(2000, 'y') + ellipsis},
        // A pair across the cut is left out whole.
        {QString(1999, 'z') + pair + "tail", QString(1999, 'z') + ellipsis},
        {"two\nlines", QString("two") + QChar::LineSeparator + "lines"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.left(8).toStdString());
        EXPECT_EQ(LearnChatText::shownText(c.text), c.shown);
        // A shortened text has 2000 + 1 = 2001 units and is over the limit again. The second cut
        // drops the ellipsis and adds a new one, giving the same text.
        EXPECT_EQ(LearnChatText::shownText(c.shown), c.shown) << "cutting again changes nothing";
    }
    // The row of a 1,000,000-character text is as high as that of its shown part.
    const auto huge = message(MessageRelation::Other, MessageType::Text, QString(1000000, 'y'));
    // 2000 letters and the ellipsis, which is exactly what the huge text is cut to, so both rows
    // must come out equally high.
    const auto shown = message(MessageRelation::Other, MessageType::Text, QString(2000, 'y') + ellipsis);
    EXPECT_EQ(LearnChatText::rowHeight(*huge), LearnChatText::rowHeight(*shown));
    LearnComingCell cell;
    cell.fillDataWithData(huge);
    // The row lays out the shortened text too, not just its height calculation; otherwise the
    // label and the row would disagree in size.
    EXPECT_EQ(cell.message()->laidOutText()->shownText(), shown->content);
    EXPECT_EQ(cell.message()->size(), LearnChatText::measure(shown->content, LearnChatText::messageFont()));
}

TEST(LearnChatCellsTest, APictureFillsItsThumbnailCroppedAtTheCentre)
{
    // Each picture has two halves of different colours across its longer side; the thumbnail is
    // covered edge to edge and the cut falls in its middle.
    const struct
    {
        QSize picture;
        bool wide;
    } cases[] = {{{320, 240}, true}, {{60, 300}, false}, {{80, 88}, false}};
    // To cover 80 × 88, the 320 × 240 picture is scaled by 88 / 240 to about 117 × 88 and loses
    // about 19 at each side. The 60 × 300 one becomes 80 × 400 and loses 156 at top and bottom.
    // The last fits as it is.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.picture.width());
        QPixmap picture(c.picture);
        picture.fill(Qt::red);
        {
            // The painter has a block of its own so that it has finished with the pixmap before
            // the thumbnail is made from it.
            QPainter painter(&picture);
            if (c.wide)
                painter.fillRect(QRect(0, 0, c.picture.width() / 2, c.picture.height()), Qt::blue);
            else
                painter.fillRect(QRect(0, 0, c.picture.width(), c.picture.height() / 2), Qt::blue);
        }
        const QImage thumb = LearnChatCells::thumbnail(picture).toImage();
        ASSERT_EQ(thumb.size(), QSize(80, 88));
        // An opaque pixel in each corner rules out empty bands beside a picture that was merely
        // fitted in.
        for (const QPoint corner : {QPoint(0, 0), QPoint(79, 0), QPoint(0, 87), QPoint(79, 87)})
            EXPECT_EQ(thumb.pixelColor(corner).alpha(), 255) << corner.x() << "," << corner.y();
        if (c.wide) {
            // The colours meet at x 40, half of 80. Sampling at 37 and 42 stays clear of the
            // pixels that scaling may blend.
            EXPECT_EQ(thumb.pixelColor(37, 44), QColor(Qt::blue));
            EXPECT_EQ(thumb.pixelColor(42, 44), QColor(Qt::red));
        } else {
            // For the taller pictures the colours meet at y 44, half of 88, so 41 is above the
            // border and 46 below it.
            EXPECT_EQ(thumb.pixelColor(40, 41), QColor(Qt::blue));
            EXPECT_EQ(thumb.pixelColor(40, 46), QColor(Qt::red));
        }
    }
    EXPECT_TRUE(LearnChatCells::thumbnail(QPixmap()).isNull());
}

// Notes the cell of each request without owning it, which lets a test check both the number of
// resends and their sender.
class RecordingResender : public QObject, public LearnSendingCellDelegate
{
public:
    QList<LearnSendingCell *> cells;
    void resendFailMsgWithCell(LearnSendingCell *cell) override { cells.append(cell); }
};

// A kind of message in a delivery state, and which of the two marks belongs beside it. Sending
// shows the spinner, Failure the fail mark, Success neither, and no row has both.
struct StateCase
{
    MessageType type;
    MessageState state;
    bool spinner, failMark;
};

// The row is laid out from the right edge, so the expected positions are written as distances from
// its width of 320. QRect::right() and bottom() give the last pixel inside, which is why + 1
// appears before a gap.
TEST(LearnSendingCellTest, GeometryAndDeliveryStates)
{
    const StateCase cases[] = {
        {MessageType::Text, MessageState::Sending, true, false},
        {MessageType::Text, MessageState::Failure, false, true},
        {MessageType::Text, MessageState::Success, false, false},
        {MessageType::Image, MessageState::Sending, true, false},
        {MessageType::Image, MessageState::Failure, false, true},
    };
    // Every case gets a new window and a new cell, so no mark or content is left over from the
    // previous one.
    for (const StateCase &c : cases) {
        QWidget list;
        auto *cell = new LearnSendingCell(&list);
        cell->setGeometry(0, 0, 320, 124);
        list.show();
        auto m = message(MessageRelation::Myself, c.type, "Good morning!", c.state);
        m->nickname = "Ms T";
        if (c.type == MessageType::Image)
            m->image = QImage(300, 100, QImage::Format_RGB32);
        cell->fillDataWithData(m);
        const std::string what = std::to_string(int(c.type)) + "/" + std::to_string(int(c.state));
        // The user's own rows are labelled "Me", whatever nickname the record carries.
        EXPECT_EQ(cell->nickname()->fullText(), "Me") << what;
        // The avatar covers x 280 to 312, leaving 8 at the right. The name ends at 320 − 48 = 272,
        // 8 before the avatar, and the time ends 10 before the name.
        EXPECT_EQ(cell->avatar()->geometry(), QRect(320 - 40, 0, 32, 32)) << what;
        EXPECT_EQ(cell->nickname()->geometry().right() + 1, 320 - 48) << what;
        EXPECT_EQ(cell->time()->geometry().right() + 1 + 10, cell->nickname()->x()) << what;
        EXPECT_EQ(cell->indicator()->isVisible(), c.spinner) << what;
        EXPECT_EQ(cell->indicator()->isAnimating(), c.spinner) << what;
        EXPECT_EQ(cell->failIndicator()->isVisible(), c.failMark) << what;
        QRect content;
        if (c.type == MessageType::Text) {
            const QRect text = cell->message()->geometry();
            const QRect bubble = cell->bubble()->geometry();
            // The 12 extra in width are 6 on each side of the text, as the check of the right
            // edges confirms.
            EXPECT_EQ(bubble.size(), text.size() + QSize(12, 16)) << what;
            EXPECT_EQ(bubble.right(), cell->nickname()->geometry().right()) << what;
            EXPECT_EQ(text.right() + 6, bubble.right()) << what;
            EXPECT_EQ(bubble.top(), cell->nickname()->geometry().bottom() + 1 + 2) << what;
            EXPECT_FALSE(cell->imageContent()->isVisible()) << what;
            content = text;
        } else {
            EXPECT_EQ(cell->imageContent()->geometry().size(), QSize(80, 88)) << what;
            // Compared in device-independent pixels, since on a dense screen the pixmap may hold
            // more real pixels than 80 × 88.
            EXPECT_EQ(cell->imageContent()->image().deviceIndependentSize().toSize(), QSize(80, 88)) << what;
            EXPECT_FALSE(cell->bubble()->isVisible()) << what;
            content = cell->imageContent()->geometry();
        }
        // The cast brings both branches to QWidget *. For a delivered message this picks the
        // hidden fail mark, which the condition below leaves unchecked.
        QWidget *state = c.spinner ? static_cast<QWidget *>(cell->indicator()) : cell->failIndicator();
        if (c.spinner || c.failMark) {
            // The gap of 10 is measured from the text and not from its bubble. As the bubble
            // begins 6 before the text, 4 remain between mark and bubble.
            EXPECT_EQ(state->geometry().right() + 1 + 10, content.left()) << what;
            // One pixel of difference is allowed because halving an odd and an even height rounds
            // differently.
            EXPECT_LE(qAbs(state->geometry().center().y() - content.center().y()), 1) << what;
            EXPECT_EQ(state->width(), c.spinner ? 16 : 12) << what;
        }
    }
}

// Runs the same click with no delegate, with a live one and with one that has been destroyed. Only
// the live one may receive anything, and the other clicks must pass without effect.
TEST(LearnSendingCellTest, OneResendPerClickOnTheFailMarkAndNoneWithoutADelegate)
{
    QWidget list;
    auto *cell = new LearnSendingCell(&list);
    cell->setGeometry(0, 0, 320, 80);
    list.show();
    cell->fillDataWithData(message(MessageRelation::Myself, MessageType::Text, "hi", MessageState::Failure));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QTest::mouseClick(cell->failIndicator(), Qt::LeftButton, {}, QPoint(6, 6)); // nobody to tell
    auto resender = std::make_unique<RecordingResender>();
    cell->setDelegate(resender.get());
    // Back to back, so the second press arrives as a double click: still one resend per click.
    QTest::mouseClick(cell->failIndicator(), Qt::LeftButton, {}, QPoint(6, 6));
    QTest::mouseClick(cell->failIndicator(), Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(resender->cells.size(), 2) << "one resend per click";
    // value(0) yields a null pointer for an empty list, so a missing resend fails this check
    // instead of stopping the program.
    EXPECT_EQ(resender->cells.value(0), cell);
    resender.reset();
    QTest::mouseClick(cell->failIndicator(), Qt::LeftButton, {}, QPoint(6, 6)); // a gone delegate
}

// One cell is filled again and again, as in a list that reuses its rows, so each fill must also
// hide what the previous kind had shown.
TEST(LearnSendingCellTest, RefillsSwitchBetweenTextAndPictureAndOtherKindsLeaveTheContent)
{
    QWidget list;
    auto *cell = new LearnSendingCell(&list);
    cell->setGeometry(0, 0, 320, 124);
    list.show();
    auto picture = message(MessageRelation::Myself, MessageType::Image, "");
    cell->fillDataWithData(picture); // no picture held: an empty framed thumbnail
    EXPECT_TRUE(cell->imageContent()->isVisible());
    EXPECT_TRUE(cell->imageContent()->image().isNull());
    cell->fillDataWithData(message(MessageRelation::Myself, MessageType::Text, "back to text"));
    EXPECT_TRUE(cell->message()->isVisible());
    EXPECT_TRUE(cell->bubble()->isVisible());
    EXPECT_FALSE(cell->imageContent()->isVisible());
    // A kind the row cannot show leaves text, bubble and visibility as the last fill set them.
    cell->fillDataWithData(message(MessageRelation::Myself, MessageType::Audio, "ignored"));
    EXPECT_EQ(cell->message()->text(), "back to text");
    EXPECT_TRUE(cell->message()->isVisible());
}

TEST(LearnComingCellTest, NameWithTheTeacherMarkLayoutAndKinds)
{
    QWidget list;
    auto *cell = new LearnComingCell(&list);
    cell->setGeometry(0, 0, 320, 124);
    list.show();
    struct Case
    {
        MessageRelation relation;
        QString nickname, shown;
    };
    // The mark depends on the relation alone: the same name appears with and without it, and an
    // empty teacher's name still gets it.
    for (const Case &c :
         {Case{MessageRelation::Teacher, "Emma", "Emma（T）"}, Case{MessageRelation::Other, "Emma", "Emma"},
          Case{MessageRelation::Teacher, "", "（T）"}, Case{MessageRelation::Other, "<b>x</b>", "<b>x</b>"}}) {
        auto m = message(c.relation, MessageType::Text, "one line");
        m->nickname = c.nickname;
        cell->fillDataWithData(m);
        EXPECT_EQ(cell->nickname()->fullText(), c.shown);
        // A nickname comes from someone else, so markup in it has to appear as typed. Plain text
        // format keeps "<b>x</b>" from turning bold.
        EXPECT_EQ(cell->nickname()->textFormat(), Qt::PlainText);
    }
    // The positions belong to the last fill of the loop. Mirroring the sending row, the avatar
    // starts at 8 and the name at 8 + 32 + 8 = 48.
    EXPECT_EQ(cell->avatar()->geometry(), QRect(8, 0, 32, 32));
    EXPECT_EQ(cell->nickname()->x(), 48);
    EXPECT_EQ(cell->time()->x(), cell->nickname()->geometry().right() + 1 + 10);
    const QRect text = cell->message()->geometry();
    const QRect bubble = cell->bubble()->geometry();
    EXPECT_EQ(bubble.size(), text.size() + QSize(12, 16));
    EXPECT_EQ(bubble.left(), 48);
    EXPECT_EQ(text.left(), bubble.left() + 6);

    // A long word wraps inside 184.
    cell->fillDataWithData(message(MessageRelation::Other, MessageType::Text, QString(300, QChar('m'))));
    EXPECT_LE(cell->message()->width(), 184);
    EXPECT_GT(cell->message()->height(), 40);

    // A picture whose address is not http(s) shows the failed-picture mark; the chat goes on.
    cell->fillDataWithData(message(MessageRelation::Other, MessageType::Image, "file:///etc/passwd"));
    EXPECT_TRUE(cell->imageContent()->isVisible());
    EXPECT_FALSE(cell->bubble()->isVisible());
    // bottom() is the last pixel row of the name, so + 3 leaves a gap of 2 above the thumbnail,
    // the same as above a sending row's bubble.
    EXPECT_EQ(cell->imageContent()->geometry(), QRect(48, cell->nickname()->geometry().bottom() + 3, 80, 88));
    // The mark may appear only after events have run, so the test waits for it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return LearnChatCells::showsFailedMark(cell->imageContent()); }));
}

// One record is changed and filled in again: long, short, then empty. The label has to shrink as
// well as grow, so no height may be carried over from an earlier notice.
TEST(LearnAlertCellTest, GreyNoticeAtTheTopLeftGrowingDownwards)
{
    LearnAlertCell cell;
    cell.resize(320, 40);
    auto m = message(MessageRelation::Alert, MessageType::Text, "Connected to chat server.");
    cell.fillDataWithData(m);
    EXPECT_EQ(cell.message()->pos(), QPoint(20, 0));
    EXPECT_EQ(cell.message()->color(), QColor(0x99, 0x99, 0x99));
    const int oneLine = cell.message()->height();
    m->content = QString(200, QChar('x'));
    cell.fillDataWithData(m);
    EXPECT_GT(cell.message()->height(), oneLine);
    EXPECT_LE(cell.message()->width(), 184);
    m->content = "short";
    cell.fillDataWithData(m);
    EXPECT_EQ(cell.message()->height(), oneLine);
    m->content.clear();
    cell.fillDataWithData(m);
    // An empty notice takes no space at all, not even the height of one line.
    EXPECT_EQ(cell.message()->size(), QSize(0, 0));
}

} // namespace

namespace {

// Compares the top of a 200000-character label with that of a 2000-character one. Both hold the
// same letter in the same font, so their first lines must match pixel for pixel.
TEST(LearnChatTextLongLineTest, AVeryLongLineWrapsAndPaintsOnlyWhatShows)
{
    LearnWrapLabel label(LearnChatText::messageFont(), Qt::black);
    const QString text(200000, QChar('x'));
    label.setText(text);
    EXPECT_LE(label.width(), 184);
    EXPECT_EQ(label.size(), LearnChatText::measure(text, LearnChatText::messageFont()));
    // A part of it paints like the same part of a short text of the same characters.
    QImage part(label.width(), 40, QImage::Format_ARGB32_Premultiplied);
    part.fill(Qt::white);
    // The region limits painting to the top 40 pixels, the size of the image. Both images start
    // out white, so pixels the text does not touch are equal too.
    label.render(&part, QPoint(), QRegion(0, 0, label.width(), 40));
    LearnWrapLabel shortLabel(LearnChatText::messageFont(), Qt::black);
    shortLabel.setText(QString(2000, QChar('x')));
    QImage expected(label.width(), 40, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::white);
    shortLabel.render(&expected, QPoint(), QRegion(0, 0, label.width(), 40));
    EXPECT_EQ(part, expected);
}

} // namespace
