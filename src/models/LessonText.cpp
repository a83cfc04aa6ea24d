/*
 * Copies seven keys of a JSON object into the fields of the same names, one lookup per key, so a
 * note that is missing leaves the others untouched. Anything but an object leaves all seven
 * absent.
 */
#include "models/LessonText.h"

#include "general/utils/Dictionary.h"
#include "models/ModelJson.h"

LessonText::LessonText(const QJsonValue &json)
{
    const auto dict = ModelJson::object(json);
    if (!dict)
        return;
    memo_words = Dictionary::string(*dict, QStringLiteral("memo_words"));
    memo_phrases = Dictionary::string(*dict, QStringLiteral("memo_phrases"));
    listening = Dictionary::string(*dict, QStringLiteral("listening"));
    grammar = Dictionary::string(*dict, QStringLiteral("grammar"));
    vocabulary = Dictionary::string(*dict, QStringLiteral("vocabulary"));
    pronounce = Dictionary::string(*dict, QStringLiteral("pronounce"));
    fluency = Dictionary::string(*dict, QStringLiteral("fluency"));
}
