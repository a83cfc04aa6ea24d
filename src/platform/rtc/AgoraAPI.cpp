/*
 * Hands out one shared AgoraAPI per app id and checks the account and name strings used with it.
 * The broker URL sits in the session behind its own lock.
 */
#include "platform/rtc/AgoraAPI.h"

#include <QHash>

#include <mutex>

class AgoraAPI::Session
{
public:
    QString appId;
    QString brokerUrl;
    std::mutex mutex;
};

AgoraAPI *AgoraAPI::getInstanceWithoutMedia(const QString &appId)
{
    static std::mutex mutex;
    static QHash<QString, AgoraAPI *> instances;
    std::lock_guard<std::mutex> lock(mutex);
    // The reference points into the hash: a new id gets a null entry, which the assignment below
    // fills while the lock is still held.
    AgoraAPI *&api = instances[appId];
    if (!api)
        api = new AgoraAPI(appId);
    return api;
}

AgoraAPI::AgoraAPI(const QString &appId) : m_session(std::make_shared<Session>())
{
    m_session->appId = appId;
}

AgoraAPI::~AgoraAPI() = default;

// Written only in the constructor, so it is read without the lock.
QString AgoraAPI::appId() const { return m_session->appId; }

void AgoraAPI::setBrokerUrl(const QString &url)
{
    std::lock_guard<std::mutex> lock(m_session->mutex);
    m_session->brokerUrl = url;
}

QString AgoraAPI::brokerUrl() const
{
    std::lock_guard<std::mutex> lock(m_session->mutex);
    return m_session->brokerUrl;
}

void AgoraAPI::login2(const QString &, const QString &, const QString &, uint32_t, const QString &,
                      int, int)
{
}

void AgoraAPI::logout() {}
void AgoraAPI::channelJoin(const QString &) {}
void AgoraAPI::channelLeave(const QString &) {}
void AgoraAPI::messageChannelSend(const QString &, const QString &, const QString &) {}
void AgoraAPI::messageInstantSend(const QString &, uint32_t, const QString &, const QString &) {}
void AgoraAPI::dropConnectionForTesting() {}

uint32_t AgoraAPI::uidForAccount(const QString &account)
{
    bool ok = false;
    const qulonglong value = account.toULongLong(&ok, 10);
    // "4294967295" still fits; "4294967296", an empty string or letters give 0, just as "0" does.
    return ok && value <= 0xFFFFFFFFull ? uint32_t(value) : 0;
}

bool AgoraAPI::isValidName(const QString &name)
{
    // The limit counts UTF-8 bytes, not characters: 64 two-byte letters pass, 65 do not.
    if (name.isEmpty() || name.toUtf8().size() > 128)
        return false;
    // In MQTT topics '/' separates levels, and '+' and '#' are wildcards.
    for (QChar c : name)
        if (c == u'/' || c == u'+' || c == u'#' || c.unicode() == 0)
            return false;
    return true;
}
