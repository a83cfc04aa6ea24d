#pragma once
// Where the remembered password digest is kept: the desktop keyring. The digest is a password
// equivalent (the sign-in sends it as the password), so it never goes into the settings file.

#include <QString>

#include <memory>
#include <optional>

class SecretStore
{
public:
    virtual ~SecretStore() = default;
    // Whether secrets can be kept at all (a keyring answers).
    virtual bool isAvailable() = 0;
    virtual std::optional<QString> read(const QString &key) = 0;
    // False when the secret could not be stored.
    virtual bool write(const QString &key, const QString &secret) = 0;
    virtual void remove(const QString &key) = 0;

    // The desktop keyring through QtKeychain.
    static std::unique_ptr<SecretStore> keychain();
    // Kept in memory only; for tests.
    static std::unique_ptr<SecretStore> memory();
    // Keeps nothing; stands for a machine without a keyring.
    static std::unique_ptr<SecretStore> unavailable();
};
