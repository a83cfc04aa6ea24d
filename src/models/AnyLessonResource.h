#pragma once
// One entry of a mixed list of courseware resources: a PDF, an audio or a video record held by
// value, used through the LessonResource interface. Copies are independent, as the records are.
//
//   for (const AnyLessonResource &r : *lesson.resources)
//       if (auto pair = r->pathAndLocal()) ...
//       if (const LessonVideo *video = r.as<LessonVideo>()) ...

#include "models/LessonAudio.h"
#include "models/LessonPdf.h"
#include "models/LessonVideo.h"
#include "models/ResourcePair.h"

#include <QJsonValue>
#include <QList>

#include <optional>
#include <variant>

class AnyLessonResource
{
public:
    using Variant = std::variant<LessonPdf, LessonAudio, LessonVideo>;

    AnyLessonResource(const LessonPdf &pdf) : m_value(pdf) {}
    AnyLessonResource(const LessonAudio &audio) : m_value(audio) {}
    AnyLessonResource(const LessonVideo &video) : m_value(video) {}

    const LessonResource &resource() const;
    LessonResource &resource();
    const LessonResource *operator->() const { return &resource(); }
    LessonResource *operator->() { return &resource(); }

    // The record itself when it is of kind T.
    template <typename T> const T *as() const { return std::get_if<T>(&m_value); }
    template <typename T> T *as() { return std::get_if<T>(&m_value); }

    const Variant &value() const { return m_value; }

    // The courseware of a "resource" list of objects, in list order: each entry by the kind of
    // its "type" (1 pdf, 2 audio, 3 video); a video is followed by its sound track as an audio
    // resource of its own; entries of no known kind are skipped. None when the value is not a
    // list of objects.
    static std::optional<QList<AnyLessonResource>> listFromJson(const QJsonValue &json);
    // The download pairs of a list, in order; none for no list.
    static std::optional<QList<ResourcePair>> downloadPairs(const std::optional<QList<AnyLessonResource>> &resources);
    // Whether every resource of a list is on disk (no list: nothing to fetch). Stops at the first
    // missing file.
    static bool allDownloaded(const std::optional<QList<AnyLessonResource>> &resources);
    // The names (else ids, else "?") of a list's files to fetch that have no safe local place, in
    // order; they cannot be downloaded.
    static QStringList unplacedNames(const std::optional<QList<AnyLessonResource>> &resources);

    // Whether there is a file to fetch: a remote path with at least one character. An empty
    // path names no file, so it counts as no path.
    bool hasRemotePath() const;
    // The pair to download, when there is a file to fetch and a local place for it.
    std::optional<ResourcePair> downloadPair() const;
    // Whether the file is on disk; a resource with nothing to fetch counts as present.
    bool isDownloaded() const;

private:
    Variant m_value;
};
