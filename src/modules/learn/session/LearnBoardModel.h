#pragma once
// What the class leaves on the courseware's pages, without widgets, and the one writer of it: the
// number of pages of the document on show (which pages a received message may name), per page
// the items its drawing layer shows (strokes and texts of both sides, in page fractions) and the
// remote strokes held while no layer paints that page, and how much each member has used on each
// page and in the whole class. Items change only through its operations, and each announces the
// page it changed (pageChanged). One rule orders them: what arrives is applied in arrival order,
// and an erase removes (held) or hides (shown) the earlier items of its sender on that page (of
// every member when the sender is the lesson's teacher); what arrives after it stays. The drawing
// layers only paint what is here.
//
// A member's received strokes and texts are bounded per page and per class, erased ones included
// (they are kept), so that no member can crowd out the others or grow the application without
// end. Each item counts its fixed cost as points beside its own, so that empty items are bounded
// too; a received text keeps its first 2,000 UTF-16 units, and a member's texts on a page 20,000.
// While the number of pages is unknown every page number is accepted, so a member's held items on
// all pages together stay within one page's bound; once the document is known, those held for
// pages outside it are dropped. What is beyond a bound is dropped with one log line per burst.
// The teacher's own strokes and texts are never bounded nor dropped.

#include "modules/learn/session/LearnIMMessage.h"
#include "modules/learn/session/LearnSingleDraw.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class LearnBoardModel : public QObject
{
    Q_OBJECT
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

    explicit LearnBoardModel(QObject *parent = nullptr);

    // The document's measures on show: its scale against the reference page, the height of a
    // page (texts are sent in fractions of it) and the font size of the board's texts at the
    // present zoom, one for every page.
    double pdfscale() const { return m_pdfscale; }
    void setPdfscale(double scale) { m_pdfscale = scale; }
    double pdfHeight() const { return m_pdfHeight; }
    void setPdfHeight(double height) { m_pdfHeight = height; }
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size) { m_fontSize = size; }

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
    // ---- the items ----
    // Whether a layer paints the page (0-based index): its items are shown, not held.
    bool isPageOpen(int64_t pageIndex) const { return m_shown.contains(pageIndex); }
    // A received stroke, admitted: shown on its page when a layer paints it (the new item is
    // answered), else held (nothing answered; dropped when the hold refuses it).
    LearnSingleDrawRef addStroke(const QString &memberId, LearnIMWire::Stroke stroke);
    // Holds a stroke under its page index; false (nothing held, what it counted released) for a
    // page outside the document, or while the number of pages is unknown for a sender whose held
    // strokes fill one page's bound.
    bool hold(const LearnIMMessage &message);
    // Shows an item on a page (a text, received or the teacher's own, or a finished stroke).
    void addItem(int64_t pageIndex, LearnSingleDrawRef item);
    // Adds a point to the teacher's stroke while it is drawn; the stroke is shown on the page
    // from its first point.
    void extendStroke(int64_t pageIndex, const LearnSingleDrawRef &stroke, const QPointF &point);
    // The held strokes of a page in arrival order, leaving an empty list under the index; nothing
    // when the index has no entry.
    std::optional<QList<LearnIMMessage>> take(int64_t pageIndex);
    // The held strokes by page index, in arrival order.
    const QMap<int64_t, QList<LearnIMMessage>> &held() const { return m_held; }
    // The items a page's layer shows, in painting order (an empty list for a page without items).
    const QList<LearnSingleDrawRef> &draws(int64_t pageIndex) const;
    // A layer now paints the page: it shows the strokes held for it, moved over as they are, and
    // nothing a former layer of the page showed.
    const QList<LearnSingleDrawRef> &openPage(int64_t pageIndex);
    // No layer paints the page any more: what it showed goes, and what arrives for it is held.
    void closePage(int64_t pageIndex);
    // An erase of the page by `senderId` (by every member when none is given): removes the
    // strokes held for it and hides the items shown on it that arrived before.
    void erase(int64_t pageIndex, const std::optional<QString> &senderId = std::nullopt);
    // Drops every item and what each member has used; the pages painted stay so.
    void clear();
    // Strokes held on all pages.
    int count() const;

    // What a member has used: items, points (fixed costs included) and text units on one page,
    // points in the class, and the items and points held for pages without a layer.
    int64_t strokesOf(const QString &memberId, int64_t pageIndex) const;
    int64_t pointsOf(const QString &memberId, int64_t pageIndex) const;
    int64_t textUnitsOf(const QString &memberId, int64_t pageIndex) const;
    int64_t pointsOf(const QString &memberId) const;
    int64_t heldStrokesOf(const QString &memberId) const;
    int64_t heldPointsOf(const QString &memberId) const;

signals:
    // The items of a page (0-based index) changed: added, extended, shown, hidden or dropped.
    void pageChanged(int64_t pageIndex);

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

    // Page index to the strokes held for it, and to the items its layer shows.
    QMap<int64_t, QList<LearnIMMessage>> m_held;
    QMap<int64_t, QList<LearnSingleDrawRef>> m_shown;
    int64_t m_pageCount = 0;
    double m_pdfscale = 1.0;
    double m_pdfHeight = 1.0;
    double m_fontSize = 14.0;
    QHash<QString, Member> m_members;
    Clock m_clock;
};
