#pragma once
// Told when a screen or window share starts (or switches window) and when it stops.

class LearnScreenShareDelegate
{
public:
    virtual ~LearnScreenShareDelegate() = default;

    virtual void screenBeginShare() {}
    virtual void screenStopShare() {}
};
