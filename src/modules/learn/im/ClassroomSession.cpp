/*
 * Lends the session's own share state and stroke store to the classroom user and info objects by
 * repointing their pointers, and puts their fallback state back on destruction. Messages from
 * senders not yet known wait in one list in arrival order, and their age is measured against times
 * the caller passes in.
 */
#include "modules/learn/im/ClassroomSession.h"

#include "modules/learn/util/LearnGlobalInfo.h"

ClassroomSession::ClassroomSession(LearnUser *user, LearnGlobalInfo *info) : user_(user), info_(info)
{
    if (user_)
        user_->share_ = &share_;
    if (info_) {
        // Nothing received before the class belongs to it.
        info_->between_.clear();
        info_->strokes_ = &strokes_;
    }
}

ClassroomSession::~ClassroomSession()
{
    // The pointer is reset only while it still refers to this session. If another session was
    // opened over the same user first, its state stays in place.
    if (user_ && user_->share_ == &share_) {
        user_->between_ = ClassroomShareState::afterClass();
        user_->share_ = &user_->between_;
    }
    if (info_ && info_->strokes_ == &strokes_) {
        info_->between_ = LearnHeldStrokes();
        info_->strokes_ = &info_->between_;
    }
}

void ClassroomSession::setMembers(const QStringList &userIds)
{
    members_ = QSet<QString>(userIds.begin(), userIds.end());
    // Set for an empty list too: known but empty means nobody is a member, while unknown means
    // senders may still be named.
    memberListKnown_ = true;
}

void ClassroomSession::restartLogin()
{
    // Held early messages are left alone here, so they can still be released when the new member
    // list comes.
    pending_.clear();
    members_.clear();
    memberListKnown_ = false;
}

bool ClassroomSession::holdEarlyMessage(const QString &userId, const QJsonObject &envelope, int64_t nowMs)
{
    if (early_.size() >= kMaxEarlyMessages)
        return false;
    early_.append(EarlyMessage{userId, envelope, nowMs});
    return true;
}

QList<ClassroomSession::EarlyMessage> ClassroomSession::takeEarlyMessages(int64_t nowMs,
                                                                           const std::optional<QString> &from,
                                                                           QList<EarlyMessage> *expired)
{
    QList<EarlyMessage> taken;
    QList<EarlyMessage> kept;
    for (EarlyMessage &message : early_) {
        // The sender is checked before the age, so another sender's message is kept even when it
        // has expired. A message exactly 10000 ms old is still taken; at 10001 ms it has expired.
        if (from && message.userId != *from) {
            kept.append(std::move(message));
        } else if (nowMs - message.arrivedMs > kEarlyMessageLifetimeMs) {
            if (expired)
                expired->append(std::move(message));
        } else {
            taken.append(std::move(message));
        }
    }
    early_ = std::move(kept);
    return taken;
}

int ClassroomSession::dropExpiredEarlyMessages(int64_t nowMs)
{
    const qsizetype before = early_.size();
    early_.removeIf([nowMs](const EarlyMessage &m) { return nowMs - m.arrivedMs > kEarlyMessageLifetimeMs; });
    return static_cast<int>(before - early_.size());
}
