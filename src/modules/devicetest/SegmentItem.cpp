/*
 * Holds the process-wide step list and collects its verdicts by step type.
 */
#include "modules/devicetest/SegmentItem.h"

QList<SegmentItem *> &segmentItems()
{
    // Built on the first call; later callers share the same items, so a verdict set through one is
    // seen by the next.
    static QList<SegmentItem *> items{
        new SegmentItem(SegmentItemType::player), new SegmentItem(SegmentItemType::microPhone),
        new SegmentItem(SegmentItemType::camera), new SegmentItem(SegmentItemType::report)};
    return items;
}

QHash<SegmentItemType, bool> segmentResults(const QList<SegmentItem *> &items)
{
    QHash<SegmentItemType, bool> results;
    for (const SegmentItem *item : items) {
        if (item->type() != SegmentItemType::report)
            results.insert(item->type(), item->usable);
    }
    return results;
}
