/*
 * Implements the stores behind the SecretStore factories. The keychain one creates a QtKeychain
 * job per request, and start() runs it, turns its error into success or failure and passes that to
 * the callback. Its availability begins with the session bus variable and can only change from
 * true to false; later requests then start no job, and reads and writes answer within the call.
 * The other two keep secrets in a hash or refuse them, under the same callback rules.
 */
#include "modules/login/manager/SecretStore.h"

#include "general/utils/logger/Log.h"

#include <QHash>
#include <QPointer>

#include <qt6keychain/keychain.h>

namespace {

// Entries are filed under this name; after a change, digests stored so far would no longer be
// found.
const QString kService = QStringLiteral("PemVoTeacher");

// Errors that say there is no keyring to use (as opposed to no entry, or a refusal this once).
bool meansNoKeyring(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::AccessDenied:
    case QKeychain::OtherError:
        return true;
    // NoError and EntryNotFound land here too, so a first launch with nothing stored does not
    // switch the store off.
    default:
        return false;
    }
}

class KeychainStore final : public SecretStore
{
public:
    KeychainStore()
        // Without a session bus there is no keyring to ask, and asking would only time out.
        : m_available(std::make_shared<bool>(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")))
    {
    }

    bool isAvailable() const override { return *m_available; }

    void read(const QString &key, QObject *context, ReadDone done) override
    {
        if (!*m_available) {
            if (done)
                done(std::nullopt);
            return;
        }
        auto *job = new QKeychain::ReadPasswordJob(kService);
        job->setKey(key);
        // The job is still alive when this runs: it deletes itself only after its finished signal.
        start(job, context, [job, done = std::move(done)](bool ok) {
            // A missing entry and a failed read look the same to the caller.
            if (done)
                done(ok ? std::optional<QString>(job->textData()) : std::nullopt);
        });
    }

    void write(const QString &key, const QString &secret, QObject *context, WriteDone done) override
    {
        if (!*m_available) {
            if (done)
                done(false);
            return;
        }
        auto *job = new QKeychain::WritePasswordJob(kService);
        job->setKey(key);
        job->setTextData(secret);
        start(job, context, [done = std::move(done)](bool ok) {
            if (done)
                done(ok);
        });
    }

    void remove(const QString &key) override
    {
        if (!*m_available)
            return;
        auto *job = new QKeychain::DeletePasswordJob(kService);
        job->setKey(key);
        // The outcome is reported to nobody, but a failure can still mark the keyring as
        // unavailable.
        start(job, nullptr, {});
    }

private:
    // Starts `job` (which deletes itself once finished) and reports whether it succeeded.
    void start(QKeychain::Job *job, QObject *context, std::function<void(bool ok)> finished)
    {
        job->setAutoDelete(true);
        const QPointer<QObject> guard(context);
        // Once the job ends, a null guard could mean that no context was given or that it has been
        // destroyed. This flag tells them apart: the first still gets its answer, the second does
        // not.
        const bool hasContext = context != nullptr;
        // Connected before the start so the signal cannot be missed. The receiver is the job, not
        // the context, so the availability is updated even after the context has gone.
        QObject::connect(
            job, &QKeychain::Job::finished, job,
            [available = m_available, guard, hasContext, finished = std::move(finished)](QKeychain::Job *done) {
                // Handled before the callback, which therefore already sees the new isAvailable().
                if (meansNoKeyring(done->error())) {
                    logWarning(QStringLiteral("keyring unavailable: %1").arg(done->errorString()));
                    *available = false;
                }
                if (finished && (!hasContext || guard))
                    finished(done->error() == QKeychain::NoError);
            });
        job->start();
    }

    // Shared with running jobs, which may end after the store has gone.
    std::shared_ptr<bool> m_available;
};

// Ignores the context, since the answer comes before the call returns and the context cannot go in
// between.
class MemoryStore final : public SecretStore
{
public:
    bool isAvailable() const override { return true; }
    void read(const QString &key, QObject *, ReadDone done) override
    {
        // Looked up by iterator so that a stored empty string is told apart from a missing key.
        const auto it = m_values.constFind(key);
        if (done)
            done(it == m_values.constEnd() ? std::nullopt : std::optional<QString>(*it));
    }
    void write(const QString &key, const QString &secret, QObject *, WriteDone done) override
    {
        m_values.insert(key, secret);
        if (done)
            done(true);
    }
    void remove(const QString &key) override { m_values.remove(key); }

private:
    QHash<QString, QString> m_values;
};

// Still runs the callbacks, so that a caller waiting for an answer is not left hanging.
class UnavailableStore final : public SecretStore
{
public:
    bool isAvailable() const override { return false; }
    void read(const QString &, QObject *, ReadDone done) override
    {
        if (done)
            done(std::nullopt);
    }
    void write(const QString &, const QString &, QObject *, WriteDone done) override
    {
        if (done)
            done(false);
    }
    void remove(const QString &) override {}
};

} // namespace

std::unique_ptr<SecretStore> SecretStore::keychain()
{
    return std::make_unique<KeychainStore>();
}
std::unique_ptr<SecretStore> SecretStore::memory()
{
    return std::make_unique<MemoryStore>();
}
std::unique_ptr<SecretStore> SecretStore::unavailable()
{
    return std::make_unique<UnavailableStore>();
}
