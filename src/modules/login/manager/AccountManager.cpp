#include "modules/login/manager/AccountManager.h"

#include "general/utils/UserDefaults.h"
#include "general/utils/logger/Log.h"

namespace AccountKey {
const QString shouldRememberAccount = QStringLiteral("kShouldRememberAccount");
const QString shouldAutoLogin = QStringLiteral("kShouldAutoLogin");
const QString rememberAccount = QStringLiteral("kRememberAccountKey");
const QString rememberEmail = QStringLiteral("kRememberAccountEmailKey");
const QString rememberPassword = QStringLiteral("kRememberAccountPasswordKey");
} // namespace AccountKey

namespace {

QString secretKey(const QString &email)
{
    return AccountKey::rememberPassword + QLatin1Char(':') + email;
}

} // namespace

AccountManager &AccountManager::shared()
{
    static AccountManager manager(UserDefaults::standard(), SecretStore::keychain());
    return manager;
}

AccountManager::AccountManager(UserDefaults &defaults, std::unique_ptr<SecretStore> secrets)
    : m_defaults(defaults), m_secrets(std::move(secrets))
{
}

bool AccountManager::shouldRememberAccount() const
{
    return m_defaults.boolValue(AccountKey::shouldRememberAccount).value_or(false);
}

void AccountManager::setShouldRememberAccount(bool value)
{
    m_defaults.setBool(AccountKey::shouldRememberAccount, value);
    m_defaults.synchronize();
}

bool AccountManager::shouldAutoLogin() const
{
    return m_defaults.boolValue(AccountKey::shouldAutoLogin).value_or(false);
}

void AccountManager::setShouldAutoLogin(bool value)
{
    m_defaults.setBool(AccountKey::shouldAutoLogin, value);
    m_defaults.synchronize();
}

std::optional<RememberedAccount> AccountManager::rememberedAccount() const
{
    const auto dictionary = m_defaults.dictionaryValue(AccountKey::rememberAccount);
    if (!dictionary)
        return std::nullopt;
    const QVariant email = dictionary->value(AccountKey::rememberEmail);
    const QVariant password = dictionary->value(AccountKey::rememberPassword);
    if (email.typeId() != QMetaType::QString || password.typeId() != QMetaType::QString)
        return std::nullopt;
    RememberedAccount account{email.toString(), QString()};
    if (shouldRememberAccount())
        account.password = m_secrets->read(secretKey(account.email)).value_or(QString());
    return account;
}

void AccountManager::setRememberedAccount(const std::optional<RememberedAccount> &account)
{
    if (!account)
        return;
    const auto previous = m_defaults.dictionaryValue(AccountKey::rememberAccount);
    if (previous) {
        const QString previousEmail = previous->value(AccountKey::rememberEmail).toString();
        if (previousEmail != account->email)
            m_secrets->remove(secretKey(previousEmail));
    }

    if (account->password.isEmpty()) {
        m_secrets->remove(secretKey(account->email));
    } else if (!m_secrets->write(secretKey(account->email), account->password)) {
        logWarning(QStringLiteral("no keyring available: the password is not remembered"));
        m_secrets->remove(secretKey(account->email));
    }

    // The settings keep the account's shape; the digest never goes into them.
    m_defaults.setValue(AccountKey::rememberAccount,
                        QVariantMap{{AccountKey::rememberEmail, account->email},
                                    {AccountKey::rememberPassword, QString()}});
    m_defaults.synchronize();
}
