#pragma once
// One PDF courseware file: from a "resource" entry of type 1, or one of a material's four PDF
// addresses.

#include "models/LessonResourceFields.h"

#include <QJsonValue>

class LessonPdf : public LessonResourceFields<ResourceType::pdf>
{
public:
    LessonPdf() = default;
    // Reads "id", "mid", "name", "path", "md5" of an object; the kind is always pdf.
    explicit LessonPdf(const QJsonValue &json);
};
