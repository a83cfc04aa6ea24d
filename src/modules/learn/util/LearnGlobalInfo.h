#pragma once
// Classroom-wide drawing and display state shared by the board, its paint views, the text input
// and the PDF controller, and the remote strokes held until their page's drawing layer exists.

#include "modules/learn/util/LearnIMMessage.h"

#include <QColor>
#include <QList>
#include <QMap>

#include <cstdint>
#include <optional>

class LearnGlobalInfo {
public:
    // Most strokes held at once over all pages; further strokes are dropped with a warning.
    static constexpr int kMaxHeldStrokes = 2000;

    // The process's one instance, created on first use. It drops its held strokes when a class
    // closes ("LearningClassClosed").
    static LearnGlobalInfo *instance();

    QColor color = Qt::red;
    double pdfscale = 1.0;
    double pdfHeight = 1.0;
    double fontSize = 14.0;
    // Page index (0-based) to the strokes held for it, in arrival order.
    QMap<int64_t, QList<LearnIMMessage>> unHandledHighlightMessages;
    // Pages of the document on show; 0 while unknown. Pages received beyond it are dropped.
    int64_t pageCount = 0;

    // Whether a 1-based page number names a page of the document on show (any page from 1 while
    // the number of pages is unknown).
    bool isPageInDocument(int64_t wirePage) const;

    // Holds a stroke under its page index; false (nothing held) for a page outside the document
    // or when the bound is reached.
    bool holdStroke(const LearnIMMessage &message);
    // The held strokes of a page in arrival order, leaving an empty list under the index; nothing
    // when the index has no entry.
    std::optional<QList<LearnIMMessage>> takeHeldStrokes(int64_t pageIndex);
    // An erase of the page makes its held strokes void.
    void eraseHeldStrokes(int64_t pageIndex);
    // A class opens or closes: nothing held belongs to the next one.
    void clearHeldStrokes();
    int heldStrokeCount() const;
};
