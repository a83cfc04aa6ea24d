#pragma once

#include <QtGlobal>

#include <optional>

// The kind of a courseware resource, with the service's numeric codes.
enum class ResourceType : int {
    pdf = 1,
    audio = 2,
    video = 3,
};

// The kind for a service code; none for any code but 1, 2 and 3.
std::optional<ResourceType> resourceTypeFromRawValue(qint64 rawValue);
int rawValue(ResourceType type);
