#pragma once
// The remembered account and the two sign-in choices, kept between launches.
//
// The flags and the e-mail live in the user defaults under the application's keys; the
// password digest (which the sign-in sends as the password) lives in the desktop keyring. The
// settings keep the account dictionary's shape with an empty password entry. Without a keyring
// the password is simply not remembered.

#include "modules/login/manager/SecretStore.h"

#include <QString>

#include <memory>
#include <optional>

class UserDefaults;

struct RememberedAccount
{
    QString email;
    QString password; // lower-case MD5 hex of the password, or ""
    bool operator==(const RememberedAccount &) const = default;
};

class AccountManager
{
public:
    static AccountManager &shared();

    AccountManager(UserDefaults &defaults, std::unique_ptr<SecretStore> secrets);

    bool shouldRememberAccount() const;
    void setShouldRememberAccount(bool value);

    bool shouldAutoLogin() const;
    void setShouldAutoLogin(bool value);

    std::optional<RememberedAccount> rememberedAccount() const;
    // None leaves what is stored.
    void setRememberedAccount(const std::optional<RememberedAccount> &account);

    // Where the digest is kept (the desktop keyring unless replaced, e.g. by tests).
    void setSecretStore(std::unique_ptr<SecretStore> secrets) { m_secrets = std::move(secrets); }

private:
    UserDefaults &m_defaults;
    std::unique_ptr<SecretStore> m_secrets;
};

namespace AccountKey {
extern const QString shouldRememberAccount; // "kShouldRememberAccount"
extern const QString shouldAutoLogin;       // "kShouldAutoLogin"
extern const QString rememberAccount;       // "kRememberAccountKey"
extern const QString rememberEmail;         // "kRememberAccountEmailKey"
extern const QString rememberPassword;      // "kRememberAccountPasswordKey"
} // namespace AccountKey
