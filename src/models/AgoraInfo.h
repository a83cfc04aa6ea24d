#pragma once
// A person's credential for the signalling service: the token and when it expires, both as
// the service writes them.

#include <QJsonValue>
#include <QString>

#include <optional>

struct AgoraInfo
{
    std::optional<QString> sig_key;
    std::optional<QString> expired_time;

    AgoraInfo() = default;
    // Reads "sig_key" and "expired_time" of an object; anything else gives the empty credential.
    explicit AgoraInfo(const QJsonValue &json);
};
