#pragma once
// The place of a row in the timetable: the day (section) and the row inside it, where row 0 is the
// day's date row and row k >= 1 its k-th slot (or its empty-day row).

#include <QtGlobal>

struct NSIndexPath
{
    qint64 section = 0;
    qint64 row = 0;

    bool operator==(const NSIndexPath &other) const = default;
};
