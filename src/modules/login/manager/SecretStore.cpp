#include "modules/login/manager/SecretStore.h"

#include "general/utils/logger/Log.h"

#include <QEventLoop>
#include <QHash>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("PemVoTeacher");
constexpr int kKeyringTimeoutMs = 5000;

// Runs a keychain job to its end; the keyring answers over D-Bus, normally within milliseconds.
bool runJob(QKeychain::Job &job)
{
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(kKeyringTimeoutMs, &loop, &QEventLoop::quit);
    job.setAutoDelete(false);
    job.start();
    if (!finished)
        loop.exec();
    return finished && job.error() == QKeychain::NoError;
}

class KeychainStore final : public SecretStore
{
public:
    bool isAvailable() override
    {
        if (m_available)
            return *m_available;
        // Without a session bus there is no keyring to ask, and asking would only time out.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            m_available = false;
        } else {
            QKeychain::ReadPasswordJob probe(kService);
            probe.setKey(QStringLiteral("availability-probe"));
            runJob(probe);
            m_available = probe.error() == QKeychain::NoError
                          || probe.error() == QKeychain::EntryNotFound;
        }
        return *m_available;
    }

    std::optional<QString> read(const QString &key) override
    {
        if (!isAvailable())
            return std::nullopt;
        QKeychain::ReadPasswordJob job(kService);
        job.setKey(key);
        if (!runJob(job))
            return std::nullopt;
        return job.textData();
    }

    bool write(const QString &key, const QString &secret) override
    {
        if (!isAvailable())
            return false;
        QKeychain::WritePasswordJob job(kService);
        job.setKey(key);
        job.setTextData(secret);
        return runJob(job);
    }

    void remove(const QString &key) override
    {
        if (!isAvailable())
            return;
        QKeychain::DeletePasswordJob job(kService);
        job.setKey(key);
        runJob(job);
    }

private:
    std::optional<bool> m_available;
};

class MemoryStore final : public SecretStore
{
public:
    bool isAvailable() override { return true; }
    std::optional<QString> read(const QString &key) override
    {
        const auto it = m_values.constFind(key);
        if (it == m_values.constEnd())
            return std::nullopt;
        return *it;
    }
    bool write(const QString &key, const QString &secret) override
    {
        m_values.insert(key, secret);
        return true;
    }
    void remove(const QString &key) override { m_values.remove(key); }

private:
    QHash<QString, QString> m_values;
};

class UnavailableStore final : public SecretStore
{
public:
    bool isAvailable() override { return false; }
    std::optional<QString> read(const QString &) override { return std::nullopt; }
    bool write(const QString &, const QString &) override { return false; }
    void remove(const QString &) override {}
};

} // namespace

std::unique_ptr<SecretStore> SecretStore::keychain() { return std::make_unique<KeychainStore>(); }
std::unique_ptr<SecretStore> SecretStore::memory() { return std::make_unique<MemoryStore>(); }
std::unique_ptr<SecretStore> SecretStore::unavailable()
{
    return std::make_unique<UnavailableStore>();
}
