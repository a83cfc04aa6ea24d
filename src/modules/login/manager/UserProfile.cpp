/*
 * Answers questions about the current teacher from the public user field, so callers need not test
 * for a missing teacher first. Accessors with a fallback go through read(); the others pass
 * absence on as nullopt. Nothing is cached, so setting or resetting user shows in the next call.
 */
#include "modules/login/manager/UserProfile.h"

namespace {

// The field is a pointer to an optional member of Teacher. The fallback covers a missing teacher
// and an unset field, but not an empty value: a nickname set to "" comes back as "", not "Pemvo".
template <typename T, typename Field> T read(const std::optional<Teacher> &user, Field field, T fallback)
{
    if (!user)
        return fallback;
    const auto &value = (*user).*field;
    return value ? T(*value) : fallback;
}

} // namespace

UserProfile &UserProfile::shared()
{
    static UserProfile profile;
    return profile;
}

std::optional<QString> UserProfile::id() const
{
    return user ? user->id : std::nullopt;
}

QString UserProfile::nickname() const
{
    return read<QString>(user, &Teacher::nickname, QStringLiteral("Pemvo"));
}

QString UserProfile::avatar() const
{
    return read<QString>(user, &Teacher::avatar, QString());
}

std::optional<AgoraInfo> UserProfile::agoraInfo() const
{
    return user ? user->agorainfo : std::nullopt;
}

QString UserProfile::skype() const
{
    return read<QString>(user, &Teacher::skype, QString());
}
QString UserProfile::qq() const
{
    return read<QString>(user, &Teacher::qq, QString());
}
QString UserProfile::mobile() const
{
    return read<QString>(user, &Teacher::mobile, QString());
}
QString UserProfile::email() const
{
    return read<QString>(user, &Teacher::email, QString());
}

Client UserProfile::source() const
{
    return read<Client>(user, &Teacher::source, Client::teacher4Mac);
}

std::optional<VideoSDK> UserProfile::sdkType() const
{
    return user ? user->sdk_type : std::nullopt;
}

std::optional<QString> UserProfile::sigKey() const
{
    // Absent at either level, teacher or info, gives nullopt.
    const auto info = agoraInfo();
    return info ? info->sig_key : std::nullopt;
}

std::optional<QString> UserProfile::expiredTime() const
{
    const auto info = agoraInfo();
    return info ? info->expired_time : std::nullopt;
}

double UserProfile::time() const
{
    return read<double>(user, &Teacher::time, 0.0);
}
