#pragma once
// One audio courseware file: a "resource" entry of type 2, an entry of a material's "voices",
// or the sound track of a video.

#include "models/LessonResourceFields.h"

#include <QJsonValue>
#include <QString>

#include <optional>

class LessonAudio : public LessonResourceFields<ResourceType::audio>
{
public:
    LessonAudio() = default;
    // Reads "id", "mid", "name", "path", "md5", "sort" of an object; the kind is always audio.
    explicit LessonAudio(const QJsonValue &json);

    // The entry's ordering text as sent; nothing sorts by it.
    std::optional<QString> sort() const { return m_sort; }
    void setSort(const std::optional<QString> &sort) { m_sort = sort; }

private:
    std::optional<QString> m_sort;
};
