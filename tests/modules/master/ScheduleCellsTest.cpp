// The timetable's cells (texts and looks) and the lesson tag's background.
#include "MasterTestSupport.h"

#include "general/utils/Localized.h"
#include "modules/master/EmptyScheduleCell.h"
#include "modules/master/ScheduleDateCell.h"
#include "modules/master/ScheduleTimeCell.h"
#include "modules/master/TagImageView.h"

#include <QPainter>
#include <QTimeZone>

#include <ctime>

using namespace mastertest;

namespace {

// Runs the test body in a machine time zone and restores the previous one.
class ZoneScope
{
public:
    // The flag is kept beside the old value because qgetenv gives an empty array both for an unset
    // TZ and for one set to nothing.
    explicit ZoneScope(const QByteArray &zone) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // The C library caches the zone, so tzset makes it read the new TZ before the test body
        // converts a time.
        tzset();
    }
    ~ZoneScope()
    {
        // A TZ that was unset is removed again, not set to an empty string, which the C library
        // would read as UTC instead of the machine's own zone.
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

ScheduleTime timeSlot(const QJsonObject &object)
{
    return ScheduleTime(object);
}

// Reads the colour from the label's palette, so it sees a text colour that a cell sets through the
// WindowText role.
QColor textColor(QLabel *label)
{
    return label->palette().color(QPalette::WindowText);
}

} // namespace

TEST(ScheduleCellsTest, TimeCellShowsStartAndBookingInTheMachinesZone)
{
    struct Case
    {
        const char *name;
        QByteArray zone;
        QJsonObject slot;
        QString time;
        QString state;
    };
    const QJsonArray one{QJsonObject{{"id", "1"}}};
    // "Booked" takes both a non-empty class_id and at least one student; either alone gives
    // "Open". A missing begin_time shows "--:--", while one that is no number shows an empty text.
    // The fraction is cut off, not rounded: 59.9 is still 00:00:59 UTC, so 19:00 in New York,
    // where 60 would give 19:01.
    const QList<Case> cases = {
        {"booked, UTC", "UTC", {{"class_id", "7"}, {"begin_time", "0"}, {"students", one}}, "00:00", "Booked"},
        {"booked, UTC+8",
         "Asia/Shanghai",
         {{"class_id", "7"}, {"begin_time", "0"}, {"students", one}},
         "08:00",
         "Booked"},
        {"a fraction, UTC-5",
         "America/New_York",
         {{"class_id", "7"}, {"begin_time", "59.9"}, {"students", one}},
         "19:00",
         "Booked"},
        {"no start", "UTC", {{"class_id", "7"}, {"students", one}}, "--:--", "Booked"},
        {"a start that is no number",
         "UTC",
         {{"class_id", "7"}, {"begin_time", "soon"}, {"students", one}},
         "",
         "Booked"},
        {"empty id with students", "UTC", {{"class_id", ""}, {"begin_time", "0"}, {"students", one}}, "00:00", "Open"},
        {"id without students",
         "UTC",
         {{"class_id", "7"}, {"begin_time", "0"}, {"students", QJsonArray{}}},
         "00:00",
         "Open"},
        {"id, no student list", "UTC", {{"class_id", "7"}, {"begin_time", "0"}}, "00:00", "Open"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the cell, so the zone is in force when setTime formats the start and
        // goes back only after the cell is destroyed.
        ZoneScope zone(c.zone);
        ScheduleTimeCell cell;
        cell.setTime(timeSlot(c.slot));
        EXPECT_EQ(cell.timeLabel()->text(), c.time);
        EXPECT_EQ(cell.stateLabel()->text(), c.state);
        // No slot leaves what a reused cell showed.
        cell.setTime(std::nullopt);
        EXPECT_EQ(cell.timeLabel()->text(), c.time);
        EXPECT_EQ(cell.stateLabel()->text(), c.state);
    }
}

TEST(ScheduleCellsTest, EachStateHasItsColoursAndNothingElseChanges)
{
    struct Case
    {
        ScheduleTimeState state;
        QColor background;
        QColor text;
    };
    const QList<Case> cases = {
        {ScheduleTimeState::closed, Qt::transparent, QColor(0x99, 0x99, 0x99)},
        {ScheduleTimeState::open, Qt::transparent, QColor(0x2f, 0x32, 0x44)},
        {ScheduleTimeState::booked, Qt::transparent, QColor(0xf0, 0x64, 0x50)},
        {ScheduleTimeState::selected, QColor(0xf0, 0x64, 0x50), Qt::white},
    };
    ScheduleTimeCell cell;
    // One empty student object is enough for "Booked": the entry counts, not what it holds.
    cell.setTime(timeSlot({{"class_id", "7"}, {"begin_time", "0"}, {"students", QJsonArray{QJsonObject{}}}}));
    // Taken from the cell, not written out, because no zone is set here and second 0 reads
    // differently from machine to machine.
    const QString time = cell.timeLabel()->text();
    for (const Case &c : cases) {
        // The second pass sets the state the cell already has, which must leave colours and texts
        // as they were.
        for (int twice = 0; twice < 2; ++twice) {
            cell.setState(c.state);
            EXPECT_EQ(cell.backgroundColor().alpha(), c.background.alpha());
            // A clear background is judged by its alpha alone, since the colour behind zero alpha
            // is never seen.
            if (c.background.alpha()) {
                EXPECT_EQ(cell.backgroundColor().rgb(), c.background.rgb());
            }
            EXPECT_EQ(textColor(cell.timeLabel()).rgb(), c.text.rgb());
            EXPECT_EQ(textColor(cell.stateLabel()).rgb(), c.text.rgb());
            EXPECT_EQ(cell.timeLabel()->text(), time);
            EXPECT_EQ(cell.stateLabel()->text(), QString("Booked"));
        }
    }
    // The selected look paints the row; the others leave it clear.
    cell.resize(200, 50);
    cell.setState(ScheduleTimeState::selected);
    EXPECT_EQ(cell.grab().toImage().pixelColor(2, 2).rgb(), QColor(0xf0, 0x64, 0x50).rgb());
}

TEST(ScheduleCellsTest, DateCellShowsTheDayInTheMachinesZone)
{
    struct Case
    {
        const char *name;
        QByteArray zone;
        // No value and an empty string are different inputs: the first shows the "-- -- --"
        // placeholder, the second an empty text.
        std::optional<QString> timeStamp;
        QString text;
    };
    // Second 0 is 08:00 on the same day in Shanghai but 19:00 the evening before in New York,
    // hence 1969-12-31. 1493827200 is 16:00 UTC on 3 May 2017, exactly midnight of 4 May at UTC+8,
    // so a cell that used UTC would be a day behind.
    const QList<Case> cases = {
        {"absent", "UTC", std::nullopt, "-- -- --"},
        {"empty", "UTC", QString(), ""},
        {"no number", "UTC", QString("today"), ""},
        {"0 in UTC", "UTC", QString("0"), "1970-01-01"},
        {"0 east of UTC", "Asia/Shanghai", QString("0"), "1970-01-01"},
        {"0 west of UTC", "America/New_York", QString("0"), "1969-12-31"},
        {"a day in UTC+8", "Asia/Shanghai", QString("1493827200"), "2017-05-04"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZoneScope zone(c.zone);
        ScheduleDateCell cell;
        cell.setTimeStamp(c.timeStamp);
        EXPECT_EQ(cell.dateLabel()->text(), c.text);
    }
    EXPECT_EQ(ScheduleDateCell::normalHeight, 20.0);
    EXPECT_EQ(EmptyScheduleCell::normalHeight, 20.0);
    EXPECT_EQ(ScheduleTimeCell::normalHeight, 50.0);
}

TEST(ScheduleCellsTest, EmptyDayRowShowsItsLocalisedLine)
{
    EmptyScheduleCell cell;
    EXPECT_EQ(cell.emptyLabel()->text(), Localized("Schedule.Empty.Class"));
    // The check above would also pass if the lookup handed back its key, as both sides would then
    // be equal; this one demands a real translation.
    EXPECT_NE(cell.emptyLabel()->text(), QString("Schedule.Empty.Class"));
    EXPECT_EQ(cell.emptyLabel()->textFormat(), Qt::PlainText);
}

// The caps keep their width at both ends of any width, and a repaint of the middle alone gives
// the same pixels as a full one (the caps are laid over the bounds, not the repainted part).
TEST(ScheduleCellsTest, TagKeepsItsCapsAtTheEndsOfItsBounds)
{
    const QColor coral(0xf0, 0x64, 0x50);
    for (const int width : {40, 120, 300}) {
        SCOPED_TRACE(width);
        TagImageView tag;
        tag.resize(width, 22);
        QPixmap whole(tag.size());
        // A new pixmap's content is undefined, and DrawChildren alone paints no window background,
        // so the clear fill is what lets the alpha checks see where the tag leaves pixels
        // untouched.
        whole.fill(Qt::transparent);
        tag.render(&whole, QPoint(), QRegion(), QWidget::DrawChildren);
        const QImage full = whole.toImage();
        auto at = [&full](int x, int y) { return full.pixelColor(x, y); };
        EXPECT_EQ(at(0, 0).alpha(), 0);                      // rounded start
        EXPECT_EQ(at(5, 11).rgb(), QColor(Qt::white).rgb()); // the start cap's dot
        EXPECT_EQ(at(width / 2, 11).rgb(), coral.rgb());     // centre slice
        EXPECT_EQ(at(width - 1, 1).alpha(), 0);              // pointed end
        EXPECT_EQ(at(width - 12, 11).rgb(), coral.rgb());

        QPixmap partial(tag.size());
        partial.fill(Qt::transparent);
        // The region's corner lands at the target offset.
        tag.render(&partial, QPoint(width / 4, 0), QRegion(QRect(width / 4, 0, width / 2, 22)), QWidget::DrawChildren);
        const QImage part = partial.toImage();
        // At width 120 the repainted part is x 30 to 89. Caps laid over that part instead of the
        // whole bounds would put the start cap's dot near x 35, and the row would differ from the
        // full picture.
        for (int x = width / 4; x < width / 4 + width / 2; ++x) {
            EXPECT_EQ(part.pixelColor(x, 11), full.pixelColor(x, 11)) << x;
        }
    }
}
