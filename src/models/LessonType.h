#pragma once
// The kind of a lesson ("free_try"), with the text the lesson pane's tag shows.

#include <QString>
#include <QtGlobal>

#include <optional>

enum class LessonType : qint64 {
    regular = 0,
    testing = 1,
    experience = 2,
    open = 3,
};

constexpr qint64 rawValue(LessonType type)
{
    return static_cast<qint64>(type);
}

constexpr std::optional<LessonType> lessonTypeFromRawValue(qint64 raw)
{
    switch (raw) {
    case 0:
        return LessonType::regular;
    case 1:
        return LessonType::testing;
    case 2:
        return LessonType::experience;
    case 3:
        return LessonType::open;
    default:
        return std::nullopt;
    }
}

// "Regular", "Experience" (testing and experience alike) or "Open"; not localised.
QString displayText(LessonType type);
