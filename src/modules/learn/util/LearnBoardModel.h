#pragma once
// What the class leaves on the courseware's pages, without widgets: the number of pages of the
// document on show (which pages a received message may name), per page the items its drawing layer
// shows (strokes and texts of both sides, in page fractions) and the remote strokes held until that
// layer exists, and how much each member has left on each page and in the whole class. One rule
// orders them: what arrives is applied in arrival order, and an erase removes (held) or hides
// (shown) the earlier items of its sender on that page (of every member when the sender is the
// lesson's teacher); what arrives after it stays. The drawing layers only paint what is here.
//
// A member's strokes and texts are bounded per page and per class, erased ones included (they
// are kept), so that no member can crowd out the others or grow the application without end.
// What is beyond the bound is dropped with one log line per burst.

#include "modules/learn/util/LearnIMMessage.h"
#include "modules/learn/util/LearnSingleDraw.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class LearnBoardModel
{
public:
    static constexpr int64_t kMaxStrokesPerMemberOnPage = 20000;
    static constexpr int64_t kMaxPointsPerMemberOnPage = 2000000;
    static constexpr int64_t kMaxPointsPerMemberInClass = 4000000;
    // Drops of one member closer together than this are one burst: one log line.
    static constexpr int64_t kDropBurstMs = 10000;

    // Milliseconds on a monotonic clock.
    using Clock = std::function<int64_t()>;

    LearnBoardModel();

    // Page index (0-based) to the strokes held for it, in arrival order.
    QMap<int64_t, QList<LearnIMMessage>> byPage;
    // Page index (0-based) to the items its layer shows, in painting order.
    QMap<int64_t, QList<LearnSingleDrawRef>> shownByPage;
    // Pages of the document on show; 0 while unknown.
    int64_t pageCount = 0;
    // The document's measures on show: its scale against the reference page, the height of a
    // page (texts are sent in fractions of it) and the font size of the board's texts at the
    // present zoom.
    double pdfscale = 1.0;
    double pdfHeight = 1.0;
    double fontSize = 14.0;

    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Whether a 1-based page number names a page of the document on show (any page from 1 while
    // the number of pages is unknown).
    bool isPageInDocument(int64_t wirePage) const;
    // Counts one received item of `points` points from `memberId` on a page (0-based index);
    // false, with a log line once a burst, when it would take the member beyond a bound.
    bool admit(const QString &memberId, int64_t pageIndex, int64_t points);
    // Holds a stroke under its page index; false (nothing held) for a page outside the document.
    bool hold(const LearnIMMessage &message);
    // The held strokes of a page in arrival order, leaving an empty list under the index; nothing
    // when the index has no entry.
    std::optional<QList<LearnIMMessage>> take(int64_t pageIndex);
    // The items a page's layer shows (an empty list for a page without items).
    QList<LearnSingleDrawRef> &draws(int64_t pageIndex) { return shownByPage[pageIndex]; }
    // A new layer for the page: it shows the strokes held for it, moved over as they are, and
    // nothing a former layer of the page showed.
    QList<LearnSingleDrawRef> &openPage(int64_t pageIndex);
    // An erase of the page by `senderId` (by every member when none is given): removes the
    // strokes held for it and hides the items shown on it that arrived before.
    void erase(int64_t pageIndex, const std::optional<QString> &senderId = std::nullopt);
    void clear();
    int count() const;

    // What a member has left: strokes and points on one page, points in the class.
    int64_t strokesOf(const QString &memberId, int64_t pageIndex) const;
    int64_t pointsOf(const QString &memberId, int64_t pageIndex) const;
    int64_t pointsOf(const QString &memberId) const;

private:
    struct Usage
    {
        int64_t strokes = 0;
        int64_t points = 0;
    };
    struct Member
    {
        QHash<int64_t, Usage> pages;
        int64_t points = 0;
        std::optional<int64_t> lastDropLineMs;
        int64_t droppedSinceLine = 0;
    };
    void release(const QString &memberId, int64_t pageIndex, int64_t points);

    QHash<QString, Member> m_members;
    Clock m_clock;
};
