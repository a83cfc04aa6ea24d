#pragma once
// Receiver of the courseware tool bar's clicks; every operation is optional.

class LearnPDFToolBarDelegate
{
public:
    virtual ~LearnPDFToolBarDelegate() = default;
    virtual void zoomOut() {}
    virtual void zoomIn() {}
    virtual void reset() {}
    virtual void goPrevious() {}
    virtual void goNext() {}
};
