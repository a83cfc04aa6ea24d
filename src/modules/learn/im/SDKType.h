/*
 * Names the two signalling kits and turns a raw number into one, refusing others.
 */
#pragma once
// The signalling kit in use.

#include <cstdint>
#include <optional>

enum class SDKType : uint32_t {
    Agora = 0,
    Tencent = 1,
};

inline std::optional<SDKType> sdkTypeFromRawValue(int64_t raw)
{
    if (raw == 0 || raw == 1)
        return static_cast<SDKType>(raw);
    return std::nullopt;
}
