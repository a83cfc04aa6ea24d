#pragma once
// Told when the courseware document is ready (kept for the board; the controller never calls it).

class LearnPDFReadyDelegate
{
public:
    virtual ~LearnPDFReadyDelegate() = default;
    virtual void pdfReady() {}
};
