#pragma once
// Told of every page turn of the courseware, with 0-based page indexes.

class LearnPDFPageChangeDelegate
{
public:
    virtual ~LearnPDFPageChangeDelegate() = default;
    virtual void pageChangedWithOldpage(int /*oldpage*/, int /*newpage*/) {}
};
