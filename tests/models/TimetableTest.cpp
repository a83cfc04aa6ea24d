// Timetable slots and days: keys, booked and time texts, download pairs and downloaded state.
#include "ModelFixtures.h"
#include "ResourceRoot.h"

#include "models/ScheduleDate.h"
#include "models/ScheduleTime.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using modelfixtures::object;
using modelfixtures::value;

namespace {

// Wraps a literal as a present value, so text("") means "present but empty" and stays distinct
// from none, which means the key gave no value. The expectations below rely on that difference.
std::optional<QString> text(const char *s)
{
    return QString::fromUtf8(s);
}
constexpr std::nullopt_t none = std::nullopt;
// A fixed zone, eight hours ahead of UTC, keeps the expected texts independent of the machine's
// own zone.
const QTimeZone beijing("Asia/Shanghai");

// Parses a fixture file into days. The check here is non-fatal because a gtest ASSERT cannot be
// used in a function that returns a value; a refused answer comes back as an empty list, and the
// size assertions in FullAnswer and SparseAnswer then stop the test before any indexing.
QList<ScheduleDate> timetable(const char *file)
{
    const auto days = ScheduleDate::listFromJson(modelfixtures::data(QString::fromLatin1(file)));
    EXPECT_TRUE(days);
    return days.value_or(QList<ScheduleDate>());
}

} // namespace

TEST(Timetable, FullAnswer)
{
    const QString files = "http://127.0.0.1:8088/files/courseware/";
    const QList<ScheduleDate> days = timetable("get_schedule_by_day.json");
    ASSERT_EQ(days.size(), 2);
    EXPECT_EQ(days[0].date, text("1797177600"));
    // 1797177600 is 16:00 UTC on 13 December and midnight on the 14th in Beijing, so this fails if
    // the zone argument is ignored.
    EXPECT_EQ(days[0].dateText(beijing), "2026-12-14");
    EXPECT_EQ(days[1].date, text("1797264000"));
    EXPECT_EQ(days[1].dateText(beijing), "2026-12-15");
    EXPECT_EQ(days[0].timesCount(), 3);
    EXPECT_EQ(days[0].firstBookedIndex(), 0) << "a finished slot is still booked";
    EXPECT_EQ(days[1].firstBookedIndex(), 0);

    const ScheduleTime &finished = days[0].times->at(0);
    EXPECT_EQ(finished.id, text("50001"));
    EXPECT_EQ(finished.begin_time, text("1797208200"));
    EXPECT_EQ(finished.class_time, text("25"));
    EXPECT_EQ(finished.class_type, text("1"));
    EXPECT_EQ(finished.today, text("1"));
    EXPECT_EQ(finished.status, 3);
    // 1797208200 lies 30600 seconds after the day's midnight, which is 8 hours 30 minutes.
    EXPECT_EQ(finished.timeText(beijing), "08:30");
    EXPECT_TRUE(finished.isBooked());
    // The clock is set to 1970, long before the slot begins, so only status 3 can make it
    // finished.
    EXPECT_TRUE(finished.isFinished(QDateTime::fromSecsSinceEpoch(0)));
    // Fatal, because at(0) on an empty list would abort the whole run instead of failing this
    // test.
    ASSERT_EQ(finished.students->size(), 1);
    EXPECT_EQ(finished.students->at(0).nickname, text("Lily Chen"));
    EXPECT_EQ(finished.students->at(0).genderWord(), "girl");

    const ScheduleTime &booked = days[0].times->at(1);
    EXPECT_EQ(booked.id, text("50002"));
    EXPECT_EQ(booked.begin_time, text("1797213600"));
    EXPECT_EQ(booked.status, 1);
    EXPECT_TRUE(booked.isBooked());
    EXPECT_EQ(booked.timeText(beijing), "10:00");
    ASSERT_EQ(booked.students->size(), 1);
    EXPECT_EQ(booked.students->at(0).nickname, text("Tom Wang"));
    EXPECT_EQ(booked.students->at(0).age, text("12"));

    // pdf, teaching plan, audio, video followed by its sound track; the unknown kind 5 is skipped.
    ASSERT_TRUE(booked.resources);
    // Each entry becomes "id:kind", so one comparison checks count, order, ids and concrete types.
    // Whatever is neither pdf nor audio is labelled video, and the sound track shows as "(track)"
    // because it has no id of its own.
    QStringList got;
    for (const AnyLessonResource &r : *booked.resources)
        got << r->id().value_or("(track)") + (r.as<LessonPdf>() ? ":pdf" : r.as<LessonAudio>() ? ":audio" : ":video");
    EXPECT_EQ(got, QStringList({"pm210201:pdf", "pm210202:pdf", "v210201:audio", "d210201:video", "(track):audio"}));
    EXPECT_EQ(booked.resources->at(3)->path(), files + "m2102/mouth-shapes.mp4");
    EXPECT_EQ(booked.resources->at(4)->path(), files + "m2102/mouth-shapes-voice.mp3");
    EXPECT_EQ(booked.resources->at(4)->mid(), text("m2102"));
    EXPECT_EQ(booked.resources->at(2).as<LessonAudio>()->sort(), text("1"));

    const ScheduleTime &open = days[0].times->at(2);
    // An open slot carries an empty id rather than a missing one, and a present but empty student
    // list. Either is enough to make it not booked.
    EXPECT_EQ(open.id, text(""));
    EXPECT_FALSE(open.isBooked());
    ASSERT_TRUE(open.students);
    EXPECT_TRUE(open.students->isEmpty());
    EXPECT_EQ(open.status, 0);

    const ScheduleTime &noResources = days[1].times->at(0);
    EXPECT_EQ(noResources.id, text("50101"));
    // Without a resource list the slot's paths are absent too, not an empty list, yet the slot
    // still counts as downloaded.
    EXPECT_FALSE(noResources.resources);
    EXPECT_FALSE(noResources.resourcePaths());
    EXPECT_TRUE(noResources.isDownloaded());
}

TEST(Timetable, SparseAnswer)
{
    const QList<ScheduleDate> days = timetable("get_schedule_by_day_sparse.json");
    ASSERT_EQ(days.size(), 4);
    // A number where a day belongs.
    EXPECT_FALSE(days[0].date || days[0].times);
    // A missing date gives the dashes, while a date that is present but unreadable gives an empty
    // text, as the next day shows. Neither depends on the zone, so none is passed.
    EXPECT_EQ(days[0].dateText(), "- - -");
    EXPECT_EQ(days[0].timesCount(), 0);
    EXPECT_EQ(days[0].firstBookedIndex(), none);
    // A day returns a plain list, empty when it has no slots; a slot returns an optional one.
    EXPECT_TRUE(days[0].resourcePaths().isEmpty());
    EXPECT_TRUE(days[0].isDownloaded());
    // A day whose date is no number.
    EXPECT_EQ(days[1].date, text("today"));
    EXPECT_EQ(days[1].dateText(), "");
    EXPECT_FALSE(days[1].times);
    // One element that is no object refuses the whole "data" list.
    EXPECT_EQ(days[2].date, text("1797177600"));
    EXPECT_FALSE(days[2].times);

    ASSERT_EQ(days[3].timesCount(), 1);
    const ScheduleTime &slot = days[3].times->at(0);
    EXPECT_EQ(slot.id, text("50104"));
    EXPECT_EQ(slot.begin_time, text("soon"));
    EXPECT_EQ(slot.timeText(), "");
    EXPECT_EQ(slot.status, none);
    EXPECT_FALSE(slot.students) << "a null among the students refuses the list";
    EXPECT_FALSE(slot.isBooked());
    EXPECT_FALSE(slot.resources) << "a single entry outside a list is no list";
    EXPECT_TRUE(slot.isFinished()) << "a start that is no number counts as over";
    EXPECT_EQ(days[3].firstBookedIndex(), none);

    // An object where the list of days belongs refuses the whole answer, whereas a bad element
    // inside the list, like the number above, is kept as an empty day.
    EXPECT_FALSE(ScheduleDate::listFromJson(value("{'data': []}")));
}

TEST(Timetable, EmptySlot)
{
    for (const QJsonValue &json : {QJsonValue(), QJsonValue(QJsonObject())}) {
        const ScheduleTime slot(json);
        // Each field converts to true when present, so a single false result proves that all eight
        // are absent.
        EXPECT_FALSE(slot.id || slot.begin_time || slot.class_time || slot.class_type || slot.today || slot.status
                     || slot.students || slot.resources);
        EXPECT_FALSE(slot.isBooked());
        EXPECT_EQ(slot.timeText(), "--:--");
        EXPECT_FALSE(slot.resourcePaths());
        EXPECT_TRUE(slot.isDownloaded());
        EXPECT_TRUE(slot.isFinished());
    }
}

TEST(Timetable, Booked)
{
    struct Case
    {
        const char *json;
        bool booked;
    };
    // Booked needs a non-empty id, as text or number, and at least one student. What the student
    // object holds does not matter: [{}] is enough, but [{}, 1] is refused as a whole because of
    // the 1.
    const Case cases[] = {
        {"{'class_id': '5', 'students': [{}]}", true},
        {"{'class_id': 5, 'students': [{'sid': 's1'}, {'sid': 's2'}]}", true},
        {"{'class_id': '5', 'students': []}", false},
        {"{'class_id': '', 'students': [{}]}", false},
        {"{'students': [{}]}", false},
        {"{'class_id': '5', 'students': [{}, 1]}", false},
        {"{'class_id': '5', 'students': {'sid': 's1'}}", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScheduleTime(object(c.json)).isBooked(), c.booked) << c.json;

    // The first slot has an id but no students, so the search passes over it and answers index 1.
    const ScheduleDate day(object(
        "{'data': [{'class_id': '1'}, {'class_id': '2', 'students': [{}]}, {'class_id': '3', 'students': [{}]}]}"));
    EXPECT_EQ(day.firstBookedIndex(), 1);
    EXPECT_EQ(ScheduleDate(object("{'data': []}")).firstBookedIndex(), none);
    EXPECT_EQ(ScheduleDate(object("{'data': []}")).timesCount(), 0);
}

TEST(Timetable, TimeAndDateTexts)
{
    struct Case
    {
        QJsonValue begin;
        const char *time;
        const char *date;
    };
    // Zero is a valid time, 08:00 in Beijing. A fraction is cut off, not rounded: 1797246059.9 is
    // 59.9 seconds past 19:00 and rounding up would show 19:01. Digits grouped with commas are
    // refused.
    const Case cases[] = {
        {1797246000, "19:00", "2026-12-14"},
        {"1797246000", "19:00", "2026-12-14"},
        {"0", "08:00", "1970-01-01"},
        {"1797246059.9", "19:00", "2026-12-14"},
        {"19:00", "", ""},
        {"", "", ""},
        {"1,797,246,000", "", ""},
        {QJsonValue(), "--:--", "- - -"},
    };
    for (const Case &c : cases) {
        QJsonObject slot, day;
        // A default QJsonValue is null, not undefined, so the last row does insert both keys with
        // null, and null must read like a missing key.
        if (!c.begin.isUndefined()) {
            slot.insert("begin_time", c.begin);
            day.insert("timestamp", c.begin);
        }
        const std::string label = c.begin.toVariant().toString().toStdString();
        EXPECT_EQ(ScheduleTime(slot).timeText(beijing), QString::fromLatin1(c.time)) << label;
        EXPECT_EQ(ScheduleDate(day).dateText(beijing), QString::fromLatin1(c.date)) << label;
    }
}

using TimetableFiles = ResourceRootTest;

TEST_F(TimetableFiles, DownloadPairsAndStateOnDisk)
{
    const QString files = "http://127.0.0.1:8088/files/courseware/";
    const QList<ScheduleDate> days = timetable("get_schedule_by_day.json");
    const ScheduleDate &day = days[0];
    // Each with its record's checksum; the voice track's record carries none.
    const QList<ResourcePair> expected{
        {files + "m2105/sams-big-day.pdf", root() + "/m2105/sams-big-day.pdf", "80327282892016e70bf5720b13df925c"},
        {files + "m2105/sams-big-day-story.mp3", root() + "/m2105/sams-big-day-story.mp3",
         "0ef0dfac41727868366110b7a24cc732"},
        {files + "m2102/long-vowel-sounds.pdf", root() + "/m2102/long-vowel-sounds.pdf",
         "79326ea03c07a25db3fa977c70cbad5b"},
        {files + "m2102/long-vowel-sounds-teacher.pdf", root() + "/m2102/long-vowel-sounds-teacher.pdf",
         "6d2cccb1a63ff4c05d81b967b1cc11e1"},
        {files + "m2102/long-a-words.mp3", root() + "/m2102/long-a-words.mp3", "f6750ed635c173903b0a3a3223f25597"},
        {files + "m2102/mouth-shapes.mp4", root() + "/m2102/mouth-shapes.mp4", "316512bb27fe6bcea9ebd5561e0e6210"},
        {files + "m2102/mouth-shapes-voice.mp3", root() + "/m2102/mouth-shapes-voice.mp3"},
    };
    // Pairs follow slot order, then resource order within a slot: two from the first, five from
    // the second, none from the open one. The local path keeps the file's directory and name below
    // the root.
    EXPECT_EQ(day.resourcePaths(), expected);
    ASSERT_TRUE(day.times->at(2).resourcePaths());
    EXPECT_TRUE(day.times->at(2).resourcePaths()->isEmpty()) << "an empty list is present";

    EXPECT_FALSE(day.isDownloaded());
    // Skipping two pairs leaves exactly the second slot's five files. touch takes a path relative
    // to the root, hence the conversion.
    for (const ResourcePair &pair : expected.mid(2))
        touch(QDir(root()).relativeFilePath(pair.local));
    EXPECT_TRUE(day.times->at(1).isDownloaded());
    EXPECT_FALSE(day.times->at(0).isDownloaded());
    EXPECT_FALSE(day.isDownloaded());
    // One of the first slot's two files is not enough; the day turns true only when the last
    // missing file exists.
    touch("m2105/sams-big-day.pdf");
    EXPECT_FALSE(day.isDownloaded());
    touch("m2105/sams-big-day-story.mp3");
    EXPECT_TRUE(day.isDownloaded());
    EXPECT_TRUE(days[1].isDownloaded()) << "a slot without resources counts as downloaded";

    // A change of the root shows in the next answer.
    Preferences::setResourcePath(root() + "/elsewhere");
    // The day was parsed before the root changed, so local paths must be worked out at each call
    // and not stored; files under the old root no longer count.
    EXPECT_FALSE(day.isDownloaded());
    EXPECT_TRUE(day.resourcePaths()[0].local.startsWith(root() + "/elsewhere/m2105/"));
}

TEST_F(TimetableFiles, ResourcesWithNothingToFetch)
{
    // No path, an empty path: no pair, and nothing missing. A video without "voice" adds a
    // sound track with no path.
    const ScheduleTime slot(object(R"({'class_id': '9', 'resource': [
        {'type': 1, 'mid': '77'},
        {'type': 1, 'mid': '77', 'path': ''},
        {'type': 3, 'mid': '77', 'path': 'https://h/77/v.mp4'},
        {'type': 2, 'path': 'https://h/common/a.mp3'}
    ]})"));
    // Four entries give five resources, the fifth being the video's sound track.
    ASSERT_EQ(slot.resources->size(), 5);
    const QList<ResourcePair> expected{
        {"https://h/77/v.mp4", root() + "/77/v.mp4"},
        {"https://h/common/a.mp3", root() + "/common/a.mp3"},
    };
    // Of the five, the two pdfs and the track yield no pair. These records carry no checksum, so
    // the pairs have none either.
    EXPECT_EQ(slot.resourcePaths(), expected);
    EXPECT_FALSE(slot.isDownloaded());
    touch("77/v.mp4");
    touch("common/a.mp3");
    // True although three resources still have no path, since only the two real files are looked
    // for.
    EXPECT_TRUE(slot.isDownloaded());

    const ScheduleTime onlyEmpty(object("{'resource': [{'type': 1, 'path': ''}, {'type': 3}]}"));
    ASSERT_TRUE(onlyEmpty.resourcePaths());
    EXPECT_TRUE(onlyEmpty.resourcePaths()->isEmpty());
    EXPECT_TRUE(onlyEmpty.isDownloaded()) << "nothing to fetch is never reported missing";
}

TEST(Timetable, FinishedWithAnInjectedClock)
{
    const QDateTime begin = QDateTime::fromSecsSinceEpoch(1797246000);
    struct Case
    {
        const char *json;
        // Added to begin to form the clock passed in; a negative value is a moment before the
        // start.
        qint64 secondsAfterBegin;
        bool finished;
    };
    // Status 3 is finished even an hour early, and status 1 is not finished even a day later.
    // Without a status the clock decides: class_time is in minutes, so 25 ends at 1500 seconds,
    // and the end itself is not yet over, only 1501 is. With no class_time the slot is over at
    // 1000 seconds, where 30 minutes would still be running. An unreadable start is over at any
    // clock.
    const Case cases[] = {
        {"{'status': 3, 'begin_time': '1797246000'}", -3600, true},
        {"{'status': 1, 'begin_time': '1797246000', 'class_time': '25'}", 86400, false},
        {"{'begin_time': '1797246000', 'class_time': '30'}", 1000, false},
        {"{'begin_time': '1797246000'}", 1000, true},
        {"{'begin_time': '1797246000', 'class_time': '25'}", 1500, false},
        {"{'begin_time': '1797246000', 'class_time': '25'}", 1501, true},
        {"{'begin_time': '1797246000', 'class_time': '1.5'}", 90, false},
        {"{'begin_time': '1797246000', 'class_time': '1.5'}", 91, true},
        {"{'begin_time': 'soon', 'class_time': '25'}", -86400, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ScheduleTime(object(c.json)).isFinished(begin.addSecs(c.secondsAfterBegin)), c.finished)
            << c.json << " at +" << c.secondsAfterBegin;
    }
}
