#include "general/utils/NotificationCenter.h"

#include <algorithm>

NotificationCenter &NotificationCenter::instance()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString &name, const QObject *receiver,
                                                          Observer observer)
{
    std::lock_guard lock(m_mutex);
    const Token token = m_nextToken++;
    m_entries.push_back(
        Entry{token, name, receiver != nullptr, QPointer<const QObject>(receiver), receiver, std::move(observer)});
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [token](const Entry &e) { return e.token == token; });
}

void NotificationCenter::removeObserver(const QObject *receiver, const QString &name)
{
    if (!receiver)
        return;
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries,
                  [&](const Entry &e) { return e.receiverAddress == receiver && (name.isEmpty() || e.name == name); });
}

bool NotificationCenter::isRegistered(Token token) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [token](const Entry &e) { return e.token == token && (!e.hasReceiver || e.receiver); });
}

void NotificationCenter::post(const QString &name, const QVariant &object, const QVariantMap &userInfo)
{
    post(Notification{name, object, userInfo});
}

void NotificationCenter::post(const Notification &notification)
{
    // Call outside the lock, from a snapshot, so observers can change the list or post again.
    std::vector<std::pair<Token, Observer>> matching;
    {
        std::lock_guard lock(m_mutex);
        // Observers whose receiver is gone are dropped for good.
        std::erase_if(m_entries, [](const Entry &e) { return e.hasReceiver && !e.receiver; });
        for (const Entry &e : m_entries) {
            if (e.name == notification.name)
                matching.emplace_back(e.token, e.observer);
        }
    }
    for (const auto &[token, observer] : matching) {
        if (!isRegistered(token))
            continue;
        if (observer)
            observer(notification);
    }
}

int NotificationCenter::observerCount(const QString &name) const
{
    std::lock_guard lock(m_mutex);
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [&](const Entry &e) { return e.name == name && (!e.hasReceiver || e.receiver); }));
}
