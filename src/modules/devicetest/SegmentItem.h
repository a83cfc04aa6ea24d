#pragma once
// One step of the wizard with the teacher's last verdict, and the one step list of the process.

#include "modules/devicetest/DeviceTestingProtocol.h"

#include <QHash>
#include <QList>

class SegmentItem
{
public:
    explicit SegmentItem(SegmentItemType type, bool usable = false) : m_type(type), usable(usable) {}
    SegmentItemType type() const { return m_type; }

private:
    SegmentItemType m_type;

public:
    bool usable = false;
};

// The four steps (player, microPhone, camera, report), made once; verdicts stay between wizards.
QList<SegmentItem *> &segmentItems();
// The verdicts of the steps other than report.
QHash<SegmentItemType, bool> segmentResults(const QList<SegmentItem *> &items);
