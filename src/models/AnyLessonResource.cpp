/*
 * Treats PDF, audio and video records alike and turns lists of them into download work. std::visit
 * returns the held record as its LessonResource base, and the path and download checks go through
 * that. A resource with a remote path but no usable local place yields no pair, and unplacedNames
 * reports it instead.
 */
#include "models/AnyLessonResource.h"

#include "general/utils/Dictionary.h"
#include "models/ModelJson.h"

// The reference points into m_value, so it must not outlive this object or be kept across an
// assignment to it.
const LessonResource &AnyLessonResource::resource() const
{
    return std::visit([](const auto &r) -> const LessonResource & { return r; }, m_value);
}

LessonResource &AnyLessonResource::resource()
{
    return std::visit([](auto &r) -> LessonResource & { return r; }, m_value);
}

bool AnyLessonResource::hasRemotePath() const
{
    const auto path = resource().path();
    return path && !path->isEmpty();
}

std::optional<ResourcePair> AnyLessonResource::downloadPair() const
{
    if (!hasRemotePath())
        return std::nullopt;
    const auto pair = resource().pathAndLocal();
    // Both halves must be non-empty; the checksum is passed on as it is, without a test.
    if (!pair || pair->first.isEmpty() || pair->second.isEmpty())
        return std::nullopt;
    return ResourcePair{pair->first, pair->second, resource().checksum()};
}

bool AnyLessonResource::isDownloaded() const
{
    if (!hasRemotePath())
        return true;
    return resource().isDownloaded();
}

std::optional<QList<AnyLessonResource>> AnyLessonResource::listFromJson(const QJsonValue &json)
{
    const auto entries = ModelJson::objectList(json);
    // No list and an empty list differ: when every entry is skipped, the result is an empty list.
    if (!entries)
        return std::nullopt;
    QList<AnyLessonResource> list;
    for (const QJsonObject &entry : *entries) {
        const auto code = Dictionary::intValue(entry, QStringLiteral("type"));
        if (!code)
            continue;
        const auto kind = resourceTypeFromRawValue(*code);
        if (!kind)
            continue;
        switch (*kind) {
        case ResourceType::pdf:
            list.append(LessonPdf(entry));
            break;
        case ResourceType::audio:
            list.append(LessonAudio(entry));
            break;
        case ResourceType::video: {
            const LessonVideo video(entry);
            list.append(video);
            // The track goes in directly after its video, so a video with sound followed by a PDF
            // gives three resources from two entries.
            if (const auto voice = video.voice())
                list.append(*voice);
            break;
        }
        }
    }
    return list;
}

std::optional<QList<ResourcePair>>
AnyLessonResource::downloadPairs(const std::optional<QList<AnyLessonResource>> &resources)
{
    if (!resources)
        return std::nullopt;
    QList<ResourcePair> pairs;
    for (const AnyLessonResource &resource : *resources) {
        // Resources without a pair are left out, so positions in the result need not match those
        // in the input.
        if (auto pair = resource.downloadPair())
            pairs.append(*pair);
    }
    return pairs;
}

QStringList AnyLessonResource::unplacedNames(const std::optional<QList<AnyLessonResource>> &resources)
{
    QStringList names;
    // An absent list is treated as an empty one and gives no names.
    for (const AnyLessonResource &resource : resources.value_or(QList<AnyLessonResource>())) {
        if (resource.hasRemotePath() && !resource.downloadPair())
            names.append(resource->name().value_or(resource->id().value_or(QStringLiteral("?"))));
    }
    return names;
}

bool AnyLessonResource::allDownloaded(const std::optional<QList<AnyLessonResource>> &resources)
{
    if (!resources)
        return true;
    for (const AnyLessonResource &resource : *resources) {
        if (!resource.isDownloaded())
            return false;
    }
    return true;
}
