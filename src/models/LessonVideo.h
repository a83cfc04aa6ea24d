#pragma once
// One video courseware file with its sound track, which is an audio resource of its own that
// lands in the same folder.

#include "models/LessonAudio.h"
#include "models/LessonResourceFields.h"

#include <QJsonValue>
#include <QString>

#include <optional>

class LessonVideo : public LessonResourceFields<ResourceType::video>
{
public:
    LessonVideo() = default;
    // Reads "id", "mid", "name", "path", "md5" of an object, then sets the sound track from
    // "voice", so a video read from any object has one. "pic" and "type" are not read.
    explicit LessonVideo(const QJsonValue &json);

    // The cover picture's address.
    std::optional<QString> pic() const { return m_pic; }
    void setPic(const std::optional<QString> &pic) { m_pic = pic; }

    std::optional<LessonAudio> voice() const { return m_voice; }
    void setVoice(const std::optional<LessonAudio> &voice) { m_voice = voice; }

    // Replaces the sound track with a new audio record of the video's current `mid` whose path
    // is `path`; whatever the old track held is dropped.
    void setVoicePath(const std::optional<QString> &path);

private:
    std::optional<QString> m_pic;
    std::optional<LessonAudio> m_voice;
};
