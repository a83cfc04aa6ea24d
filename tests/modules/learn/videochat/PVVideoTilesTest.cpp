// The column's tiles and their map, and the guard in front of the media join.

#include "modules/learn/videochat/PVVideoTiles.h"
#include "general/views/VideoListView.h"
#include "modules/learn/participants/LearnThumbCountView.h"
#include "modules/learn/participants/LearnVideoView.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

// Builds a record from as few fields as a case needs. Fields left out stay nullopt, which is a
// different input from an empty string.
Student student(std::optional<QString> sid, std::optional<QString> nickname = std::nullopt,
                std::optional<QString> likeNum = std::nullopt)
{
    Student s;
    s.sid = std::move(sid);
    s.nickname = std::move(nickname);
    s.like_num = std::move(likeNum);
    return s;
}

// Passing nullopt gives a lesson that has no student list, as opposed to the case with no lesson
// at all.
std::optional<ScheduleLesson> lessonWith(std::optional<QList<Student>> students)
{
    ScheduleLesson lesson;
    lesson.students = std::move(students);
    return lesson;
}

struct Tile
{
    QString userId;
    QString nickname;
    int64_t thumbs;
    bool self;
};

// One lesson and what has to come of it. The map refers to tiles by their index in the expected
// list, because the widgets don't exist until the test body runs.
struct TilesCase
{
    const char *name;
    std::optional<ScheduleLesson> lesson;
    QList<Tile> tiles;       // top to bottom
    QHash<QString, int> map; // user id -> index of the tile filed under it
    // GoogleTest finds this overload by argument-dependent lookup and prints the case name in
    // failure messages instead of the raw bytes of the struct.
    friend void PrintTo(const TilesCase &c, std::ostream *os) { *os << c.name; }
};

class PVVideoTilesTable : public ::testing::TestWithParam<TilesCase>
{};

// Builds the tiles for one lesson, then compares them twice: as a stack ordered from top to
// bottom, and through the returned map. The two can differ, since two records with one id give two
// tiles but a single map entry.
TEST_P(PVVideoTilesTable, TilesStackInLessonOrderAndTheMapKeepsTheLastTileOfAnId)
{
    const TilesCase &c = GetParam();
    VideoListView list;
    // The list starts with a height of 0, so the height checked at the end must come from build().
    list.setGeometry(0, 0, 264, 0);
    const QHash<QString, LearnVideoView *> map =
        PVVideoTiles::build(&list, nullptr, "80231", c.lesson, nullptr, nullptr);

    // Only direct children count, which keeps widgets nested inside a tile out of the result. The
    // order findChildren() returns is not relied on; sorting by y gives the order the user sees.
    QList<LearnVideoView *> tiles = list.findChildren<LearnVideoView *>(Qt::FindDirectChildrenOnly);
    std::sort(tiles.begin(), tiles.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
    // Has to be an ASSERT: the loop below indexes both lists with the same i.
    ASSERT_EQ(tiles.size(), c.tiles.size());
    for (int i = 0; i < tiles.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tiles[i]->userId(), c.tiles[i].userId);
        EXPECT_EQ(tiles[i]->nicknameLabel()->text(), c.tiles[i].nickname);
        EXPECT_EQ(tiles[i]->thumbView()->count(), c.tiles[i].thumbs);
        EXPECT_EQ(tiles[i]->isSelfVideo(), c.tiles[i].self);
        EXPECT_EQ(tiles[i]->size(), QSize(PVVideoTiles::kTileWidth, PVVideoTiles::kTileHeight));
        // The teacher is in; a student waits for presence.
        EXPECT_EQ(tiles[i]->userJoined(), c.tiles[i].self);
        if (!c.tiles[i].self) {
            EXPECT_EQ(tiles[i]->statusLabel()->text(), "Student absent");
        }
        // Strictly greater, so neighbouring tiles neither overlap nor touch: at least one pixel
        // lies between them.
        if (i > 0) {
            EXPECT_GT(tiles[i]->y(), tiles[i - 1]->y() + PVVideoTiles::kTileHeight);
        }
    }
    EXPECT_GE(list.height(), int(tiles.size()) * PVVideoTiles::kTileHeight);
    ASSERT_EQ(map.size(), c.map.size());
    for (auto it = c.map.begin(); it != c.map.end(); ++it)
        EXPECT_EQ(map.value(it.key()), tiles[it.value()]) << qPrintable(it.key());
}

// The teacher's tile as expected wherever no student record carries the id 80231, hence the zero
// thumbs.
const Tile me{"80231", "Me", 0, true};

// The ids 3, 1, 2 are out of order on purpose, so a build that sorted by id or nickname would
// fail. In MissingSids both records fall under the empty id, and the second one has no nickname,
// so "A" is lost on the first tile while its 3 thumbs stay. The closing lambda turns the case name
// into the test name, so names must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Lessons, PVVideoTilesTable,
    ::testing::Values(TilesCase{"NoLesson", std::nullopt, {me}, {{"80231", 0}}},
                      TilesCase{"NoStudents", lessonWith(std::nullopt), {me}, {{"80231", 0}}},
                      TilesCase{"OneStudent",
                                lessonWith(QList<Student>{student("3103", "Grace Liu", "12")}),
                                {me, {"3103", "Grace Liu", 12, false}},
                                {{"80231", 0}, {"3103", 1}}},
                      TilesCase{
                          "ThreeStudentsInOrder",
                          lessonWith(QList<Student>{student("3", "C", ""), student("1", "A", "x"), student("2", "B")}),
                          {me, {"3", "C", 0, false}, {"1", "A", 0, false}, {"2", "B", 0, false}},
                          {{"80231", 0}, {"3", 1}, {"1", 2}, {"2", 3}}},
                      // Both get tiles; the map keeps the later one, and the later record names both.
                      TilesCase{"DuplicateSid",
                                lessonWith(QList<Student>{student("7", "First", "1"), student("7", "Second", "2")}),
                                {me, {"7", "Second", 1, false}, {"7", "Second", 2, false}},
                                {{"80231", 0}, {"7", 2}}},
                      TilesCase{"MissingSids",
                                lessonWith(QList<Student>{student(std::nullopt, "A", "3"), student(std::nullopt)}),
                                {me, {"", "", 3, false}, {"", "", 0, false}},
                                {{"80231", 0}, {"", 2}}},
                      // A record under the teacher's own id gives the teacher's tile its thumbs, and also a tile
                      // of its own, which then holds the teacher's entry.
                      TilesCase{"SidOfTheTeacher",
                                lessonWith(QList<Student>{student("80231", "Self", "5")}),
                                {{"80231", "Me", 5, true}, {"80231", "Self", 5, false}},
                                {{"80231", 1}}}),
    [](const ::testing::TestParamInfo<TilesCase> &info) { return std::string(info.param.name); });

// The text must be an integer as a whole: "4.5" gives 0 and not 4. A negative number is passed
// through, so "-3" stays -3 and is not raised to zero.
TEST(PVVideoTiles, LikeCountsReadDecimalIntegersAndOtherwiseZero)
{
    const struct
    {
        std::optional<QString> text;
        int64_t count;
    } cases[] = {{"12", 12}, {"0", 0}, {"", 0}, {"x", 0}, {"4.5", 0}, {std::nullopt, 0}, {"-3", -3}};
    for (const auto &c : cases)
        EXPECT_EQ(PVVideoTiles::likeCount(c.text), c.count) << qPrintable(c.text.value_or("<none>"));
}

// Expects the numeric uid when all three inputs are usable, and nullopt otherwise.
// 18446744073709551615 is 2^64 - 1, the largest value that fits, and one more has to be refused
// rather than wrapped or clamped. A lenient parser such as strtoull would accept "+42" and " 42"
// and would wrap "-1", so the guard has to be stricter. A missing room or key counts the same as
// an empty one.
TEST(PVVideoTiles, TheMediaJoinNeedsARoomAKeyAndADecimalUnsigned64BitTeacherId)
{
    const std::optional<QString> room("50004"), key("media-key");
    const struct
    {
        const char *name;
        std::optional<QString> room;
        QString teacher;
        std::optional<QString> key;
        std::optional<uint64_t> uid;
    } cases[] = {
        {"plain", room, "80231", key, 80231},
        {"leading zeros", room, "00042", key, 42},
        {"largest", room, "18446744073709551615", key, 18446744073709551615ull},
        {"2^64", room, "18446744073709551616", key, std::nullopt},
        {"negative", room, "-1", key, std::nullopt},
        {"decimal point", room, "4.2", key, std::nullopt},
        {"empty id", room, "", key, std::nullopt},
        {"sign", room, "+42", key, std::nullopt},
        {"spaces", room, " 42", key, std::nullopt},
        {"no room", std::nullopt, "42", key, std::nullopt},
        {"empty room", QString(""), "42", key, std::nullopt},
        {"no key", room, "42", std::nullopt, std::nullopt},
        {"empty key", room, "42", QString(""), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PVVideoTiles::mediaJoinUid(c.room, c.teacher, c.key), c.uid) << c.name;
}

} // namespace
