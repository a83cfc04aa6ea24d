/*
 * Maps each lesson kind to a fixed label.
 */
#include "models/LessonType.h"

QString displayText(LessonType type)
{
    switch (type) {
    case LessonType::regular:
        return QStringLiteral("Regular");
    case LessonType::testing:
    case LessonType::experience:
        return QStringLiteral("Experience");
    case LessonType::open:
        return QStringLiteral("Open");
    }
    // Reached only by a value outside the four enumerators, such as one made by a cast.
    return QString();
}
