/*
 * Stores early strokes by page until they are taken, with one bound shared by the whole class. A
 * stroke must name a page of the document and find room before it is stored; taking or erasing a
 * page frees its room at once.
 */
#include "modules/learn/util/LearnHeldStrokes.h"

#include "general/utils/logger/Log.h"

bool LearnHeldStrokes::isPageInDocument(int64_t wirePage) const
{
    return wirePage >= 1 && (pageCount <= 0 || wirePage <= pageCount);
}

bool LearnHeldStrokes::hold(const LearnIMMessage &message)
{
    if (!isPageInDocument(message.atPage)) {
        logWarning(QStringLiteral("held stroke dropped, page %1 is not in the document").arg(message.atPage));
        return false;
    }
    // The total over all pages counts, so 2000 strokes on one page leave no room on another.
    if (count() >= kMaxHeldStrokes) {
        logWarning(QStringLiteral("held stroke dropped, %1 strokes are held already").arg(kMaxHeldStrokes));
        return false;
    }
    byPage[message.atPage - 1].append(message);
    return true;
}

std::optional<QList<LearnIMMessage>> LearnHeldStrokes::take(int64_t pageIndex)
{
    auto it = byPage.find(pageIndex);
    if (it == byPage.end())
        return std::nullopt;
    QList<LearnIMMessage> held;
    // The key stays with an empty list, so a later take yields an empty list rather than nullopt.
    held.swap(*it);
    return held;
}

void LearnHeldStrokes::erase(int64_t pageIndex)
{
    auto it = byPage.find(pageIndex);
    if (it != byPage.end())
        it->clear();
}

void LearnHeldStrokes::clear()
{
    byPage.clear();
}

int LearnHeldStrokes::count() const
{
    qsizetype total = 0;
    for (const auto &list : byPage)
        total += list.size();
    return static_cast<int>(total);
}
