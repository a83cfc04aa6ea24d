/*
 * Leaves all key reading to the base class's readCommonKeys.
 */
#include "models/LessonPdf.h"

#include "models/ModelJson.h"

LessonPdf::LessonPdf(const QJsonValue &json)
{
    if (const auto dict = ModelJson::object(json))
        readCommonKeys(*dict);
}
