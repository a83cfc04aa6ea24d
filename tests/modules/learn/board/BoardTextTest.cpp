// Text on the board: the line-break pass, the size sent with a text, and the entry on a page's
// layer from the press that opens it to the commit that draws and sends it.

#include "modules/learn/board/BoardFixture.h"

#include "general/views/LearnButton.h"
#include "modules/learn/board/LearnBoardText.h"
#include "modules/learn/board/LearnTextinputView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <limits>

using boardtest::BoardTest;
using boardtest::drain;
using boardtest::press;

namespace {

QList<LearnBoardText::Fragment> fragmentsOf(const QList<int> &lengths)
{
    QList<LearnBoardText::Fragment> fragments;
    qsizetype start = 0;
    for (int length : lengths) {
        fragments.append({start, length, 17});
        start += length;
    }
    return fragments;
}

} // namespace

TEST(LearnBoardTextTest, BreaksWhereTheEntryBrokeItsLines)
{
    struct Case
    {
        const char *name;
        QString text;
        QList<int> lines;
        QString expected;
    };
    const QList<Case> cases = {
        {"one line is sent unchanged", "Hello", {5}, "Hello"},
        {"15 characters in lines of 6, 6 and 3", "abcdefghijklmno", {6, 6, 3}, "abcdef\nghijkl\nmno"},
        {"14 characters in 4, 4, 4, 2: no break at the end", "abcdefghijklmn", {4, 4, 4, 2}, "abcd\nefgh\nijklmn"},
        {"a typed line break gets no second one", "abc\ndef", {4, 3}, "abc\ndef"},
        {"a wrapped line before a typed break", "abcdef\ngh", {3, 4, 2}, "abc\ndef\ngh"},
        {"no lines laid out", "abc", {}, "abc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LearnBoardText::breakLines(c.text, fragmentsOf(c.lines)), c.expected);
    }

    // The lines of a real layout, typed breaks included in the line they end.
    QTextDocument document;
    document.setPlainText(QStringLiteral("abc\ndef"));
    const auto lines = LearnBoardText::lineFragments(document, 500);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].start, 0);
    EXPECT_EQ(lines[0].length, 4);
    EXPECT_EQ(lines[1].start, 4);
    EXPECT_EQ(lines[1].length, 3);
    EXPECT_GT(lines[0].height, 0);
}

// Lines given as the laid-out text of each line, so that their lengths are the layout's own.
QList<LearnBoardText::Fragment> fragmentsOfLines(const QStringList &lines)
{
    QList<LearnBoardText::Fragment> fragments;
    qsizetype start = 0;
    for (const QString &line : lines) {
        fragments.append({start, line.size(), 17});
        start += line.size();
    }
    return fragments;
}

bool hasLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

TEST(LearnBoardTextTest, BreaksCountCharactersAndNeverSplitOne)
{
    const QString smile = QString::fromUtf8("\u263A");    // an emoji of one UTF-16 unit
    const QString grin = QString::fromUtf8("\U0001F600"); // a surrogate pair
    const QString smileSelector = smile + QChar(0xFE0F);  // with its variation selector
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // joined
    struct Case
    {
        const char *name;
        QStringList lines;
        QString expected;
    };
    const QList<Case> cases = {
        // The emoji step moves the break one character back, before the pair, never into it.
        {"an emoji before a surrogate pair", {smile + grin, "abc"}, smile + "\n" + grin + "abc"},
        {"an emoji before one with its selector", {smile + smileSelector, "ab"}, smile + "\n" + smileSelector + "ab"},
        {"a joined sequence is one character", {"ab" + family, "cd"}, "ab" + family + "\ncd"},
        {"a surrogate pair counts once", {"a" + grin + "b", "cd"}, "a" + grin + "b\ncd"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = c.lines.join(QString());
        const QString broken = LearnBoardText::breakLines(text, fragmentsOfLines(c.lines));
        EXPECT_EQ(broken, c.expected);
        EXPECT_FALSE(hasLoneSurrogate(broken));
        EXPECT_EQ(QString(broken).remove(QLatin1Char('\n')), text);
    }
}

TEST(LearnBoardTextTest, SizeSentForThePageHeight)
{
    struct Case
    {
        double height;
        std::optional<double> size;
    };
    for (const Case &c : QList<Case>{{800, 175.0},
                                     {1.0, 140000.0},
                                     {0, std::nullopt},
                                     {-10, std::nullopt},
                                     {std::nan(""), std::nullopt},
                                     {std::numeric_limits<double>::denorm_min(), std::nullopt}}) {
        SCOPED_TRACE(c.height);
        EXPECT_EQ(LearnBoardText::wireFontSize(c.height), c.size);
    }
}

class BoardTextTest : public BoardTest
{
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        first = board->pages()->paintViews.value(0);
        ASSERT_TRUE(first);
        layer.session->board().setPdfHeight(800);
        board->textInputTool()->click();
        ASSERT_TRUE(board->textinputSelect());
        sent();
    }
    LearnTextinputView *entry() const { return board->text()->entry(); }

    LearnPaintView *first = nullptr;
};

TEST_F(BoardTextTest, APressOpensAnEntryAndTheNextCommitsIt)
{
    press(first, {100, 200});
    ASSERT_TRUE(entry());
    EXPECT_EQ(entry()->parentWidget(), first);
    EXPECT_EQ(entry()->geometry(), QRect(100, 200, 10, 200));
    // Its cap keeps it on the layer: to the right edge and the bottom edge, less 10.
    EXPECT_EQ(entry()->m_maxSize, QSizeF(first->width() - 110, first->height() - 210));

    entry()->insertPlainText(QStringLiteral("Soup"));
    const QRect frame = entry()->geometry();
    EXPECT_EQ(frame.topLeft(), QPoint(100, 200));
    board->paletteItemClick(5);
    EXPECT_TRUE(board->textinputSelect()) << "a colour keeps the text tool";
    press(first, {400, 500});

    ASSERT_EQ(first->draws().size(), 1);
    const LearnSingleDraw &item = *first->draws()[0];
    EXPECT_EQ(item.type, DrawType::TEXT);
    EXPECT_EQ(item.text, QStringLiteral("Soup"));
    EXPECT_EQ(item.uid, layer.user.learnIMUserId);
    EXPECT_EQ(item.stroke.color, QColor::fromRgb(0x1E65F2)) << "the colour chosen while typing";
    EXPECT_NEAR(item.textRect.x(), 105, 1e-9);
    EXPECT_LE(std::abs(item.textRect.y() - 200), 1.0);
    EXPECT_EQ(item.textRect.size(), QSizeF(frame.size()));
    ASSERT_EQ(item.stroke.points.size(), 2);
    EXPECT_NEAR(item.stroke.points[0].x(), 105 / first->pdfRect.width(), 1e-9);

    const QStringList messages = sent();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("304:")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("\"page\":1")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("\"fontSize\":175")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("\"text\":\"Soup\"")) << messages[0].toStdString();
    // The same press opened the next entry there.
    ASSERT_TRUE(entry());
    EXPECT_EQ(entry()->pos(), QPoint(400, 500));
    // Low on the layer, it starts no taller than the room left below it.
    EXPECT_EQ(entry()->height(), std::min(500, first->height() - 510));
}

TEST_F(BoardTextTest, EmptyEntriesTypedBreaksAndPressesInside)
{
    // A press inside the open entry keeps it open.
    press(first, {100, 100});
    entry()->insertPlainText(QStringLiteral("ab\ncd"));
    press(first, {102, 102});
    EXPECT_TRUE(board->text()->textinputing());
    EXPECT_TRUE(first->draws().isEmpty());
    // A typed line break is kept, not doubled.
    press(first, {500, 600});
    ASSERT_EQ(first->draws().size(), 1);
    EXPECT_EQ(first->draws()[0]->text, QStringLiteral("ab\ncd"));
    sent();

    // An empty entry closes with nothing drawn or sent.
    press(first, {300, 300});
    ASSERT_TRUE(entry());
    board->textInputTool()->click();
    press(first, {50, 50});
    EXPECT_FALSE(board->text()->textinputing());
    EXPECT_EQ(entry(), nullptr);
    EXPECT_EQ(first->draws().size(), 1);
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(BoardTextTest, ATextGoesToTheHoldersPageOrNowhere)
{
    press(first, {100, 150});
    entry()->insertPlainText(QStringLiteral("Page one"));
    board->goNext();
    sent();
    // Committed after the teacher turned on: sent for the page it was written on.
    first->mouseDownPoint = QPointF(5, 5);
    board->text()->handleInputTextView();
    ASSERT_EQ(first->draws().size(), 1);
    QStringList messages = sent();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("\"page\":1")) << messages[0].toStdString();

    // An entry on page 1 is dropped unsent by a press on page 2's layer, which opens one there.
    press(first, {100, 150});
    ASSERT_EQ(entry()->parentWidget(), first);
    entry()->insertPlainText(QStringLiteral("Dropped"));
    LearnPaintView *second = board->pages()->paintViews.value(1);
    ASSERT_TRUE(second);
    press(second, {200, 250});
    EXPECT_EQ(first->draws().size(), 1);
    EXPECT_TRUE(first->findChildren<LearnTextinputView *>().isEmpty());
    EXPECT_TRUE(sent().isEmpty());
    ASSERT_TRUE(entry());
    EXPECT_EQ(entry()->parentWidget(), second);

    // With no page height yet the text is drawn here but not sent.
    layer.session->board().setPdfHeight(0);
    entry()->insertPlainText(QStringLiteral("Unsized"));
    press(second, {600, 50});
    EXPECT_EQ(second->draws().size(), 1);
    EXPECT_TRUE(sent().isEmpty());
}
