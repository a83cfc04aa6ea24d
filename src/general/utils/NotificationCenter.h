#pragma once

#include "general/utils/Notification.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <mutex>
#include <vector>

// The process-wide notification centre.
//
//   auto token = NotificationCenter::instance().addObserver(
//       NotificationName::LearningClassClosed, this, [this](const Notification &) { reload(); });
//   ...
//   NotificationCenter::instance().removeObserver(this);
//
// Observers are called synchronously on the thread that posts, in the order they were added,
// whatever thread their receiver lives on (every poster of the program posts on the main thread).
// An observer with a receiver is skipped once the receiver is destroyed. Observers may add or
// remove observers, themselves included, and post again while being called: an observer removed
// during a post is not called after its removal; one added during a post is called from the next
// post on. Removing an observer from another thread while it is running does not wait for it.
class NotificationCenter
{
public:
    using Observer = std::function<void(const Notification &)>;
    using Token = quint64;

    static NotificationCenter &instance();

    // `receiver` (optional) ties the observer's life to that object and lets
    // removeObserver(receiver) find it. Returns a token for removeObserver(token).
    Token addObserver(const QString &name, const QObject *receiver, Observer observer);
    Token addObserver(const QString &name, Observer observer)
    {
        return addObserver(name, nullptr, std::move(observer));
    }

    void removeObserver(Token token);
    // Every observer of `receiver`, or only those for `name` when one is given.
    void removeObserver(const QObject *receiver, const QString &name = QString());

    void post(const QString &name, const QVariant &object = QVariant(), const QVariantMap &userInfo = QVariantMap());
    void post(const Notification &notification);

    // For tests: how many observers are registered for `name`.
    int observerCount(const QString &name) const;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter &) = delete;
    NotificationCenter &operator=(const NotificationCenter &) = delete;

private:
    struct Entry
    {
        Token token;
        QString name;
        bool hasReceiver;
        QPointer<const QObject> receiver;
        const QObject *receiverAddress; // for removal even after the receiver is gone
        Observer observer;
    };
    bool isRegistered(Token token) const;

    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    Token m_nextToken = 1;
};
