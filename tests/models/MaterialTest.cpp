// The material record and the courseware resources it builds.
#include "ModelFixtures.h"

#include "models/Material.h"

#include <gtest/gtest.h>

using modelfixtures::object;

namespace {

// Gives an optional, so one comparison checks both that a field is present and what it holds.
// UTF-8 keeps text outside ASCII intact.
std::optional<QString> text(const char *s)
{
    return QString::fromUtf8(s);
}
constexpr std::nullopt_t none = std::nullopt;

// A missing file key yields an empty object, so the field checks would fail rather than crash.
QJsonObject fullMaterial()
{
    return modelfixtures::data("get_class_info.json").toObject().value("material").toObject();
}

// Checks a PDF resource against the material's values; its id and name must be absent, as a PDF
// address comes with neither. `label` tells the calls apart in a failure. The ASSERT guards the
// dereferences below but leaves only this helper, so the calling test goes on.
void expectPdf(const std::optional<LessonPdf> &pdf, const std::optional<QString> &mid,
               const std::optional<QString> &path, const std::optional<QString> &md5, const char *label)
{
    ASSERT_TRUE(pdf) << label;
    EXPECT_EQ(pdf->id(), none) << label;
    EXPECT_EQ(pdf->mid(), mid) << label;
    EXPECT_EQ(pdf->name(), none) << label;
    EXPECT_EQ(pdf->type(), ResourceType::pdf) << label;
    EXPECT_EQ(pdf->path(), path) << label;
    EXPECT_EQ(pdf->md5(), md5) << label;
}

} // namespace

// Reads one complete material and follows its values twice: first as plain fields and records,
// then as the resources built from them.
TEST(MaterialRecord, FullMaterial)
{
    const QString files = "http://127.0.0.1:8088/files/";
    const QString backup = "http://127.0.0.1:8088/backup/files/";
    const Material m(fullMaterial());
    EXPECT_EQ(m.mid, text("m2102"));
    EXPECT_EQ(m.cid, text("c22"));
    EXPECT_EQ(m.cname, QStringLiteral("长元音"));
    EXPECT_EQ(m.ename, text("Long Vowel Sounds"));
    EXPECT_EQ(m.mname, text("Phonics 2"));
    EXPECT_EQ(m.stype, text("2"));
    EXPECT_EQ(m.name, text("Phonics 2 - Unit 3"));
    EXPECT_EQ(m.pdf, files + "courseware/m2102/long-vowel-sounds.pdf");
    EXPECT_EQ(m.pdf_tch, files + "courseware/m2102/long-vowel-sounds-teacher.pdf");
    EXPECT_EQ(m.tea_mdl, files + "courseware/m2102/tea_mdl.zip");
    // An empty string in the answer stays a present, empty value and does not become absent.
    EXPECT_EQ(m.tea_bdl, text(""));
    EXPECT_EQ(m.mdl, files + "courseware/m2102/mdl.zip");
    EXPECT_EQ(m.bdl, text(""));
    EXPECT_EQ(m.pdf_md5, text("79326ea03c07a25db3fa977c70cbad5b"));
    EXPECT_EQ(m.tname, text("Unit 3"));
    EXPECT_EQ(m.count_pdf, 1);
    EXPECT_EQ(m.count_voice, 1);
    EXPECT_EQ(m.count_video, 1);
    EXPECT_EQ(m.pic, files + "covers/m2102.png");
    EXPECT_EQ(m.tch_md5, text("6d2cccb1a63ff4c05d81b967b1cc11e1"));
    EXPECT_EQ(m.mainurl, files + "courseware/m2102/long-vowel-sounds.pdf");
    EXPECT_EQ(m.backurl, backup + "courseware/m2102/long-vowel-sounds.pdf");
    EXPECT_EQ(m.tch_mainurl, files + "courseware/m2102/long-vowel-sounds-teacher.pdf");
    EXPECT_EQ(m.tch_backurl, backup + "courseware/m2102/long-vowel-sounds-teacher.pdf");

    // The entries as records of the resource keys: a video entry names its file under "video",
    // which the plain video record does not read, and its checksum under "md5", which it does.
    ASSERT_EQ(m.videos.size(), 1);
    EXPECT_EQ(m.videos[0].path(), none);
    EXPECT_EQ(m.videos[0].md5(), text("316512bb27fe6bcea9ebd5561e0e6210"));
    // The plain records know nothing of the material around them, so they have no mid; the
    // resources further down are given it.
    EXPECT_EQ(m.videos[0].mid(), none);
    ASSERT_TRUE(m.videos[0].voice());
    EXPECT_EQ(m.videos[0].voice()->path(), files + "courseware/m2102/mouth-shapes-voice.mp3");
    ASSERT_EQ(m.audios.size(), 2);
    EXPECT_EQ(m.audios[0].id(), text("v210201"));
    EXPECT_EQ(m.audios[0].path(), none) << "a \"voices\" entry names its file under \"voice\"";
    EXPECT_EQ(m.audios[1].sort(), text("2"));

    // The main and back addresses share one checksum, and the two teacher addresses share the
    // other. All four carry the material's mid.
    expectPdf(m.mainurlResource, m.mid, m.mainurl, m.pdf_md5, "main");
    expectPdf(m.backurlResource, m.mid, m.backurl, m.pdf_md5, "back");
    expectPdf(m.tch_mainurlResource, m.mid, m.tch_mainurl, m.tch_md5, "tch main");
    expectPdf(m.tch_backurlResource, m.mid, m.tch_backurl, m.tch_md5, "tch back");

    // These lists are optional, unlike `videos` and `audios`, so "no list" and "an empty list" can
    // be told apart. They must be asserted before use.
    ASSERT_TRUE(m.videoResources);
    ASSERT_EQ(m.videoResources->size(), 1);
    const LessonVideo &v = m.videoResources->at(0);
    EXPECT_EQ(v.id(), text("210201"));
    EXPECT_EQ(v.mid(), text("m2102"));
    EXPECT_EQ(v.name(), text("Mouth shapes for long vowels"));
    EXPECT_EQ(v.type(), ResourceType::video);
    // The resource takes its path from the entry's "video" key, which the plain record above
    // leaves unread.
    EXPECT_EQ(v.path(), files + "courseware/m2102/mouth-shapes.mp4");
    EXPECT_EQ(v.md5(), none) << "the entry's checksum is not read for the resource";
    EXPECT_EQ(v.pic(), files + "covers/m2102.png");
    ASSERT_TRUE(v.voice());
    // The sound track inside a video resource also gets the material's mid.
    EXPECT_EQ(v.voice()->mid(), text("m2102"));
    EXPECT_EQ(v.voice()->path(), files + "courseware/m2102/mouth-shapes-voice.mp3");

    ASSERT_TRUE(m.audioResources);
    ASSERT_EQ(m.audioResources->size(), 2);
    const LessonAudio &a = m.audioResources->at(0);
    EXPECT_EQ(a.id(), text("v210201"));
    EXPECT_EQ(a.mid(), text("m2102"));
    EXPECT_EQ(a.name(), text("Long A words"));
    EXPECT_EQ(a.type(), ResourceType::audio);
    EXPECT_EQ(a.path(), files + "courseware/m2102/long-a-words.mp3");
    // Unlike a video resource, an audio resource does take the checksum of its entry.
    EXPECT_EQ(a.md5(), text("f6750ed635c173903b0a3a3223f25597"));
    EXPECT_EQ(a.sort(), text("1"));
    EXPECT_EQ(m.audioResources->at(1).name(), text("Long E words"));
}

// Covers an answer with gaps and wrong kinds of values: a bad field is dropped by itself and the
// rest of the record is still read.
TEST(MaterialRecord, SparseMaterial)
{
    // The record sits under "materials" in this file, not under "material" as in the full one.
    const QJsonObject json = modelfixtures::data("get_class_info_sparse.json").toObject().value("materials").toObject();
    const Material m(json);
    EXPECT_EQ(m.ename, text("At the Airport"));
    EXPECT_EQ(m.count_pdf, none) << "\"one\" is no number";
    EXPECT_EQ(m.count_voice, none);
    EXPECT_EQ(m.mid, none);
    EXPECT_EQ(m.mainurl, text(""));
    expectPdf(m.mainurlResource, none, text(""), none, "empty address still builds a resource");
    // Only a present address builds a resource, so the other three stay absent.
    EXPECT_FALSE(m.backurlResource || m.tch_mainurlResource || m.tch_backurlResource);
    EXPECT_TRUE(m.videos.isEmpty()) << "one number among the objects refuses the whole list";
    EXPECT_FALSE(m.videoResources);
    EXPECT_TRUE(m.audios.isEmpty());
    ASSERT_TRUE(m.audioResources) << "an empty list is a present, empty list";
    EXPECT_TRUE(m.audioResources->isEmpty());
}

TEST(MaterialRecord, AbsentAndEmptyDictionaries)
{
    // A missing value and an empty object must give the same blank record.
    for (const QJsonValue &json : {QJsonValue(), QJsonValue(QJsonObject())}) {
        const Material m(json);
        // This tests presence, not content: a field holding an empty string would also count as
        // set and fail here.
        EXPECT_FALSE(m.mid || m.ename || m.count_pdf || m.pdf_md5 || m.mainurl || m.tch_backurl);
        EXPECT_TRUE(m.videos.isEmpty());
        EXPECT_TRUE(m.audios.isEmpty());
        EXPECT_FALSE(m.mainurlResource || m.backurlResource || m.tch_mainurlResource || m.tch_backurlResource
                     || m.videoResources || m.audioResources);
    }
}

TEST(MaterialRecord, KeysAndKinds)
{
    const Material a(object("{'mid': 42, 'name': null, 'md5': 'abc', 'count_video': 5, 'count_pdf': '3'}"));
    // Kinds are converted both ways: the number 42 becomes text, and further down the text '3'
    // becomes a count.
    EXPECT_EQ(a.mid, text("42"));
    EXPECT_EQ(a.name, none);
    EXPECT_EQ(a.pdf_md5, text("abc"));
    EXPECT_EQ(a.count_video, 5);
    EXPECT_EQ(a.count_pdf, 3);
    EXPECT_EQ(a.count_voice, none);
    const Material b(object("{'pdf_md5': 'abc', 'tch_md5': 'def', 'count_pdf': 2.7, 'count_voice': 1e30}"));
    EXPECT_EQ(b.pdf_md5, none) << "the first PDF's checksum is read from \"md5\" only";
    EXPECT_EQ(b.tch_md5, text("def"));
    // The fraction is cut off; rounding 2.7 would give 3.
    EXPECT_EQ(b.count_pdf, 2);
    EXPECT_EQ(b.count_voice, none) << "beyond the integer range reads as absent";
}

// Builds from one address at a time, so a resource wired to the wrong address field shows up at
// once.
TEST(MaterialRecord, EachPdfAddressBuildsItsOwnResource)
{
    struct Case
    {
        const char *json;
        bool main, back, tchMain, tchBack;
    };
    // In the last row null and an array give no address, but the number 3 reads as the text "3"
    // and still builds a resource.
    const Case cases[] = {
        {"{'mid': '7'}", false, false, false, false},
        {"{'mid': '7', 'backurl': 'https://h/b.pdf', 'md5': 'm'}", false, true, false, false},
        {"{'mid': '7', 'tch_mainurl': 'https://h/t.pdf', 'tch_md5': 't'}", false, false, true, false},
        {"{'mid': '7', 'tch_backurl': 'https://h/tb.pdf'}", false, false, false, true},
        {"{'mid': '7', 'mainurl': null, 'backurl': ['x'], 'tch_mainurl': 3}", false, false, true, false},
    };
    for (const Case &c : cases) {
        const Material m(object(c.json));
        EXPECT_EQ(bool(m.mainurlResource), c.main) << c.json;
        EXPECT_EQ(bool(m.backurlResource), c.back) << c.json;
        EXPECT_EQ(bool(m.tch_mainurlResource), c.tchMain) << c.json;
        EXPECT_EQ(bool(m.tch_backurlResource), c.tchBack) << c.json;
        // Pointers let the loop visit all four without copying them; those that were built must
        // carry the material's mid.
        for (const auto *r : {&m.mainurlResource, &m.backurlResource, &m.tch_mainurlResource, &m.tch_backurlResource}) {
            if (*r) {
                EXPECT_EQ((*r)->mid(), text("7")) << c.json;
            }
        }
    }
    const Material pair(object("{'mainurl': 'https://h/m.pdf', 'backurl': 'https://h/b.pdf', 'tch_mainurl': "
                               "'https://h/t.pdf', 'tch_backurl': 'https://h/tb.pdf', 'tch_md5': 't'}"));
    // There is no 'md5' in this material, and the teacher's checksum must not fill in for it; the
    // back address below has none either.
    EXPECT_EQ(pair.mainurlResource->md5(), none);
    EXPECT_EQ(pair.backurlResource->md5(), pair.mainurlResource->md5());
    EXPECT_EQ(pair.tch_backurlResource->md5(), text("t"));
    EXPECT_EQ(pair.tch_mainurlResource->md5(), text("t"));
    EXPECT_EQ(pair.mainurlResource->mid(), none);
}

TEST(MaterialRecord, VideoAndAudioListsAreTakenWhole)
{
    struct Case
    {
        const char *videos;
        // `none` means no resource list at all, while 0 means a present, empty one. The plain
        // records are not optional, so `records` is 0 in both cases.
        std::optional<qsizetype> resources;
        qsizetype records;
    };
    // An empty object still counts as an entry, so "[{}, {...}]" gives 2. A single entry that is
    // no object, such as the 3, drops the whole list, and so does a value that is not an array.
    const Case cases[] = {
        {"[]", 0, 0},      {"[{}, {'video': 'https://h/v.mp4'}]", 2, 2}, {"[{'video': 'https://h/v.mp4'}, 3]", none, 0},
        {"null", none, 0}, {"{'video': 'https://h/v.mp4'}", none, 0},    {"'https://h/v.mp4'", none, 0},
    };
    for (const Case &c : cases) {
        // Both keys must follow the same rules, so every row runs once for each of them.
        for (const char *key : {"videos", "voices"}) {
            QJsonObject json{{"mid", "1024"}};
            json.insert(key, modelfixtures::value(c.videos));
            const Material m(json);
            // Wrapped so that the characters are compared and not the two pointers.
            const bool isVideo = QLatin1String(key) == QLatin1String("videos");
            const bool resources = isVideo ? m.videoResources.has_value() : m.audioResources.has_value();
            EXPECT_EQ(resources, c.resources.has_value()) << key << " " << c.videos;
            if (c.resources) {
                // Only the chosen side of the condition is evaluated, so the other list, which is
                // absent, is not dereferenced.
                EXPECT_EQ(isVideo ? m.videoResources->size() : m.audioResources->size(), *c.resources)
                    << key << " " << c.videos;
            }
            EXPECT_EQ(isVideo ? m.videos.size() : m.audios.size(), c.records) << key << " " << c.videos;
            // Filling one key must not create the list of the other kind.
            EXPECT_FALSE(isVideo ? m.audioResources.has_value() : m.videoResources.has_value()) << key;
        }
    }
    // An entry without "voice" still has a sound track, in the material's folder, with no path;
    // an entry's own "path" and "md5" are not the resource's.
    const Material m(object("{'mid': '1024', 'videos': [{'path': 'https://h/p.mp4', 'md5': 'x', 'id': 9}]}"));
    const LessonVideo &v = m.videoResources->at(0);
    EXPECT_EQ(v.path(), none);
    EXPECT_EQ(v.md5(), none);
    // The id is the one value of this entry that reaches the resource, turned from a number into
    // text.
    EXPECT_EQ(v.id(), text("9"));
    ASSERT_TRUE(v.voice());
    // The sound track is typed as audio although it belongs to a video.
    EXPECT_EQ(v.voice()->type(), ResourceType::audio);
    EXPECT_EQ(v.voice()->mid(), text("1024"));
    EXPECT_EQ(v.voice()->path(), none);
}

TEST(MaterialRecord, ResourcesKeepTheEntriesOrder)
{
    // Sorting by 'sort' would give 3, 2, 1 and sorting by id 1, 2, 3. The expected 3, 1, 2 matches
    // neither, so any reordering is caught.
    const Material m(
        object("{'mid': '5', 'voices': [{'id': 3, 'sort': 1}, {'id': 1, 'sort': 3}, {'id': 2, 'sort': 2}]}"));
    ASSERT_TRUE(m.audioResources);
    // An entry without an id would appear as "?" and make the comparison fail visibly.
    QStringList ids;
    for (const LessonAudio &a : *m.audioResources)
        ids << a.id().value_or("?");
    EXPECT_EQ(ids, QStringList({"3", "1", "2"}));
}
