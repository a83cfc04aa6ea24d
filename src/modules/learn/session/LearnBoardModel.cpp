/*
 * Stores the board's items per page and charges each member for what they send. A received item is
 * charged first, by admitStroke() or admitText(); addStroke() then shows a stroke if its page has
 * an entry in m_shown, or passes it to hold(). openPage() later moves the held strokes into the
 * shown list. A held stroke is counted three times in m_members: for its page, for the class and
 * as held, and the release functions must undo the matching counts. Page numbers on the wire start
 * at 1, while the maps are keyed by an index from 0.
 */
#include "modules/learn/session/LearnBoardModel.h"

#include "general/utils/MonotonicClock.h"
#include "general/utils/logger/Log.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

namespace {
// What a held stroke counts against its sender.
int64_t pointsOfMessage(const LearnIMMessage &message)
{
    // Leaves out the fixed cost: release(), unhold() and hold() add kItemCostPoints themselves, so
    // including it here would count it twice.
    return message.stroke.points.size();
}
} // namespace

LearnBoardModel::LearnBoardModel(QObject *parent) : QObject(parent), m_clock(monotonicMs) {}

bool LearnBoardModel::isPageInDocument(int64_t wirePage) const
{
    // With 5 pages, 1 to 5 pass and 0 and 6 fail; with the count unknown, 6 passes too, but 0
    // still fails.
    return wirePage >= 1 && (m_pageCount <= 0 || wirePage <= m_pageCount);
}

QString LearnBoardModel::boundedText(const QString &text)
{
    if (text.size() <= kMaxTextUnits)
        return text;
    // Only the text's start is read for the boundary: a text may be a megabyte.
    const QString head = text.left(kMaxTextUnits + 2);
    // Two units past the limit are enough to see whether the limit splits a character. If a
    // surrogate pair takes units 1999 and 2000, position 2000 lies inside it, so the cut moves
    // back to 1999 and the text keeps 1999 units.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head);
    finder.setPosition(kMaxTextUnits);
    const qsizetype at = finder.isAtBoundary() ? kMaxTextUnits : finder.toPreviousBoundary();
    // The finder answers -1 when it finds no earlier boundary; the text then becomes empty.
    return text.left(std::max<qsizetype>(at, 0));
}

void LearnBoardModel::setPageCount(int64_t count)
{
    m_pageCount = std::max<int64_t>(count, 0);
    if (m_pageCount <= 0)
        return;
    int64_t dropped = 0;
    QList<int64_t> changed;
    // Keys are 0-based, so the first index outside a document of 5 pages is 5, which is where
    // lowerBound() starts. Shown pages are not touched.
    for (auto it = m_held.lowerBound(m_pageCount); it != m_held.end(); it = m_held.erase(it)) {
        for (const LearnIMMessage &message : std::as_const(*it)) {
            releaseHeld(it.key(), message);
            ++dropped;
        }
        if (!it->isEmpty())
            changed.append(it.key());
    }
    if (dropped > 0)
        logWarning(QStringLiteral("%1 held board items dropped: their pages are beyond the document's %2")
                       .arg(dropped)
                       .arg(m_pageCount));
    // Signalled only after the loop, so that no slot runs while m_held is being iterated and
    // erased.
    for (int64_t pageIndex : std::as_const(changed))
        emit pageChanged(pageIndex);
}

void LearnBoardModel::dropped(const QString &memberId, const std::function<QString()> &what)
{
    Member &member = m_members[memberId];
    const int64_t now = m_clock();
    // The burst is measured from the last line written, not from the last drop, so steady drops
    // still log every 10 seconds. Drops at 0, 3000, 9999 and 10000 ms write lines at 0 and 10000,
    // the second reporting 2 dropped in between. The text comes from a callback so that it is
    // built only when a line is written.
    if (member.lastDropLineMs && now - *member.lastDropLineMs < kDropBurstMs) {
        ++member.droppedSinceLine;
        return;
    }
    const int64_t before = member.droppedSinceLine;
    member.lastDropLineMs = now;
    member.droppedSinceLine = 0;
    logWarning(QStringLiteral("board items from %1 dropped: %2 (%3 dropped since the previous line)")
                   .arg(memberId, what(), QString::number(before)));
}

bool LearnBoardModel::admit(const QString &memberId, int64_t pageIndex, int64_t points, int64_t textUnits)
{
    // A stroke of 100 points costs 117, and an empty one still costs 17. release() computes the
    // same sum, so both must change together.
    const int64_t cost = std::max<int64_t>(points, 0) + kItemCostPoints;
    textUnits = std::max<int64_t>(textUnits, 0);
    Member &member = m_members[memberId];
    // A copy read with value(), so a refused item creates no page entry; the entry is made below,
    // once all four bounds hold. Reaching a bound exactly is allowed.
    const Usage page = member.pages.value(pageIndex);
    if (page.strokes + 1 <= kMaxStrokesPerMemberOnPage && page.points + cost <= kMaxPointsPerMemberOnPage
        && page.textUnits + textUnits <= kMaxTextUnitsPerMemberOnPage
        && member.points + cost <= kMaxPointsPerMemberInClass) {
        Usage &counted = member.pages[pageIndex];
        ++counted.strokes;
        counted.points += cost;
        counted.textUnits += textUnits;
        member.points += cost;
        return true;
    }
    const int64_t classPoints = member.points;
    dropped(memberId, [&] {
        return QStringLiteral("over their bound on page %1 (%2 items, %3 points, %4 text units there, %5 points in "
                              "the class)")
            .arg(QString::number(pageIndex + 1), QString::number(page.strokes), QString::number(page.points),
                 QString::number(page.textUnits), QString::number(classPoints));
    });
    return false;
}

bool LearnBoardModel::admitStroke(const QString &memberId, int64_t wirePage, int64_t points)
{
    // The largest value needs its own test, since isPageInDocument() accepts any page from 1 while
    // the count is unknown.
    if (wirePage == std::numeric_limits<int64_t>::max() || !isPageInDocument(wirePage))
        return false;
    return admit(memberId, wirePage - 1, points);
}

std::optional<QString> LearnBoardModel::admitText(const QString &memberId, int64_t wirePage, int64_t points,
                                                  const QString &text)
{
    if (wirePage == std::numeric_limits<int64_t>::max() || !isPageInDocument(wirePage))
        return std::nullopt;
    const int64_t pageIndex = wirePage - 1;
    QString kept = boundedText(text);
    // The kept text is charged twice, as points and as text units. A text cut to 2000 units and
    // sent with 1 point costs 1 + 2000 + 17 = 2018 points and 2000 units, so ten such texts fill a
    // member's text bound on the page. To give one back, release() needs the kept length in both
    // arguments.
    if (!admit(memberId, pageIndex, std::max<int64_t>(points, 0) + kept.size(), kept.size()))
        return std::nullopt;
    if (kept.size() < text.size())
        dropped(memberId, [&] {
            return QStringLiteral("the end of a text of %1 UTF-16 units on page %2, beyond %3")
                .arg(QString::number(text.size()), QString::number(pageIndex + 1), QString::number(kMaxTextUnits));
        });
    return kept;
}

// Must be given the same points and text units as the admission, without the fixed cost. A member
// or page with no record is ignored, as happens for items released after clear(), and the counts
// stop at zero.
void LearnBoardModel::release(const QString &memberId, int64_t pageIndex, int64_t points, int64_t textUnits)
{
    auto member = m_members.find(memberId);
    if (member == m_members.end())
        return;
    auto page = member->pages.find(pageIndex);
    if (page == member->pages.end())
        return;
    const int64_t cost = std::max<int64_t>(points, 0) + kItemCostPoints;
    page->strokes = std::max<int64_t>(page->strokes - 1, 0);
    page->points = std::max<int64_t>(page->points - cost, 0);
    page->textUnits = std::max<int64_t>(page->textUnits - std::max<int64_t>(textUnits, 0), 0);
    member->points = std::max<int64_t>(member->points - cost, 0);
    // An entry with nothing left is removed so that the hash does not grow with every page once
    // used. The iterator is invalid afterwards, so this has to stay last.
    if (page->strokes == 0 && page->points == 0 && page->textUnits == 0)
        member->pages.erase(page);
}

// Lowers only the held tally. take() relies on that: strokes handed over for showing stay charged
// to the page and the class.
void LearnBoardModel::unhold(const LearnIMMessage &message)
{
    auto member = m_members.find(message.senderId);
    if (member == m_members.end())
        return;
    member->held.strokes = std::max<int64_t>(member->held.strokes - 1, 0);
    member->held.points = std::max<int64_t>(member->held.points - pointsOfMessage(message) - kItemCostPoints, 0);
}

void LearnBoardModel::releaseHeld(int64_t pageIndex, const LearnIMMessage &message)
{
    release(message.senderId, pageIndex, pointsOfMessage(message));
    unhold(message);
}

// Expects a stroke that has already been admitted. Each refusal therefore releases its page and
// class charge; the held tally is raised only on success, so it needs no undoing there.
bool LearnBoardModel::hold(const LearnIMMessage &message)
{
    const int64_t atPage = message.stroke.page;
    const int64_t points = pointsOfMessage(message);
    if (!isPageInDocument(atPage)) {
        // Admitted for a page the document, known since, does not have.
        if (atPage >= 1)
            release(message.senderId, atPage - 1, points);
        dropped(message.senderId,
                [&] { return QStringLiteral("a held stroke, page %1 is not in the document").arg(atPage); });
        return false;
    }
    Member &member = m_members[message.senderId];
    const int64_t cost = points + kItemCostPoints;
    // With the count unknown a member could spread strokes over endless page numbers, each with
    // its own page bound. The held tally spans all pages and closes that gap: 20000 strokes held
    // on any mix of pages refuse the next one. Once the count is known this test is skipped,
    // though the tally is still kept.
    if (m_pageCount <= 0
        && (member.held.strokes + 1 > kMaxStrokesPerMemberOnPage
            || member.held.points + cost > kMaxPointsPerMemberOnPage)) {
        const Usage held = member.held;
        release(message.senderId, atPage - 1, points);
        dropped(message.senderId, [&] {
            return QStringLiteral("over one page's bound held while the document's pages are unknown (%1 items, %2 "
                                  "points held)")
                .arg(QString::number(held.strokes), QString::number(held.points));
        });
        return false;
    }
    ++member.held.strokes;
    member.held.points += cost;
    m_held[atPage - 1].append(message);
    emit pageChanged(atPage - 1);
    return true;
}

LearnSingleDrawRef LearnBoardModel::addStroke(const QString &memberId, LearnIMWire::Stroke stroke)
{
    // Read before the stroke is moved away below.
    const int64_t pageIndex = stroke.page - 1;
    if (!isPageOpen(pageIndex)) {
        // The answer of hold() is not passed on: the caller gets null whether the stroke was held
        // or refused.
        hold(LearnIMMessage{memberId, std::move(stroke)});
        return nullptr;
    }
    LearnSingleDrawRef item = LearnSingleDraw::line(memberId, std::move(stroke));
    m_shown[pageIndex].append(item);
    emit pageChanged(pageIndex);
    return item;
}

void LearnBoardModel::addItem(int64_t pageIndex, LearnSingleDrawRef item)
{
    if (!item)
        return;
    // Indexing creates the page's entry if there is none, and isPageOpen() goes by that entry, so
    // from here on strokes for the page are shown rather than held.
    m_shown[pageIndex].append(std::move(item));
    emit pageChanged(pageIndex);
}

void LearnBoardModel::extendStroke(int64_t pageIndex, const LearnSingleDrawRef &stroke, const QPointF &point)
{
    if (!stroke)
        return;
    stroke->stroke.points.append(point);
    // Shown from its first point.
    if (stroke->stroke.points.size() == 1)
        m_shown[pageIndex].append(stroke);
    emit pageChanged(pageIndex);
}

const QList<LearnSingleDrawRef> &LearnBoardModel::draws(int64_t pageIndex) const
{
    static const QList<LearnSingleDrawRef> kNone;
    // Looked up without operator[], which would add an entry and make the page count as open.
    const auto shown = m_shown.constFind(pageIndex);
    return shown == m_shown.cend() ? kNone : *shown;
}

const QList<LearnSingleDrawRef> &LearnBoardModel::openPage(int64_t pageIndex)
{
    QList<LearnSingleDrawRef> &shown = m_shown[pageIndex];
    shown.clear();
    // When strokes were held, pageChanged goes out twice: from take(), with the shown list still
    // empty, and again below once it is filled.
    if (std::optional<QList<LearnIMMessage>> held = take(pageIndex)) {
        shown.reserve(held->size());
        for (LearnIMMessage &message : *held)
            shown.append(LearnSingleDraw::line(message.senderId, std::move(message.stroke)));
    }
    emit pageChanged(pageIndex);
    return shown;
}

std::optional<QList<LearnIMMessage>> LearnBoardModel::take(int64_t pageIndex)
{
    auto it = m_held.find(pageIndex);
    if (it == m_held.end())
        return std::nullopt;
    QList<LearnIMMessage> held;
    // The swap leaves an empty list under the index, so a second take() answers an empty list, not
    // nullopt.
    held.swap(*it);
    // No longer held: they count as the page's items.
    for (const LearnIMMessage &message : std::as_const(held))
        unhold(message);
    if (!held.isEmpty())
        emit pageChanged(pageIndex);
    return held;
}

void LearnBoardModel::erase(int64_t pageIndex, const std::optional<QString> &senderId)
{
    // Shown items are hidden, not removed: they stay counted against their sender.
    if (const auto shown = m_shown.find(pageIndex); shown != m_shown.end())
        for (const LearnSingleDrawRef &item : std::as_const(*shown))
            if (!senderId || item->uid == *senderId)
                item->enableDraw = false;
    // Removed, not hidden: what they counted against their sender is free again.
    if (auto it = m_held.find(pageIndex); it != m_held.end())
        it->removeIf([&](const LearnIMMessage &message) {
            if (senderId && message.senderId != *senderId)
                return false;
            // Releasing inside the predicate is sound because it changes only m_members, not the
            // list being filtered, and removeIf() tests each message once.
            releaseHeld(pageIndex, message);
            return true;
        });
    emit pageChanged(pageIndex);
}

void LearnBoardModel::closePage(int64_t pageIndex)
{
    // Removing the entry is what sends later strokes to hold(). What the shown items counted stays
    // charged to their senders.
    if (m_shown.remove(pageIndex) > 0)
        emit pageChanged(pageIndex);
}

void LearnBoardModel::clear()
{
    QList<int64_t> pages = m_shown.keys();
    // Pages that are also shown are skipped, so each page is signalled once. The list is gathered
    // before the maps are emptied.
    for (auto it = m_held.cbegin(); it != m_held.cend(); ++it)
        if (!it->isEmpty() && !m_shown.contains(it.key()))
            pages.append(it.key());
    m_held.clear();
    // Only the lists are emptied; the keys stay, which keeps the pages open.
    for (QList<LearnSingleDrawRef> &shown : m_shown)
        shown.clear();
    m_members.clear();
    for (int64_t pageIndex : std::as_const(pages))
        emit pageChanged(pageIndex);
}

int LearnBoardModel::count() const
{
    qsizetype total = 0;
    for (const auto &list : m_held)
        total += list.size();
    return static_cast<int>(total);
}

int64_t LearnBoardModel::strokesOf(const QString &memberId, int64_t pageIndex) const
{
    const auto member = m_members.constFind(memberId);
    // Neither lookup adds a record, so asking about an unknown member or page answers 0 and leaves
    // no trace; the getters below work alike.
    return member == m_members.cend() ? 0 : member->pages.value(pageIndex).strokes;
}

int64_t LearnBoardModel::pointsOf(const QString &memberId, int64_t pageIndex) const
{
    const auto member = m_members.constFind(memberId);
    return member == m_members.cend() ? 0 : member->pages.value(pageIndex).points;
}

int64_t LearnBoardModel::textUnitsOf(const QString &memberId, int64_t pageIndex) const
{
    const auto member = m_members.constFind(memberId);
    return member == m_members.cend() ? 0 : member->pages.value(pageIndex).textUnits;
}

int64_t LearnBoardModel::pointsOf(const QString &memberId) const
{
    const auto member = m_members.constFind(memberId);
    return member == m_members.cend() ? 0 : member->points;
}

int64_t LearnBoardModel::heldStrokesOf(const QString &memberId) const
{
    const auto member = m_members.constFind(memberId);
    return member == m_members.cend() ? 0 : member->held.strokes;
}

int64_t LearnBoardModel::heldPointsOf(const QString &memberId) const
{
    const auto member = m_members.constFind(memberId);
    return member == m_members.cend() ? 0 : member->held.points;
}
