#pragma once
// The signalling login state of the gateway.

#include <optional>

enum class LoginStatus : int {
    UnLogin = 0,
    Logining = 1,
    LoginFailed = 2,
    LoginSuccess = 3,
    LoginKicked = 4,
};

// A state from its raw value; nothing for a value outside 0 to 4.
inline std::optional<LoginStatus> loginStatusFromRawValue(long long raw)
{
    if (raw < 0 || raw > 4)
        return std::nullopt;
    return static_cast<LoginStatus>(raw);
}
