/*
 * Maps ResourceType to and from its numeric code; a new enumerator also needs a case here, or its
 * code reads as none.
 */
#include "general/utils/ResourceType.h"

std::optional<ResourceType> resourceTypeFromRawValue(qint64 rawValue)
{
    switch (rawValue) {
    case 1:
        return ResourceType::pdf;
    case 2:
        return ResourceType::audio;
    case 3:
        return ResourceType::video;
    default:
        return std::nullopt;
    }
}

int rawValue(ResourceType type)
{
    return static_cast<int>(type);
}
