/*
 * Reads the three texts of a memo by separate lookups; when ModelJson finds no object, all stay
 * unset.
 */
#include "models/LessonMemo.h"

#include "general/utils/Dictionary.h"
#include "models/ModelJson.h"

LessonMemo::LessonMemo(const QJsonValue &json)
{
    const auto dict = ModelJson::object(json);
    if (!dict)
        return;
    sid = Dictionary::string(*dict, QStringLiteral("sid"));
    nickname = Dictionary::string(*dict, QStringLiteral("nickname"));
    memo = Dictionary::string(*dict, QStringLiteral("memo"));
}
