#pragma once
// Told at every layout pass of a page's scroll view.

class ScrollerVisibleByMouseDelegate
{
public:
    virtual ~ScrollerVisibleByMouseDelegate() = default;
    virtual void scrollerChanged() {}
};
