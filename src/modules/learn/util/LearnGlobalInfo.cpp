#include "modules/learn/util/LearnGlobalInfo.h"

#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/utils/logger/Log.h"

LearnGlobalInfo *LearnGlobalInfo::instance()
{
    static LearnGlobalInfo *const info = [] {
        auto *created = new LearnGlobalInfo;
        NotificationCenter::instance().addObserver(NotificationName::LearningClassClosed,
                                                   [created](const Notification &) { created->clearHeldStrokes(); });
        return created;
    }();
    return info;
}

bool LearnGlobalInfo::isPageInDocument(int64_t wirePage) const
{
    return wirePage >= 1 && (pageCount <= 0 || wirePage <= pageCount);
}

bool LearnGlobalInfo::holdStroke(const LearnIMMessage &message)
{
    if (!isPageInDocument(message.atPage)) {
        logWarning(QStringLiteral("held stroke dropped, page %1 is not in the document").arg(message.atPage));
        return false;
    }
    if (heldStrokeCount() >= kMaxHeldStrokes) {
        logWarning(QStringLiteral("held stroke dropped, %1 strokes are held already").arg(kMaxHeldStrokes));
        return false;
    }
    unHandledHighlightMessages[message.atPage - 1].append(message);
    return true;
}

std::optional<QList<LearnIMMessage>> LearnGlobalInfo::takeHeldStrokes(int64_t pageIndex)
{
    auto it = unHandledHighlightMessages.find(pageIndex);
    if (it == unHandledHighlightMessages.end())
        return std::nullopt;
    QList<LearnIMMessage> held;
    held.swap(*it);
    return held;
}

void LearnGlobalInfo::eraseHeldStrokes(int64_t pageIndex)
{
    auto it = unHandledHighlightMessages.find(pageIndex);
    if (it != unHandledHighlightMessages.end())
        it->clear();
}

void LearnGlobalInfo::clearHeldStrokes()
{
    unHandledHighlightMessages.clear();
}

int LearnGlobalInfo::heldStrokeCount() const
{
    qsizetype count = 0;
    for (const auto &list : unHandledHighlightMessages)
        count += list.size();
    return static_cast<int>(count);
}
