#pragma once
// The media kit a person's client uses; sent as "sdk_type".

#include <QtGlobal>

#include <optional>

enum class VideoSDK : quint8 {
    tencent = 1,
    agora = 2,
};

constexpr quint8 rawValue(VideoSDK sdk)
{
    return static_cast<quint8>(sdk);
}

constexpr std::optional<VideoSDK> videoSDKFromRawValue(quint8 raw)
{
    switch (raw) {
    case 1:
        return VideoSDK::tencent;
    case 2:
        return VideoSDK::agora;
    default:
        return std::nullopt;
    }
}
