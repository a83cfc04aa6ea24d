#pragma once
// One remote stroke held for a page that has no drawing layer yet: its sender and the stroke as
// it came off the wire (its page is the 1-based page it was received for). Replay moves the stroke
// into the page's item as it is.

#include "modules/learn/im/LearnIMWireStroke.h"

#include <QString>

class LearnIMMessage
{
public:
    QString senderId;
    LearnIMWire::Stroke stroke;
};
