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
// Each item counts its fixed cost as points beside its own, so that empty items are bounded too;
// a received text keeps its first 2,000 UTF-16 units, and a member's texts on a page 20,000.
// While the number of pages is unknown every page number is accepted, so a member's held items on
// all pages together stay within one page's bound; once the document is known, those held for
// pages outside it are dropped. What is beyond a bound is dropped with one log line per burst.

#include "modules/learn/session/LearnIMMessage.h"
#include "modules/learn/session/LearnSingleDraw.h"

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
    // What an item holds besides its points (272 bytes), in points of 16 bytes.
    static constexpr int64_t kItemCostPoints = 17;
    // UTF-16 units a received text keeps, and a member's texts on one page together.
    static constexpr qsizetype kMaxTextUnits = 2000;
    static constexpr int64_t kMaxTextUnitsPerMemberOnPage = 20000;
    // Drops of one member closer together than this are one burst: one log line.
    static constexpr int64_t kDropBurstMs = 10000;

    // Milliseconds on a monotonic clock.
    using Clock = std::function<int64_t()>;

    LearnBoardModel();

    // Page index (0-based) to the strokes held for it, in arrival order.
    QMap<int64_t, QList<LearnIMMessage>> byPage;
    // Page index (0-based) to the items its layer shows, in painting order.
    QMap<int64_t, QList<LearnSingleDrawRef>> shownByPage;
    // The document's measures on show: its scale against the reference page, the height of a
    // page (texts are sent in fractions of it) and the font size of the board's texts at the
    // present zoom.
    double pdfscale = 1.0;
    double pdfHeight = 1.0;
    double fontSize = 14.0;

    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Pages of the document on show; 0 while unknown. Setting a number drops the strokes held for
    // pages beyond it (one log line) and frees what they counted.
    int64_t pageCount() const { return m_pageCount; }
    void setPageCount(int64_t count);
    // The text a received text keeps: at most kMaxTextUnits, cut at the last character boundary
    // at or before them.
    static QString boundedText(const QString &text);

    // Whether a 1-based page number names a page of the document on show (any page from 1 while
    // the number of pages is unknown).
    bool isPageInDocument(int64_t wirePage) const;
    // Counts one received item of `points` points (and `textUnits` of text) from `memberId` on a
    // page (0-based index), its fixed cost added; false, with a log line once a burst, when it
    // would take the member beyond a bound.
    bool admit(const QString &memberId, int64_t pageIndex, int64_t points, int64_t textUnits = 0);
    // What arrives for the board, on receipt: a stroke of `points` points, or a text, for a 1-based
    // page, checked against the document and then counted. A text answers what it keeps of `text`
    // (a cut is logged once a burst); nothing when dropped.
    bool admitStroke(const QString &memberId, int64_t wirePage, int64_t points);
    std::optional<QString> admitText(const QString &memberId, int64_t wirePage, int64_t points, const QString &text);
    // Gives back what an admitted item counted when it is dropped after all.
    void release(const QString &memberId, int64_t pageIndex, int64_t points, int64_t textUnits = 0);
    // Holds a stroke under its page index; false (nothing held, what it counted released) for a
    // page outside the document, or while the number of pages is unknown for a sender whose held
    // strokes fill one page's bound.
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

    // What a member has used: items, points (fixed costs included) and text units on one page,
    // points in the class, and the items and points held for pages without a layer.
    int64_t strokesOf(const QString &memberId, int64_t pageIndex) const;
    int64_t pointsOf(const QString &memberId, int64_t pageIndex) const;
    int64_t textUnitsOf(const QString &memberId, int64_t pageIndex) const;
    int64_t pointsOf(const QString &memberId) const;
    int64_t heldStrokesOf(const QString &memberId) const;
    int64_t heldPointsOf(const QString &memberId) const;

private:
    struct Usage
    {
        int64_t strokes = 0;
        int64_t points = 0;
        int64_t textUnits = 0;
    };
    struct Member
    {
        QHash<int64_t, Usage> pages;
        int64_t points = 0;
        Usage held;
        std::optional<int64_t> lastDropLineMs;
        int64_t droppedSinceLine = 0;
    };
    // Logs `what` was dropped from the member, once a burst.
    void dropped(const QString &memberId, const std::function<QString()> &what);
    void unhold(const LearnIMMessage &message);
    void releaseHeld(int64_t pageIndex, const LearnIMMessage &message);

    int64_t m_pageCount = 0;
    QHash<QString, Member> m_members;
    Clock m_clock;
};
