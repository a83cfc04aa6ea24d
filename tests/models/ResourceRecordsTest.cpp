// The PDF, audio and video records, and mixed resource lists used through LessonResource.
#include "ModelFixtures.h"
#include "ResourceRoot.h"

#include "models/AnyLessonResource.h"
#include "models/LessonAudio.h"
#include "models/LessonPdf.h"
#include "models/LessonVideo.h"

#include <gtest/gtest.h>

using modelfixtures::object;
using modelfixtures::value;

namespace {

// Keeps empty text apart from a missing value: text("") is a filled optional and never equals
// none.
std::optional<QString> text(const char *s)
{
    return QString::fromUtf8(s);
}
constexpr std::nullopt_t none = std::nullopt;

// The expected values of the five keys that all resource kinds share. Initialised with {}, every
// member is none, which the tables use for "nothing was read".
struct CommonFields
{
    std::optional<QString> id, mid, name, path, md5;
};

// A template, so the same checks run on each record class through its own accessors. A failure is
// reported at a line in here, so the label is what identifies the table row.
template <typename R> void expectCommon(const R &r, const CommonFields &f, const char *label)
{
    EXPECT_EQ(r.id(), f.id) << label;
    EXPECT_EQ(r.mid(), f.mid) << label;
    EXPECT_EQ(r.name(), f.name) << label;
    EXPECT_EQ(r.path(), f.path) << label;
    EXPECT_EQ(r.md5(), f.md5) << label;
}

} // namespace

// Feeds the same JSON to all three record classes. The class alone decides type(): even `'type':
// 2` in the last row leaves a LessonPdf a pdf.
TEST(ResourceRecords, CommonKeysForEveryKind)
{
    struct Case
    {
        const char *json;
        CommonFields fields;
    };
    // Numbers become text (7 gives "7"), empty text is kept, and null, lists and objects give
    // none, each key on its own.
    const Case cases[] = {
        {"{}", {}},
        {"{'id': 'r1', 'mid': '1024', 'name': 'Unit 5', 'path': 'https://h/a.pdf', 'md5': 'ab'}",
         {text("r1"), text("1024"), text("Unit 5"), text("https://h/a.pdf"), text("ab")}},
        {"{'id': 7, 'mid': '', 'name': null, 'path': '', 'md5': 12}",
         {text("7"), text(""), none, text(""), text("12")}},
        {"{'id': [1], 'mid': {}, 'name': ['n'], 'path': {'u': 1}, 'md5': null}", {}},
        // Keys of other records have no effect here.
        {"{'type': 2, 'sort': 3, 'voice': 'v.mp3', 'video': 'v.mp4', 'pic': 'c.jpg'}", {}},
    };
    for (const Case &c : cases) {
        const QJsonObject json = object(c.json);
        const LessonPdf pdf(json);
        expectCommon(pdf, c.fields, c.json);
        EXPECT_EQ(pdf.type(), ResourceType::pdf) << c.json;
        const LessonAudio audio(json);
        expectCommon(audio, c.fields, c.json);
        EXPECT_EQ(audio.type(), ResourceType::audio) << c.json;
        const LessonVideo video(json);
        expectCommon(video, c.fields, c.json);
        EXPECT_EQ(video.type(), ResourceType::video) << c.json;
        // Holds even for the row that contains a 'pic' key: the video record does not take its
        // picture from the JSON.
        EXPECT_EQ(video.pic(), none) << c.json;
    }
}

// A null value must still give a usable record with the right type, since type() does not come
// from the JSON.
TEST(ResourceRecords, AbsentDictionaryGivesTheEmptyRecordOfItsKind)
{
    const LessonPdf pdf{QJsonValue()};
    expectCommon(pdf, {}, "pdf");
    EXPECT_EQ(pdf.type(), ResourceType::pdf);
    const LessonAudio audio{QJsonValue()};
    EXPECT_EQ(audio.type(), ResourceType::audio);
    EXPECT_EQ(audio.sort(), none);
    const LessonVideo video{QJsonValue()};
    EXPECT_EQ(video.type(), ResourceType::video);
    EXPECT_FALSE(video.voice()) << "no sound track without a dictionary";
}

// The sort value is text, so '02' keeps its zero and a numeric comparison is left to the caller.
TEST(ResourceRecords, AudioSort)
{
    EXPECT_EQ(LessonAudio(object("{'id': 17, 'sort': 3}")).sort(), text("3"));
    EXPECT_EQ(LessonAudio(object("{'id': 17, 'sort': 3}")).id(), text("17"));
    EXPECT_EQ(LessonAudio(object("{'sort': '02'}")).sort(), text("02"));
    EXPECT_EQ(LessonAudio(object("{'sort': [3]}")).sort(), none);
}

// A video built from any JSON object, even {}, owns a sound track record. The track takes its mid
// from the video and its path from 'voice'; the other fields stay empty.
TEST(ResourceRecords, VideoSoundTrack)
{
    struct Case
    {
        const char *json;
        std::optional<QString> mid;
        std::optional<QString> path;
    };
    // The presence of a track therefore does not mean there is sound to play: for `{'mid':
    // '1024'}` the track has mid 1024 but no path.
    const Case cases[] = {
        {"{}", none, none},
        {"{'mid': '1024', 'voice': 'https://h/1024/boarding.mp3'}", text("1024"), text("https://h/1024/boarding.mp3")},
        {"{'mid': '1024'}", text("1024"), none},
        {"{'mid': 1024, 'voice': null}", text("1024"), none},
        {"{'voice': 55}", none, text("55")},
    };
    for (const Case &c : cases) {
        const LessonVideo video(object(c.json));
        ASSERT_TRUE(video.voice()) << c.json;
        EXPECT_EQ(video.voice()->type(), ResourceType::audio) << c.json;
        EXPECT_EQ(video.voice()->mid(), c.mid) << c.json;
        EXPECT_EQ(video.voice()->path(), c.path) << c.json;
        EXPECT_FALSE(video.voice()->id() || video.voice()->name() || video.voice()->md5() || video.voice()->sort())
            << c.json;
    }
}

// setVoicePath() builds a new track instead of editing the current one, so anything set on the old
// track is lost.
TEST(ResourceRecords, SettingTheVoicePathReplacesTheTrack)
{
    LessonVideo video;
    video.setVoicePath(text("first.mp3"));
    // This is a copy of the track. The edits below reach the video only through setVoice().
    auto track = *video.voice();
    track.setId(text("a1"));
    track.setName(text("First"));
    video.setVoice(track);
    video.setVoicePath(text("second.mp3"));
    EXPECT_EQ(video.voice()->path(), text("second.mp3"));
    EXPECT_EQ(video.voice()->id(), none);
    EXPECT_EQ(video.voice()->name(), none);
    EXPECT_EQ(video.voice()->mid(), none);

    // The track takes the video's mid at the moment of writing, not later ones.
    video.setMid(text("1024"));
    EXPECT_EQ(video.voice()->mid(), none);
    // Clearing the path also builds a fresh track, which now picks up mid 1024 although its path
    // is none.
    video.setVoicePath(none);
    EXPECT_EQ(video.voice()->mid(), text("1024"));
    EXPECT_EQ(video.voice()->path(), none);
}

// Copying a record or a list of mixed resources must copy the contents, so that an edit in one
// place never shows up in another.
TEST(ResourceRecords, CopiesAreIndependent)
{
    LessonPdf pdf(object("{'mid': '1024', 'path': 'https://h/a.pdf'}"));
    QList<AnyLessonResource> list{pdf};
    list[0]->setPath(text("https://h/b.pdf"));
    EXPECT_EQ(pdf.path(), text("https://h/a.pdf"));
    EXPECT_EQ(list[0]->path(), text("https://h/b.pdf"));

    LessonVideo video(object("{'mid': '1024', 'voice': 'https://h/v.mp3'}"));
    LessonVideo copy = video;
    auto track = *copy.voice();
    track.setPath(text("https://h/other.mp3"));
    copy.setVoice(track);
    EXPECT_EQ(video.voice()->path(), text("https://h/v.mp3"));

    const QList<AnyLessonResource> first{video};
    QList<AnyLessonResource> second = first;
    // as<T>() gives a pointer into the list element itself, so this write changes the second list.
    // The first must keep its own video.
    second[0].as<LessonVideo>()->setPic(text("cover.jpg"));
    EXPECT_EQ(first[0].as<LessonVideo>()->pic(), none);
    // Asking for the wrong kind yields a null pointer, which makes as<T>() usable as a type test.
    EXPECT_EQ(first[0].as<LessonAudio>(), nullptr);
}

// Of ten entries, four are kept: types 1 and 3, the text '2' and 3.9, which is cut to 3. Type 4,
// 0, -1, null, a word or a missing type drops the entry without failing the list.
TEST(ResourceRecords, ListOrderKindsAndSkippedEntries)
{
    const QJsonValue json = value(R"([
        {'type': 1, 'id': 'p', 'path': 'https://h/1024/a.pdf', 'mid': '1024'},
        {'type': 4, 'id': 'game', 'path': 'https://h/1024/g.swf'},
        {'type': 3, 'id': 'v', 'path': 'https://h/1024/v.mp4', 'mid': '1024', 'voice': 'https://h/1024/v.mp3'},
        {'id': 'untyped', 'path': 'https://h/1024/u.pdf'},
        {'type': '2', 'id': 'a', 'path': 'https://h/1024/a.mp3', 'sort': 1},
        {'type': 0, 'id': 'zero'},
        {'type': 'video', 'id': 'word'},
        {'type': 3.9, 'id': 'v2'},
        {'type': -1, 'id': 'minus'},
        {'type': null, 'id': 'null'}
    ])");
    const auto list = AnyLessonResource::listFromJson(json);
    ASSERT_TRUE(list);
    // Each video is followed by its sound track, giving six items. The tracks have no id, hence
    // the bare "audio:", and v2 gets one although it has no 'voice'.
    const QStringList expected{"pdf:p", "video:v", "audio:", "audio:a", "video:v2", "audio:"};
    QStringList got;
    for (const AnyLessonResource &r : *list) {
        const auto kind = r->type();
        const QString k = kind == ResourceType::pdf ? "pdf" : kind == ResourceType::audio ? "audio" : "video";
        got << k + ":" + r->id().value_or(QString());
    }
    EXPECT_EQ(got, expected);
    // The sound track follows its video, in the video's folder.
    EXPECT_EQ((*list)[2]->path(), text("https://h/1024/v.mp3"));
    EXPECT_EQ((*list)[2]->mid(), text("1024"));
    EXPECT_TRUE((*list)[1].as<LessonVideo>());
    EXPECT_EQ((*list)[3].as<LessonAudio>()->sort(), text("1"));
}

// An entry of unknown kind is skipped, but one that is not an object voids the whole list. So
// `[{'type': 4}]` would give an empty list, while `[{'type': 1}, 'x']` gives none and loses the
// valid pdf.
TEST(ResourceRecords, ListIsTakenWhole)
{
    struct Case
    {
        const char *json;
        std::optional<qsizetype> size;
    };
    const Case cases[] = {
        {"[]", 0},
        {"[{'type': 4}, {'type': 0}, {}]", 0},
        {"[{'type': 1}, 'x']", none},
        {"[{'type': 1}, null]", none},
        {"{'type': 1, 'path': 'https://h/a.pdf'}", none},
        {"null", none},
        {"'[]'", none},
    };
    for (const Case &c : cases) {
        const auto list = AnyLessonResource::listFromJson(value(c.json));
        EXPECT_EQ(list.has_value(), c.size.has_value()) << c.json;
        if (list && c.size) {
            EXPECT_EQ(list->size(), *c.size) << c.json;
        }
    }
    EXPECT_FALSE(AnyLessonResource::listFromJson(QJsonValue()));
}

using ResourcePaths = ResourceRootTest;

// An empty path counts as already downloaded because there is nothing to wait for; otherwise a
// lesson holding one could never become complete.
TEST_F(ResourcePaths, EmptyPathMeansNothingToFetchEverywhere)
{
    LessonPdf empty;
    empty.setMid(text("1024"));
    empty.setPath(text(""));
    const AnyLessonResource resource(empty);
    EXPECT_FALSE(resource.hasRemotePath());
    EXPECT_FALSE(resource.downloadPair());
    EXPECT_TRUE(resource.isDownloaded());

    LessonPdf blank = empty;
    // Paths are not trimmed: a single space is a path like any other, so it yields a pair and is
    // reported as missing.
    blank.setPath(text(" "));
    const AnyLessonResource spaced(blank);
    ASSERT_TRUE(spaced.downloadPair());
    EXPECT_EQ(spaced.downloadPair()->path, " ");
    EXPECT_FALSE(spaced.isDownloaded());
}
