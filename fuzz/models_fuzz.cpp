// Feeds arbitrary bytes, read as JSON, to every record parser and to the queries that need no
// files, and checks that no download pair ever leaves the resource root.
//
//   scripts/fuzz [seconds]

#include "general/utils/Preferences.h"
#include "general/utils/logger/Log.h"
#include "general/utils/logger/LogDispatcher.h"
#include "models/AgoraInfo.h"
#include "models/AnyLessonResource.h"
#include "models/AppVersion.h"
#include "models/LessonAudio.h"
#include "models/LessonMemo.h"
#include "models/LessonPdf.h"
#include "models/LessonText.h"
#include "models/LessonVideo.h"
#include "models/Material.h"
#include "models/ScheduleDate.h"
#include "models/ScheduleDay.h"
#include "models/ScheduleLesson.h"
#include "models/ScheduleTime.h"
#include "models/Student.h"
#include "models/Teacher.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Passed to Preferences::setResourcePath before the first input, so the paths the models build and
// the prefix checked below come from the same string. The check compares text only, so the folder
// need not exist.
const QString kRoot = QStringLiteral("/nonexistent-pemvo-fuzz-root/PemVo");
// A fixed clock: isToday and isFinished then answer the same for the same bytes, so a failing
// input can be replayed.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1797246000, Qt::UTC);

void checkUnderRoot(const QList<ResourcePair> &pairs)
{
    for (const ResourcePair &pair : pairs) {
        // cleanPath resolves ".." in the text without touching the disk: kRoot + "/a/../../x"
        // becomes "/nonexistent-pemvo-fuzz-root/x", which fails the prefix test; uncleaned, it
        // would pass.
        const QString cleaned = QDir::cleanPath(pair.local);
        // The slash after the root matters: without it a sibling such as ".../PemVo2/x" would
        // pass. The root itself is refused too, as is a pair with an empty source path.
        if (!cleaned.startsWith(kRoot + QLatin1Char('/')) || pair.path.isEmpty()) {
            std::fprintf(stderr, "download pair outside the root: %s -> %s\n", qPrintable(pair.path),
                         qPrintable(pair.local));
            // The abort makes libFuzzer report the input as a crash and keep it.
            std::abort();
        }
    }
}

// No list at all is an acceptable answer; only pairs that exist are checked.
void checkUnderRoot(const std::optional<QList<ResourcePair>> &pairs)
{
    if (pairs)
        checkUnderRoot(*pairs);
}

// Every parser, on one value.
void parseAll(const QJsonValue &value)
{
    (void)AgoraInfo(value);
    const Teacher teacher(value);
    (void)teacher.agorainfo;
    const Student student(value);
    (void)student.genderWord();
    (void)student.genderText();
    (void)student.avatarPlaceholder();
    (void)LessonMemo(value);
    (void)LessonText(value);
    (void)LessonPdf(value);
    (void)LessonAudio(value);
    const LessonVideo video(value);
    (void)video.voice();
    const Material material(value);
    (void)material.videoResources;

    const ScheduleDay day(value);
    (void)day.isToday(kNow);

    const ScheduleTime slot(value);
    (void)slot.isBooked();
    (void)slot.timeText(QTimeZone::utc());
    (void)slot.isFinished(kNow);
    checkUnderRoot(slot.resourcePaths());

    const ScheduleDate date(value);
    (void)date.dateText(QTimeZone::utc());
    (void)date.timesCount();
    (void)date.firstBookedIndex();
    checkUnderRoot(date.resourcePaths());

    const ScheduleLesson lesson(value);
    (void)lesson.isFinished(kNow);
    checkUnderRoot(lesson.resourcePaths());
    const ScheduleLesson copy = lesson;
    (void)copy;

    (void)AnyLessonResource::listFromJson(value);
    (void)ScheduleDate::listFromJson(value);

    // AppVersion is built from an object, not from any JSON value, so other kinds skip it.
    if (value.isObject()) {
        const AppVersion version(value.toObject());
        (void)version.hasNewerVersion(QStringLiteral("1.0.0"));
        // Both versions are optional, and dereferencing an empty one would be undefined.
        if (version.lastVersion && version.forceVersion)
            (void)AppVersion::compareNumerically(*version.lastVersion, *version.forceVersion);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Hostile resources are logged at warning level on every query; keep the run to errors.
    logdetail::Dispatcher::shared().setLevelMask(LogFlagError);
    Preferences::setResourcePath(kRoot);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QJsonParseError error{};
    // The error is not read: text that fails to parse, empty input included, gives a null document
    // and ends in the last branch.
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (document.isObject()) {
        const QJsonObject object = document.object();
        parseAll(object);
        // The answers' envelope: records live under "data".
        parseAll(object.value(QStringLiteral("data")));
        // Goes one level down, so {"data": [], "x": 1} makes four parseAll calls: the object,
        // "data" twice, and 1.
        for (auto it = object.begin(); it != object.end(); ++it)
            parseAll(it.value());
    } else if (document.isArray()) {
        const QJsonArray array = document.array();
        parseAll(array);
        for (const QJsonValue &element : array)
            parseAll(element);
    } else {
        // Bytes that are not JSON still run every parser once, on a null value.
        parseAll(QJsonValue());
    }
    return 0;
}
