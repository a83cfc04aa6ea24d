#pragma once
// The remote strokes of one class held until their page's drawing layer exists, and the number of
// pages of the document on show, which decides which pages a received message may name.

#include "modules/learn/util/LearnIMMessage.h"

#include <QList>
#include <QMap>

#include <cstdint>
#include <optional>

class LearnHeldStrokes
{
public:
    // Most strokes held at once over all pages; further strokes are dropped with a warning.
    static constexpr int kMaxHeldStrokes = 2000;

    // Page index (0-based) to the strokes held for it, in arrival order.
    QMap<int64_t, QList<LearnIMMessage>> byPage;
    // Pages of the document on show; 0 while unknown.
    int64_t pageCount = 0;

    // Whether a 1-based page number names a page of the document on show (any page from 1 while
    // the number of pages is unknown).
    bool isPageInDocument(int64_t wirePage) const;
    // Holds a stroke under its page index; false (nothing held) for a page outside the document
    // or when the bound is reached.
    bool hold(const LearnIMMessage &message);
    // The held strokes of a page in arrival order, leaving an empty list under the index; nothing
    // when the index has no entry.
    std::optional<QList<LearnIMMessage>> take(int64_t pageIndex);
    // An erase of the page makes its held strokes void.
    void erase(int64_t pageIndex);
    void clear();
    int count() const;
};
