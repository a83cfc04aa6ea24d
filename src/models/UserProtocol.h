#pragma once
// The shape that both person records share. Nothing works with a person through it; it only
// pins that `Teacher` and `Student` keep these members under these names and types.

#include "models/AgoraInfo.h"
#include "models/Client.h"
#include "models/VideoSDK.h"

#include <QString>

#include <concepts>
#include <optional>

template <typename T>
concept UserProtocol = requires(const T &reader, T &writer) {
    { reader.id } -> std::convertible_to<std::optional<QString>>;
    { writer.nickname } -> std::same_as<std::optional<QString> &>;
    { writer.skype } -> std::same_as<std::optional<QString> &>;
    { writer.qq } -> std::same_as<std::optional<QString> &>;
    { writer.mobile } -> std::same_as<std::optional<QString> &>;
    { writer.email } -> std::same_as<std::optional<QString> &>;
    { writer.avatar } -> std::same_as<std::optional<QString> &>;
    { writer.source } -> std::same_as<std::optional<Client> &>;
    { writer.sdk_type } -> std::same_as<std::optional<VideoSDK> &>;
    { writer.agorainfo } -> std::same_as<std::optional<AgoraInfo> &>;
    { writer.time } -> std::same_as<std::optional<double> &>;
};
