// The timetable's table: days laid over flat rows, each row's height, cell and selectability, and
// what choosing a row announces.
#include "MasterTestSupport.h"

#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "modules/master/EmptyScheduleCell.h"
#include "modules/master/ScheduleDateCell.h"
#include "modules/master/ScheduleTableView.h"
#include "modules/master/ScheduleTableViewDataSource.h"
#include "modules/master/ScheduleTableViewDelegate.h"
#include "modules/master/ScheduleTimeCell.h"

#include <QDateTime>
#include <QStringListModel>
#include <QTest>

using namespace mastertest;

namespace {

// Builds timetables from JSON with slot() and day(), hands them to a data source, a delegate and a
// real table, and checks the rows, heights, cells, states and selection that come out. The fixture
// joins the three objects once; store() then gives the same days to source and delegate before it
// reloads the table. A test either calls the delegate directly or sends a real mouse click, hears
// selections through Announcements and reads log lines from LogCapture. kFuture lies a day ahead,
// so a slot that starts then cannot turn into a past one while the tests run.
const qint64 kFuture = QDateTime::currentSecsSinceEpoch() + 86400;

// A slot: an id ("" leaves it out), a start, a status (-1 leaves it out) and a number of students.
QJsonObject slot(const QString &id, qint64 begin = kFuture, int students = 1, int status = -1)
{
    QJsonObject object{{"begin_time", QString::number(begin)}, {"class_time", "25"}};
    if (!id.isEmpty())
        object.insert("class_id", id);
    // Status 0 is a real value and is written; a negative one leaves the key out.
    if (status >= 0)
        object.insert("status", status);
    QJsonArray list;
    // With no students the loop does not run, and the slot carries an empty list rather than no
    // "students" key.
    for (int i = 0; i < students; ++i)
        list.append(QJsonObject{{"id", QString::number(3100 + i)}, {"nickname", "S"}});
    object.insert("students", list);
    return object;
}

ScheduleDate day(qint64 timestamp, const QJsonValue &daySlots)
{
    QJsonObject object{{"timestamp", QString::number(timestamp)}};
    // Undefined leaves the "data" key out, which is a different input from an empty list; the
    // layout test uses it for a day without a slot list.
    if (!daySlots.isUndefined())
        object.insert("data", daySlots);
    return ScheduleDate(object);
}

// Day A with two daySlots, day B with none, day C with one.
QList<ScheduleDate> sevenRows()
{
    // Flat rows: 0 header A, 1 a1, 2 a2, 3 header B, 4 the empty-day row, 5 header C, 6 c1. The
    // tests below use these numbers.
    return {day(1000, QJsonArray{slot("a1"), slot("a2")}), day(2000, QJsonArray{}), day(3000, QJsonArray{slot("c1")})};
}

// Records the lesson ids announced, with whether the object was the map and no user info came.
struct Announcements
{
    Announcements()
    {
        // The callback holds a pointer to this object, so the object has to stay where it was
        // built until its destructor removes the observer.
        token = NotificationCenter::instance().addObserver(
            NotificationName::SelectedScheduleTimeChanged, [this](const Notification &n) {
                const QVariantMap object = n.object.toMap();
                ids.append(object.value(QString(kSelectedScheduleLessonID)).toString());
                // One bad notice leaves the flag false for good. The type is checked because
                // toMap() turns an unsuitable value into an empty map, whose id would read as "",
                // just like the notice of a slot without an id.
                wellFormed = wellFormed && n.object.typeId() == QMetaType::QVariantMap && n.userInfo.isEmpty()
                             && object.contains(QString(kSelectedScheduleLessonID));
            });
    }
    ~Announcements() { NotificationCenter::instance().removeObserver(token); }
    QStringList ids;
    bool wellFormed = true;
    NotificationCenter::Token token;
};

class ScheduleTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        table.registerCell(ScheduleDateCell::identifier, [] { return new ScheduleDateCell; });
        table.registerCell(ScheduleTimeCell::identifier, [] { return new ScheduleTimeCell; });
        table.registerCell(EmptyScheduleCell::identifier, [] { return new EmptyScheduleCell; });
        table.setTableDelegate(&delegate);
        table.setDataSource(&dataSource);
        // The seven sample rows are 20 + 50 + 50 + 20 + 20 + 20 + 50 = 230 high together, well
        // within 600, so click() can reach each of them without scrolling.
        table.resize(320, 600);
    }

    void store(const std::optional<QList<ScheduleDate>> &dates)
    {
        // Source and delegate each take the days through a setter of their own. Giving them
        // different lists would let the row count and the cells disagree.
        dataSource.setDates(dates);
        delegate.setDates(dates);
        table.reloadData();
    }

    void click(int row)
    {
        table.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
        // visualRect() answers in viewport coordinates, so the click goes to the viewport and not
        // to the table. A failed ASSERT here leaves only this helper; the calling test runs on
        // without the click.
        const QRect rect = table.visualRect(dataSource.index(row));
        ASSERT_TRUE(rect.isValid()) << row;
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Members are destroyed in reverse order, so the table goes before the source and delegate it
    // was given.
    ScheduleTableViewDataSource dataSource;
    ScheduleTableViewDelegate delegate;
    ScheduleTableView table;
};

} // namespace

TEST_F(ScheduleTableTest, DataSourceLaysDaysOverFlatRows)
{
    struct Case
    {
        const char *name;
        std::optional<QList<ScheduleDate>> dates;
        qint64 sections;
        QList<std::optional<NSIndexPath>> rows; // every flat row, then the first past the end
    };
    const QList<Case> cases = {
        {"absent", std::nullopt, 0, {std::nullopt}},
        {"empty list", QList<ScheduleDate>{}, 0, {std::nullopt}},
        {"a day without a slot list",
         QList<ScheduleDate>{day(1, QJsonValue::Undefined)},
         1,
         {NSIndexPath{0, 0}, NSIndexPath{0, 1}, std::nullopt}},
        {"a day with one slot",
         QList<ScheduleDate>{day(1, QJsonArray{slot("x")})},
         1,
         {NSIndexPath{0, 0}, NSIndexPath{0, 1}, std::nullopt}},
        {"the seven-row example",
         sevenRows(),
         3,
         {NSIndexPath{0, 0}, NSIndexPath{0, 1}, NSIndexPath{0, 2}, NSIndexPath{1, 0}, NSIndexPath{1, 1},
          NSIndexPath{2, 0}, NSIndexPath{2, 1}, std::nullopt}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        dataSource.setDates(c.dates);
        EXPECT_EQ(dataSource.numberOfSections(), c.sections);
        // Sections count from 0, so the section count itself is the first index past the end and
        // must give 0 rows instead of failing.
        EXPECT_EQ(dataSource.numberOfRowsInSection(c.sections), 0);
        EXPECT_EQ(dataSource.rowCount(), c.rows.size() - 1);
        // Asking for the row count logs one debug line. The seven-row case lists 8 entries, the
        // last being past the end, so the line must say 7.
        EXPECT_EQ(log.level('D'), QStringList{QStringLiteral("number of rows = %1").arg(c.rows.size() - 1)});
        for (int row = 0; row < c.rows.size(); ++row) {
            EXPECT_EQ(dataSource.indexPathForRow(row), c.rows.at(row)) << row;
        }
        EXPECT_EQ(dataSource.indexPathForRow(c.rows.size() + 5), std::nullopt);
        EXPECT_EQ(dataSource.indexPathForRow(-1), std::nullopt);
    }
}

TEST_F(ScheduleTableTest, EachRowHasItsHeightCellAndSelectability)
{
    store(sevenRows());
    struct Row
    {
        double height;
        const char *cell;
        bool selectable;
    };
    // The empty-day row has a header's height of 20 but can be selected like a slot; only the date
    // rows refuse.
    const QList<Row> rows = {{20, ScheduleDateCell::identifier, false}, {50, ScheduleTimeCell::identifier, true},
                             {50, ScheduleTimeCell::identifier, true},  {20, ScheduleDateCell::identifier, false},
                             {20, EmptyScheduleCell::identifier, true}, {20, ScheduleDateCell::identifier, false},
                             {50, ScheduleTimeCell::identifier, true}};
    for (int row = 0; row < rows.size(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(delegate.heightOfRow(&table, row), rows[row].height);
        QWidget *cell = delegate.viewForRow(&table, row);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->objectName(), QString::fromLatin1(rows[row].cell));
        EXPECT_EQ(delegate.shouldSelectRow(&table, row), rows[row].selectable);
    }
    // Cells are reused by identifier, and each header shows its own day.
    auto *header = qobject_cast<ScheduleDateCell *>(delegate.viewForRow(&table, 3));
    // Both calls give the same widget, and the later call refills it: fetched for row 3 (day
    // 2000), it shows 1000 after row 0 was asked for, and 3000 after row 5.
    EXPECT_EQ(header, delegate.viewForRow(&table, 0));
    EXPECT_EQ(header->timeStamp(), std::optional<QString>("1000"));
    delegate.viewForRow(&table, 5);
    EXPECT_EQ(header->timeStamp(), std::optional<QString>("3000"));
    // Past the last row: no height, no cell (logged), not selectable.
    LogCapture log;
    EXPECT_EQ(delegate.heightOfRow(&table, 7), 0);
    EXPECT_EQ(delegate.viewForRow(&table, 7), nullptr);
    EXPECT_FALSE(delegate.shouldSelectRow(&table, 7));
    // Exactly one error line for three calls: asking for the height or the selectability past the
    // end logs no error.
    EXPECT_EQ(log.level('E'), QStringList{"indexPath 计算错误"});
}

TEST_F(ScheduleTableTest, SlotLookFollowsSelectedThenClosedThenBookedThenOpen)
{
    const qint64 past = QDateTime::currentSecsSinceEpoch() - 7200;
    struct Case
    {
        const char *name;
        QJsonObject slot;
        bool selected;
        ScheduleTimeState state;
    };
    // The cases go down the order of precedence: selection wins over a finished slot, a past start
    // or status 3 wins over a booking, and a booking needs both an id and a student, else the slot
    // is open.
    const QList<Case> cases = {
        {"finished but selected", slot("f", past, 1), true, ScheduleTimeState::selected},
        {"open and selected", slot("o", kFuture, 0), true, ScheduleTimeState::selected},
        {"finished and booked", slot("f", past, 1), false, ScheduleTimeState::closed},
        {"status 3 in the future", slot("s", kFuture, 1, 3), false, ScheduleTimeState::closed},
        {"booked", slot("b", kFuture, 2), false, ScheduleTimeState::booked},
        {"students but no id", slot("", kFuture, 1), false, ScheduleTimeState::open},
        {"id but no students", slot("o", kFuture, 0), false, ScheduleTimeState::open},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store(QList<ScheduleDate>{day(1, QJsonArray{c.slot})});
        // The delegate is shared by the cases, so the selection is set on each pass, to none as
        // well; otherwise the one from the case before would still colour the cell.
        delegate.setSelectedIndexPathQuietly(c.selected ? std::optional<NSIndexPath>(NSIndexPath{0, 1}) : std::nullopt);
        auto *cell = qobject_cast<ScheduleTimeCell *>(delegate.viewForRow(&table, 1));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->state(), c.state);
    }
}

TEST_F(ScheduleTableTest, StoringASlotAnnouncesItsLessonAtOnce)
{
    store(QList<ScheduleDate>{day(1, QJsonArray{slot("501"), slot("")}), day(2, QJsonArray{})});
    struct Case
    {
        const char *name;
        std::optional<NSIndexPath> stored;
        QStringList announced;
    };
    // Storing the same path twice announces twice, unlike a second click on the same row. A slot
    // without an id announces an empty id, while a path that leads to no slot announces nothing,
    // yet is still stored and read back as given.
    const QList<Case> cases = {
        {"a slot", NSIndexPath{0, 1}, {"501"}},
        {"the same slot again", NSIndexPath{0, 1}, {"501"}},
        {"a slot without id", NSIndexPath{0, 2}, {""}},
        {"an empty-day row", NSIndexPath{1, 1}, {}},
        {"a row past the day's slots", NSIndexPath{0, 3}, {}},
        {"a day that is not there", NSIndexPath{4, 1}, {}},
        {"nothing", std::nullopt, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Announcements heard;
        delegate.setSelectedIndexPath(c.stored);
        EXPECT_EQ(heard.ids, c.announced); // synchronous: heard before the store returns
        // Also true when nothing was heard, since the flag starts true and only a notice can clear
        // it.
        EXPECT_TRUE(heard.wellFormed);
        EXPECT_EQ(delegate.selectedIndexPath(), c.stored);
        if (!c.announced.isEmpty()) {
            EXPECT_TRUE(log.level('I').last().endsWith(", lessonid = " + c.announced.first()));
        }
    }
}

TEST_F(ScheduleTableTest, ClickingAnotherSlotAnnouncesItOnceAndTheSameOneNothing)
{
    store(sevenRows());
    // One listener serves the whole test and its list grows, so an unchanged list after a click
    // means that the click announced nothing.
    Announcements heard;
    click(2);
    EXPECT_EQ(heard.ids, QStringList{"a2"});
    EXPECT_EQ(delegate.selectedIndexPath(), (NSIndexPath{0, 2}));
    click(2);
    EXPECT_EQ(heard.ids, QStringList{"a2"});
    click(3); // a date row cannot be chosen
    EXPECT_EQ(delegate.selectedIndexPath(), (NSIndexPath{0, 2}));
    click(4); // the empty-day row can, and announces nothing
    EXPECT_EQ(delegate.selectedIndexPath(), (NSIndexPath{1, 1}));
    click(6);
    EXPECT_EQ(heard.ids, (QStringList{"a2", "c1"}));
    auto *cell = qobject_cast<ScheduleTimeCell *>(delegate.viewForRow(&table, 6));
    EXPECT_EQ(cell->state(), ScheduleTimeState::selected);
}

TEST_F(ScheduleTableTest, ATableWithAnotherKindOfModelHasNoRows)
{
    QStringListModel other(QStringList{"a", "b"});
    table.setModel(&other);
    // The delegate knows seven rows here, yet it must report none: the rows are looked up through
    // the table's model, and this one is no schedule data source.
    delegate.setDates(sevenRows());
    LogCapture log;
    EXPECT_EQ(delegate.heightOfRow(&table, 0), 0);
    EXPECT_EQ(delegate.viewForRow(&table, 0), nullptr);
    EXPECT_FALSE(delegate.shouldSelectRow(&table, 1));
    const QString line = QStringLiteral("tableview 需要实现ScheduleTableViewDataSource");
    // The lines follow the three calls in order: height and selectability log at debug level, the
    // request for a cell logs an error.
    EXPECT_EQ(log.lines(), (QStringList{"D " + line, "E " + line, "D " + line}));
    // `other` is a local and dies before the fixture's table, so the table lets go of it first.
    table.setModel(nullptr);
}
