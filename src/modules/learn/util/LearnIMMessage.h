#pragma once
// One remote stroke held for a page that has no drawing layer yet, with its values as received.

#include <QList>
#include <QString>

#include <cstdint>

class LearnIMMessage
{
public:
    QString senderId;
    int64_t atPage = 0;      // 1-based, as received
    int64_t color = 0;       // packed
    QList<uint64_t> ptArray; // packed
};
