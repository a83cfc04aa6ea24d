/*
 * Keeps a class's board per page: held strokes wait in one map, shown items live in another, and a
 * per-member tally bounds both. Counting and holding are separate steps: admit() only counts and
 * hold() only stores, so a caller needs both for a stroke to be bounded. When a layer opens, its
 * held strokes move into the shown list without being counted again. An erase gives back the count
 * of held strokes only.
 */
#include "modules/learn/util/LearnBoardModel.h"

#include "general/utils/logger/Log.h"
#include "general/utils/MonotonicClock.h"

#include <algorithm>

namespace {
// What a held stroke counts against its sender.
int64_t pointsOfMessage(const LearnIMMessage &message)
{
    return message.stroke.points.size();
}
} // namespace

LearnBoardModel::LearnBoardModel() : m_clock(monotonicMs) {}

bool LearnBoardModel::isPageInDocument(int64_t wirePage) const
{
    // With 5 pages, 1 to 5 pass; with the count unknown, every number from 1 up passes.
    return wirePage >= 1 && (pageCount <= 0 || wirePage <= pageCount);
}

bool LearnBoardModel::admit(const QString &memberId, int64_t pageIndex, int64_t points)
{
    // A negative size must not lower the tallies and so widen the member's bounds.
    points = std::max<int64_t>(points, 0);
    Member &member = m_members[memberId];
    Usage &page = member.pages[pageIndex];
    // All three bounds are tested before anything is counted, so a refused item leaves the tallies
    // as they were. Reaching a bound exactly is allowed: the 20000th stroke on a page passes, the
    // next does not.
    if (page.strokes + 1 <= kMaxStrokesPerMemberOnPage && page.points + points <= kMaxPointsPerMemberOnPage
        && member.points + points <= kMaxPointsPerMemberInClass) {
        ++page.strokes;
        page.points += points;
        member.points += points;
        return true;
    }
    const int64_t now = m_clock();
    // Drops at 0, 4000, 9000 and 12000 ms write lines at 0 and 12000, the second reporting 2
    // dropped in between. The window runs from the last line, not from the last drop, so steady
    // drops still log about every ten seconds.
    if (member.lastDropLineMs && now - *member.lastDropLineMs < kDropBurstMs) {
        ++member.droppedSinceLine;
        return false;
    }
    const int64_t before = member.droppedSinceLine;
    member.lastDropLineMs = now;
    member.droppedSinceLine = 0;
    logWarning(QStringLiteral("board items from %1 dropped: over their bound on page %2 (%3 strokes, %4 points "
                              "there, %5 points in the class; %6 dropped since the previous line)")
                   .arg(memberId, QString::number(pageIndex + 1), QString::number(page.strokes),
                        QString::number(page.points), QString::number(member.points), QString::number(before)));
    return false;
}

void LearnBoardModel::release(const QString &memberId, int64_t pageIndex, int64_t points)
{
    auto member = m_members.find(memberId);
    if (member == m_members.end())
        return;
    auto page = member->pages.find(pageIndex);
    if (page == member->pages.end())
        return;
    // Floored at zero, since hold() also accepts strokes that admit() has not counted.
    page->strokes = std::max<int64_t>(page->strokes - 1, 0);
    page->points = std::max<int64_t>(page->points - points, 0);
    member->points = std::max<int64_t>(member->points - points, 0);
}

bool LearnBoardModel::hold(const LearnIMMessage &message)
{
    const int64_t atPage = message.stroke.page;
    if (!isPageInDocument(atPage)) {
        logWarning(QStringLiteral("held stroke dropped, page %1 is not in the document").arg(atPage));
        return false;
    }
    // Wire pages start at 1 and the maps at 0: page 3 is stored under index 2.
    byPage[atPage - 1].append(message);
    return true;
}

QList<LearnSingleDrawRef> &LearnBoardModel::openPage(int64_t pageIndex)
{
    // The reference stays valid through the refill because take() changes only the held map.
    QList<LearnSingleDrawRef> &shown = shownByPage[pageIndex];
    shown.clear();
    if (std::optional<QList<LearnIMMessage>> held = take(pageIndex)) {
        shown.reserve(held->size());
        for (LearnIMMessage &message : *held)
            shown.append(LearnSingleDraw::line(message.senderId, std::move(message.stroke)));
    }
    return shown;
}

std::optional<QList<LearnIMMessage>> LearnBoardModel::take(int64_t pageIndex)
{
    auto it = byPage.find(pageIndex);
    if (it == byPage.end())
        return std::nullopt;
    QList<LearnIMMessage> held;
    // Swapping empties the entry without copying and keeps its key, so a second take returns an
    // empty list, not nullopt.
    held.swap(*it);
    return held;
}

void LearnBoardModel::erase(int64_t pageIndex, const std::optional<QString> &senderId)
{
    // Shown items are hidden, not removed: they stay counted against their sender.
    if (const auto shown = shownByPage.find(pageIndex); shown != shownByPage.end())
        for (const LearnSingleDrawRef &item : std::as_const(*shown))
            if (!senderId || item->uid == *senderId)
                item->enableDraw = false;
    auto it = byPage.find(pageIndex);
    if (it == byPage.end())
        return;
    // Removed, not hidden: what they counted against their sender is free again.
    it->removeIf([&](const LearnIMMessage &message) {
        if (senderId && message.senderId != *senderId)
            return false;
        // The sender's own tally is reduced, even when the erase covers every member.
        release(message.senderId, pageIndex, pointsOfMessage(message));
        return true;
    });
}

void LearnBoardModel::clear()
{
    // The page count, the document's measures and the clock stay as they are.
    byPage.clear();
    shownByPage.clear();
    m_members.clear();
}

int LearnBoardModel::count() const
{
    // Held strokes only; items already shown are not included.
    qsizetype total = 0;
    for (const auto &list : byPage)
        total += list.size();
    return static_cast<int>(total);
}

int64_t LearnBoardModel::strokesOf(const QString &memberId, int64_t pageIndex) const
{
    const auto member = m_members.constFind(memberId);
    // Lookups here add no entry for an unknown member or page, unlike the indexing in admit().
    return member == m_members.cend() ? 0 : member->pages.value(pageIndex).strokes;
}

int64_t LearnBoardModel::pointsOf(const QString &memberId, int64_t pageIndex) const
{
    const auto member = m_members.constFind(memberId);
    return member == m_members.cend() ? 0 : member->pages.value(pageIndex).points;
}

int64_t LearnBoardModel::pointsOf(const QString &memberId) const
{
    const auto member = m_members.constFind(memberId);
    return member == m_members.cend() ? 0 : member->points;
}
