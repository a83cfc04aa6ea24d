#pragma once
// The signed-in teacher for the running process; in memory only, never persisted.

#include "models/AgoraInfo.h"
#include "models/Client.h"
#include "models/Teacher.h"
#include "models/VideoSDK.h"

#include <QString>

#include <optional>

class UserProfile
{
public:
    static UserProfile &shared();

    std::optional<Teacher> user;

    std::optional<QString> id() const;
    QString nickname() const; // "Pemvo" without a teacher or nickname
    QString avatar() const;
    std::optional<AgoraInfo> agoraInfo() const;
    QString skype() const;
    QString qq() const;
    QString mobile() const;
    QString email() const;
    Client source() const; // teacher4Mac without a teacher or source
    std::optional<VideoSDK> sdkType() const;
    std::optional<QString> sigKey() const;
    std::optional<QString> expiredTime() const;
    double time() const;

private:
    UserProfile() = default;
};
