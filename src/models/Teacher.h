#pragma once
// A teacher as the service describes them: the signed-in teacher (from the sign-in answer) and
// the teacher of a lesson (its "teacher" entry).

#include "models/AgoraInfo.h"
#include "models/Client.h"
#include "models/UserProtocol.h"
#include "models/VideoSDK.h"

#include <QJsonValue>
#include <QString>

#include <optional>

struct Teacher
{
    std::optional<QString> id;
    std::optional<QString> skype;
    std::optional<QString> qq;
    std::optional<QString> mobile;
    std::optional<QString> email;
    std::optional<QString> avatar;
    std::optional<Client> source;
    std::optional<VideoSDK> sdk_type;
    std::optional<AgoraInfo> agorainfo;
    std::optional<double> time;
    std::optional<QString> tid;
    std::optional<QString> txid;
    std::optional<QString> nickname;
    std::optional<QString> tx_identifier;

    Teacher() = default;
    // From an object; anything else gives the empty record. From an object `agorainfo` is always
    // present, empty when the service sent no usable credential.
    explicit Teacher(const QJsonValue &json);
};

static_assert(UserProtocol<Teacher>);
