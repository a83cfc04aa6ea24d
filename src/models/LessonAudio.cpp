/*
 * The base class reads the keys shared by all resources; only the sort text is added here.
 */
#include "models/LessonAudio.h"

#include "general/utils/Dictionary.h"
#include "models/ModelJson.h"

LessonAudio::LessonAudio(const QJsonValue &json)
{
    const auto dict = ModelJson::object(json);
    if (!dict)
        return;
    readCommonKeys(*dict);
    m_sort = Dictionary::string(*dict, QStringLiteral("sort"));
}
