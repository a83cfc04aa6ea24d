#pragma once
// Where the remembered password digest is kept: the desktop keyring. The digest is a password
// equivalent (the sign-in sends it as the password), so it never goes into the settings file.
//
// The keyring answers over D-Bus, so every operation answers through a callback and never spins
// a loop of its own. A store in memory (tests) may answer within the call.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SecretStore
{
public:
    // The secret, or absent when none is stored or it could not be read.
    using ReadDone = std::function<void(const std::optional<QString> &secret)>;
    // Whether the secret was stored.
    using WriteDone = std::function<void(bool stored)>;

    virtual ~SecretStore() = default;

    // Whether secrets can be kept, as far as is known: false without a keyring, or once the
    // keyring has failed; true until then.
    virtual bool isAvailable() const = 0;
    // Reads `key`; `done` runs once, unless `context` has gone by then.
    virtual void read(const QString &key, QObject *context, ReadDone done) = 0;
    virtual void write(const QString &key, const QString &secret, QObject *context, WriteDone done = {}) = 0;
    virtual void remove(const QString &key) = 0;

    // The desktop keyring through QtKeychain.
    static std::unique_ptr<SecretStore> keychain();
    // Kept in memory only; answers within the call. For tests.
    static std::unique_ptr<SecretStore> memory();
    // Keeps nothing; stands for a machine without a keyring.
    static std::unique_ptr<SecretStore> unavailable();
};
