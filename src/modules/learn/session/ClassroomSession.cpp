/*
 * Tracks who is in the class channel and parks messages whose sender is not known yet. They queue
 * in m_early in arrival order until takeEarlyMessages() hands them out or
 * dropExpiredEarlyMessages() removes them; setMembers() delivers none itself, so its caller has to
 * take them afterwards.
 */
#include "modules/learn/session/ClassroomSession.h"


ClassroomSession::ClassroomSession(LearnIMUtil &im, QObject *parent) : QObject(parent), m_im(im) {}

ClassroomSession::~ClassroomSession() = default;

void ClassroomSession::setMembers(const QStringList &userIds)
{
    m_members = QSet<QString>(userIds.begin(), userIds.end());
    m_memberListKnown = true;
}

void ClassroomSession::restartLogin()
{
    m_pending.clear();
    m_memberListKnown = false;
}

bool ClassroomSession::holdEarlyMessage(const QString &userId, const QJsonObject &envelope, int64_t nowMs)
{
    if (m_early.size() >= kMaxEarlyMessages)
        return false;
    m_early.append(EarlyMessage{userId, envelope, nowMs});
    return true;
}

QList<ClassroomSession::EarlyMessage>
ClassroomSession::takeEarlyMessages(int64_t nowMs, const std::optional<QString> &from, QList<EarlyMessage> *expired)
{
    QList<EarlyMessage> taken;
    QList<EarlyMessage> kept;
    for (EarlyMessage &message : m_early) {
        // The sender is tested before the age, so another sender's message stays queued even when
        // it is too old, and goes on counting towards kMaxEarlyMessages.
        if (from && message.userId != *from) {
            // A message aged exactly 10000 ms is still taken.
            kept.append(std::move(message));
        } else if (nowMs - message.arrivedMs > kEarlyMessageLifetimeMs) {
            if (expired)
                expired->append(std::move(message));
        } else {
            taken.append(std::move(message));
        }
    }
    m_early = std::move(kept);
    return taken;
}

int ClassroomSession::dropExpiredEarlyMessages(int64_t nowMs)
{
    const qsizetype before = m_early.size();
    m_early.removeIf([nowMs](const EarlyMessage &m) { return nowMs - m.arrivedMs > kEarlyMessageLifetimeMs; });
    return static_cast<int>(before - m_early.size());
}
