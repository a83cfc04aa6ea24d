/*
 * Keeps a remembered sign-in in two places: the settings hold the e-mail and flags, the secret
 * store holds the digest, and m_cached joins them in memory. loadRememberedPassword starts the
 * read, and finishLoad ends it from whichever comes first, the answer or the timer; from then on
 * rememberedAccount can return the digest. setRememberedAccount fills the cache before the write
 * is confirmed and clears it again if the write fails. m_generation ties an asynchronous answer to
 * the state it was started from.
 */
#include "modules/login/manager/AccountManager.h"

#include "general/utils/ProcessTeardown.h"
#include "general/utils/UserDefaults.h"
#include "general/utils/logger/Log.h"

#include <QTimer>

#include <utility>

namespace AccountKey {
const QString shouldRememberAccount = QStringLiteral("kShouldRememberAccount");
const QString shouldAutoLogin = QStringLiteral("kShouldAutoLogin");
const QString rememberAccount = QStringLiteral("kRememberAccountKey");
const QString rememberEmail = QStringLiteral("kRememberAccountEmailKey");
const QString rememberPassword = QStringLiteral("kRememberAccountPasswordKey");
} // namespace AccountKey

namespace {

// The e-mail is part of the key, so one account's digest is not found under another: the e-mail
// "ann" gives "kRememberAccountPasswordKey:ann". It is used as typed, so a different letter case
// is a different entry.
QString secretKey(const QString &email)
{
    return AccountKey::rememberPassword + QLatin1Char(':') + email;
}

} // namespace

AccountManager &AccountManager::shared()
{
    // Its pending keychain reads (Qt objects) end before the application object goes.
    static ProcessSingleton<AccountManager> holder(ProcessTeardown::Services);
    return *holder.get([] { return new AccountManager(UserDefaults::standard(), SecretStore::keychain()); });
}

AccountManager::AccountManager(UserDefaults &defaults, std::unique_ptr<SecretStore> secrets)
    : m_defaults(defaults)
    , m_secrets(std::move(secrets))
    , m_loadContext(std::make_unique<QObject>())
{
}

void AccountManager::setSecretStore(std::unique_ptr<SecretStore> secrets)
{
    m_secrets = std::move(secrets);
    m_cached.reset();
    // Lets the next loadRememberedPassword read from the new store.
    m_load = Load::notStarted;
    m_timedOut = false;
    ++m_generation;
    // Drops the running read and time-out of the previous store; their waiters wait for the next.
    m_loadContext = std::make_unique<QObject>();
}

// A time-out counts until setSecretStore replaces the store, even if the keyring answers later.
bool AccountManager::canKeepPassword() const
{
    return m_secrets->isAvailable() && !m_timedOut;
}

void AccountManager::loadRememberedPassword(QObject *context, std::function<void()> answered)
{
    // Runs the callback before this call returns, so the caller must be ready for it by then.
    if (m_load == Load::done) {
        if (answered)
            answered();
        return;
    }
    // Queued before the read starts: a store may answer within the call, and finishLoad would then
    // miss this waiter.
    m_waiters.append({QPointer<QObject>(context), std::move(answered)});
    if (m_load == Load::running)
        return;

    m_load = Load::running;
    const quint64 generation = m_generation;
    const auto dictionary = m_defaults.dictionaryValue(AccountKey::rememberAccount);
    const QVariant email = dictionary ? dictionary->value(AccountKey::rememberEmail) : QVariant();
    // Without a stored e-mail there is no key to read. The load still ends as done, with no
    // digest, and does not count as a time-out.
    if (email.typeId() != QMetaType::QString) {
        finishLoad(generation, std::nullopt, false);
        return;
    }
    m_secrets->read(
        secretKey(email.toString()), m_loadContext.get(),
        [this, generation](const std::optional<QString> &digest) { finishLoad(generation, digest, false); });
    // A store that answered within the call has already moved the state to done and gets no timer.
    if (m_load == Load::running) {
        QTimer::singleShot(m_keyringTimeoutMs, m_loadContext.get(), [this, generation] {
            logWarning(QStringLiteral("the keyring did not answer: no remembered password"));
            finishLoad(generation, std::nullopt, true);
        });
    }
}

// Ends the load once. Of the answer and the time-out, the second finds the state no longer running
// and changes nothing.
void AccountManager::finishLoad(quint64 generation, const std::optional<QString> &digest, bool timedOut)
{
    if (m_load != Load::running)
        return;
    // Set before the waiters run, so one that asks again is answered at once instead of being
    // queued.
    m_load = Load::done;
    m_timedOut = timedOut;
    // A load started at generation 4 that ends at 5 was overtaken by setRememberedAccount; the
    // cache then holds the newer account and is left alone.
    if (generation == m_generation) {
        const auto dictionary = m_defaults.dictionaryValue(AccountKey::rememberAccount);
        const QString email = dictionary ? dictionary->value(AccountKey::rememberEmail).toString() : QString();
        m_cached = Cached{email, digest.value_or(QString())};
    }
    // The list is emptied first, so a callback that calls back into this object cannot change the
    // list being walked. A waiter queued with a null context is skipped like one whose context has
    // gone.
    const auto waiters = std::exchange(m_waiters, {});
    for (const auto &[context, answered] : waiters) {
        if (context && answered)
            answered();
    }
}

bool AccountManager::shouldRememberAccount() const
{
    return m_defaults.boolValue(AccountKey::shouldRememberAccount).value_or(false);
}

// Turning this off deletes nothing from the keyring; rememberedAccount merely withholds the
// digest.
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
    // Automatic sign-in needs the digest; without a keyring it would send an empty password.
    if (value && !canKeepPassword()) {
        logWarning(QStringLiteral("no keyring available: automatic sign-in is not stored"));
        // Goes on to store false rather than returning, so an earlier true is overwritten.
        value = false;
    }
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
    // The password entry must exist as a string even though it is stored empty; a dictionary
    // without it reads as no account.
    if (email.typeId() != QMetaType::QString || password.typeId() != QMetaType::QString)
        return std::nullopt;
    RememberedAccount account{email.toString(), QString()};
    // The e-mails are compared so that a digest cached for one account is not handed out with
    // another.
    if (shouldRememberAccount() && m_cached && m_cached->email == account.email)
        account.password = m_cached->digest;
    return account;
}

void AccountManager::setRememberedAccount(const std::optional<RememberedAccount> &account)
{
    if (!account)
        return;
    // Marks a running read, and an earlier write still under way, as out of date.
    ++m_generation;
    const auto previous = m_defaults.dictionaryValue(AccountKey::rememberAccount);
    if (previous) {
        const QString previousEmail = previous->value(AccountKey::rememberEmail).toString();
        // Otherwise the digest of the replaced account would stay in the keyring.
        if (previousEmail != account->email)
            m_secrets->remove(secretKey(previousEmail));
    }

    // Starts without a digest, so the branches that store none leave none in the cache.
    m_cached = Cached{account->email, QString()};
    if (account->password.isEmpty()) {
        m_secrets->remove(secretKey(account->email));
    } else if (!canKeepPassword()) {
        logWarning(QStringLiteral("no keyring available: the password is not remembered"));
    } else {
        // Set before the write, because a store may report failure within the call and the
        // callback must then find the digest to clear it.
        m_cached->digest = account->password;
        const QString key = secretKey(account->email);
        const quint64 generation = m_generation;
        m_secrets->write(key, account->password, m_loadContext.get(), [this, key, generation](bool stored) {
            if (stored)
                return;
            logWarning(QStringLiteral("no keyring available: the password is not remembered"));
            // An older digest may still lie under this key; it would be read at the next launch.
            m_secrets->remove(key);
            if (generation == m_generation && m_cached)
                m_cached->digest.clear();
        });
    }

    // The settings keep the account's shape; the digest never goes into them.
    m_defaults.setValue(AccountKey::rememberAccount, QVariantMap{{AccountKey::rememberEmail, account->email},
                                                                 {AccountKey::rememberPassword, QString()}});
    m_defaults.synchronize();
}
