#pragma once
// A lesson's courseware description: names, counts, the main and backup addresses of the
// courseware PDF and of the teaching plan with their checksums, its video and audio entries,
// and the downloadable resources built from them.

#include "models/LessonAudio.h"
#include "models/LessonPdf.h"
#include "models/LessonVideo.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

struct Material
{
    std::optional<QString> mid;
    std::optional<QString> cid;
    std::optional<QString> cname;
    std::optional<QString> ename;
    std::optional<QString> mname;
    std::optional<QString> stype;
    std::optional<QString> name;
    std::optional<QString> pdf;
    std::optional<QString> pdf_tch;
    std::optional<QString> tea_mdl;
    std::optional<QString> tea_bdl;
    std::optional<QString> mdl;
    std::optional<QString> bdl;
    // The checksum of the PDF at `mainurl` and `backurl`, sent as "md5".
    std::optional<QString> pdf_md5;
    std::optional<QString> tname;
    std::optional<qint64> count_pdf;
    std::optional<qint64> count_voice;
    std::optional<qint64> count_video;
    std::optional<QString> pic;
    std::optional<QString> tch_md5;
    std::optional<QString> mainurl;
    std::optional<QString> backurl;
    std::optional<QString> tch_mainurl;
    std::optional<QString> tch_backurl;
    // The entries of "videos" and "voices" as the service describes them.
    QList<LessonVideo> videos;
    QList<LessonAudio> audios;
    // Built from the addresses and the entries, each carrying the material's id.
    std::optional<LessonPdf> mainurlResource;
    std::optional<LessonPdf> backurlResource;
    std::optional<LessonPdf> tch_mainurlResource;
    std::optional<LessonPdf> tch_backurlResource;
    std::optional<QList<LessonVideo>> videoResources;
    std::optional<QList<LessonAudio>> audioResources;

    Material() = default;
    explicit Material(const QJsonValue &json);

private:
    void buildResources(const QJsonObject &json);
    std::optional<LessonPdf> pdfResource(const std::optional<QString> &url, const std::optional<QString> &md5) const;
};
