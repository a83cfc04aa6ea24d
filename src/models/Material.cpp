/*
 * Parses a material in two passes over the same JSON object. The constructor first copies the
 * plain fields and the entries as sent; buildResources then turns the stored addresses, checksums
 * and `mid` into downloadable records. The video and audio entries are therefore read twice, once
 * by the constructors of their own records and once key by key.
 */
#include "models/Material.h"

#include "general/utils/Dictionary.h"
#include "models/ModelJson.h"

Material::Material(const QJsonValue &json)
{
    const auto dict = ModelJson::object(json);
    if (!dict)
        return;
    const QJsonObject &d = *dict;
    // Both readers hold a reference into `dict`, so they are valid only inside this constructor.
    const auto text = [&d](const char *key) { return Dictionary::string(d, QLatin1String(key)); };
    const auto integer = [&d](const char *key) { return Dictionary::intValue(d, QLatin1String(key)); };

    mid = text("mid");
    cid = text("cid");
    cname = text("cname");
    ename = text("ename");
    mname = text("mname");
    stype = text("stype");
    name = text("name");
    pdf = text("pdf");
    pdf_tch = text("pdf_tch");
    tea_mdl = text("tea_mdl");
    tea_bdl = text("tea_bdl");
    mdl = text("mdl");
    bdl = text("bdl");
    tname = text("tname");
    count_pdf = integer("count_pdf");
    count_voice = integer("count_voice");
    count_video = integer("count_video");
    pic = text("pic");
    pdf_md5 = text("md5");
    mainurl = text("mainurl");
    backurl = text("backurl");
    tch_md5 = text("tch_md5");
    tch_mainurl = text("tch_mainurl");
    tch_backurl = text("tch_backurl");

    // A list holding one element that is no object yields none, and `videos` stays empty. Missing,
    // malformed and empty lists thus look alike here, while `videoResources` keeps an empty list
    // apart from the other two.
    if (const auto entries = ModelJson::records<LessonVideo>(d.value(QStringLiteral("videos"))))
        videos = *entries;
    if (const auto entries = ModelJson::records<LessonAudio>(d.value(QStringLiteral("voices"))))
        audios = *entries;

    // Must stay last: it reads `mid`, the four addresses and both checksums from the fields, and
    // called before they are set it would build no PDF record at all.
    buildResources(d);
}

std::optional<LessonPdf> Material::pdfResource(const std::optional<QString> &url,
                                               const std::optional<QString> &md5) const
{
    // Only an absent address gives no record; a present but empty one still gives a record, with
    // an empty path.
    if (!url)
        return std::nullopt;
    LessonPdf resource;
    resource.setMid(mid);
    resource.setType(ResourceType::pdf);
    resource.setPath(url);
    resource.setMd5(md5);
    return resource;
}

void Material::buildResources(const QJsonObject &json)
{
    // Main and backup address share one checksum, `pdf_md5` for the first pair and `tch_md5` for
    // the second. When only `mainurl` is present, one record is built and the other three stay
    // absent.
    mainurlResource = pdfResource(mainurl, pdf_md5);
    backurlResource = pdfResource(backurl, pdf_md5);
    tch_mainurlResource = pdfResource(tch_mainurl, tch_md5);
    tch_backurlResource = pdfResource(tch_backurl, tch_md5);

    // The material's entries use keys of their own: "video" and "voice" hold the addresses.
    if (const auto entries = ModelJson::objectList(json.value(QStringLiteral("videos")))) {
        QList<LessonVideo> list;
        list.reserve(entries->size());
        for (const QJsonObject &entry : *entries) {
            LessonVideo video;
            // The id comes from the material; a "mid" inside the entry is not read in this pass.
            video.setMid(mid);
            video.setType(ResourceType::video);
            video.setId(Dictionary::string(entry, QStringLiteral("id")));
            video.setPath(Dictionary::string(entry, QStringLiteral("video")));
            video.setPic(Dictionary::string(entry, QStringLiteral("pic")));
            video.setName(Dictionary::string(entry, QStringLiteral("name")));
            // After `mid`, so the sound track lands in the material's folder too.
            video.setVoicePath(Dictionary::string(entry, QStringLiteral("voice")));
            list.append(video);
        }
        // Assigned outside the loop, so an empty "videos" list gives a present, empty result.
        videoResources = list;
    }
    if (const auto entries = ModelJson::objectList(json.value(QStringLiteral("voices")))) {
        QList<LessonAudio> list;
        list.reserve(entries->size());
        for (const QJsonObject &entry : *entries) {
            LessonAudio audio;
            audio.setMid(mid);
            audio.setType(ResourceType::audio);
            audio.setId(Dictionary::string(entry, QStringLiteral("id")));
            // In an audio entry "voice" is the address of the file itself, whereas in a video
            // entry it is that of the sound track.
            audio.setPath(Dictionary::string(entry, QStringLiteral("voice")));
            audio.setSort(Dictionary::string(entry, QStringLiteral("sort")));
            audio.setMd5(Dictionary::string(entry, QStringLiteral("voice_md5")));
            audio.setName(Dictionary::string(entry, QStringLiteral("name")));
            list.append(audio);
        }
        audioResources = list;
    }
}
