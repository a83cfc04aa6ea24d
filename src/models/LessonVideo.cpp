/*
 * Reads a video record and derives its sound track from it.
 */
#include "models/LessonVideo.h"

#include "general/utils/Dictionary.h"
#include "models/ModelJson.h"

LessonVideo::LessonVideo(const QJsonValue &json)
{
    const auto dict = ModelJson::object(json);
    if (!dict)
        return;
    readCommonKeys(*dict);
    // Comes after the common keys because the track copies `mid` as it stands now; a later setMid
    // does not reach it.
    setVoicePath(Dictionary::string(*dict, QStringLiteral("voice")));
}

void LessonVideo::setVoicePath(const std::optional<QString> &path)
{
    LessonAudio track;
    track.setMid(mid());
    track.setPath(path);
    m_voice = track;
}
