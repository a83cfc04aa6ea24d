#pragma once
// The remembered account and the two sign-in choices, kept between launches.
//
// The flags and the e-mail live in the user defaults under the application's keys; the
// password digest (which the sign-in sends as the password) lives in the desktop keyring. The
// settings keep the account dictionary's shape with an empty password entry. Without a keyring
// the password is not remembered and automatic sign-in is not offered.
//
// The keyring is read once, asynchronously (loadRememberedPassword); until it has answered the
// remembered account reads without its digest. A keyring that does not answer in time counts as
// one holding no digest.

#include "modules/login/manager/SecretStore.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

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
    // True is stored only while the digest can be kept (canKeepPassword).
    void setShouldAutoLogin(bool value);

    std::optional<RememberedAccount> rememberedAccount() const;
    // None leaves what is stored.
    void setRememberedAccount(const std::optional<RememberedAccount> &account);

    // Reads the remembered account's digest from the keyring, once per store. `answered` runs
    // when the keyring has answered or the time-out has passed (at once when that was earlier,
    // or when the store answers within the call), unless `context` has gone by then.
    void loadRememberedPassword(QObject *context, std::function<void()> answered);
    bool hasLoadedRememberedPassword() const { return m_load == Load::done; }
    // Whether the digest can be kept: a keyring is there and has not failed or timed out.
    bool canKeepPassword() const;

    void setKeyringTimeout(int milliseconds) { m_keyringTimeoutMs = milliseconds; }

    // Where the digest is kept (the desktop keyring unless replaced, e.g. by tests). Forgets
    // what was read from the previous one.
    void setSecretStore(std::unique_ptr<SecretStore> secrets);

private:
    enum class Load { notStarted, running, done };
    struct Cached
    {
        QString email;
        QString digest;
    };

    void finishLoad(quint64 generation, const std::optional<QString> &digest, bool timedOut);

    UserDefaults &m_defaults;
    std::unique_ptr<SecretStore> m_secrets;
    // The digest known for the remembered e-mail: read from the keyring or just stored there.
    std::optional<Cached> m_cached;
    Load m_load = Load::notStarted;
    bool m_timedOut = false;
    // Bumped by every change of the store or of the remembered account, so that a late answer
    // does not overwrite what was stored since.
    quint64 m_generation = 0;
    QList<QPair<QPointer<QObject>, std::function<void()>>> m_waiters;
    // Owns the running read and its time-out; replaced with the store.
    std::unique_ptr<QObject> m_loadContext;
    int m_keyringTimeoutMs = 5000;
};

namespace AccountKey {
extern const QString shouldRememberAccount; // "kShouldRememberAccount"
extern const QString shouldAutoLogin;       // "kShouldAutoLogin"
extern const QString rememberAccount;       // "kRememberAccountKey"
extern const QString rememberEmail;         // "kRememberAccountEmailKey"
extern const QString rememberPassword;      // "kRememberAccountPasswordKey"
} // namespace AccountKey
