#pragma once
// A lesson's text notes ("class_texts"), carried unchanged: nothing is split or trimmed.

#include <QJsonValue>
#include <QString>

#include <optional>

struct LessonText
{
    std::optional<QString> memo_words;
    std::optional<QString> memo_phrases;
    std::optional<QString> listening;
    std::optional<QString> grammar;
    std::optional<QString> vocabulary;
    std::optional<QString> pronounce;
    std::optional<QString> fluency;

    LessonText() = default;
    explicit LessonText(const QJsonValue &json);
};
