#pragma once
// The shape that both person records share: it pins that `Teacher` and `Student` keep these
// members under these names and types, and lets one reader fill them for both.

#include "general/utils/Dictionary.h"
#include "models/AgoraInfo.h"
#include "models/Client.h"
#include "models/ModelJson.h"
#include "models/VideoSDK.h"

#include <QJsonObject>
#include <QString>

#include <concepts>
#include <optional>

template <typename T>
concept UserProtocol = requires(const T &reader, T &writer)
{
    {
        reader.id
        } -> std::convertible_to<std::optional<QString>>;
    {
        writer.nickname
        } -> std::same_as<std::optional<QString> &>;
    {
        writer.skype
        } -> std::same_as<std::optional<QString> &>;
    {
        writer.qq
        } -> std::same_as<std::optional<QString> &>;
    {
        writer.mobile
        } -> std::same_as<std::optional<QString> &>;
    {
        writer.email
        } -> std::same_as<std::optional<QString> &>;
    {
        writer.avatar
        } -> std::same_as<std::optional<QString> &>;
    {
        writer.source
        } -> std::same_as<std::optional<Client> &>;
    {
        writer.sdk_type
        } -> std::same_as<std::optional<VideoSDK> &>;
    {
        writer.agorainfo
        } -> std::same_as<std::optional<AgoraInfo> &>;
    {
        writer.time
        } -> std::same_as<std::optional<double> &>;
};

// Reads the shared members from a person's object. An "avatar" text wins even when empty; "pic"
// only stands in when there is none.
template <UserProtocol T> void readUserProtocolFields(T &person, const QJsonObject &d)
{
    person.id = Dictionary::string(d, QStringLiteral("id"));
    person.skype = Dictionary::string(d, QStringLiteral("skype"));
    person.qq = Dictionary::string(d, QStringLiteral("qq"));
    person.mobile = Dictionary::string(d, QStringLiteral("mobile"));
    person.email = Dictionary::string(d, QStringLiteral("email"));
    person.avatar = Dictionary::string(d, QStringLiteral("avatar"));
    if (!person.avatar)
        person.avatar = Dictionary::string(d, QStringLiteral("pic"));
    if (const auto code = ModelJson::byteCode(d, QStringLiteral("source")))
        person.source = clientFromRawValue(*code);
    if (const auto code = ModelJson::byteCode(d, QStringLiteral("sdk_type")))
        person.sdk_type = videoSDKFromRawValue(*code);
    person.agorainfo = AgoraInfo(d.value(QStringLiteral("agorainfo")));
    person.time = Dictionary::doubleValue(d, QStringLiteral("time"));
}
