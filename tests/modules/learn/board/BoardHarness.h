#pragma once
// The board's page layers (LearnPageBoards) over a PDF controller on its own, as the board has
// them: a layer for each page the controller turns to, the pen on.

#include "modules/learn/board/LearnPDFPageChangeDelegate.h"
#include "modules/learn/board/LearnPageBoards.h"
#include "modules/learn/board/LearnPaintView.h"
#include "modules/learn/board/PVPDFController.h"

#include <QObject>

namespace boardtest {

class BoardHarness : public QObject, public LearnPDFPageChangeDelegate
{
public:
    explicit BoardHarness(PVPDFController *controller) : m_pages(controller->session(), controller, controller)
    {
        controller->pageChangeDelegate = this;
        m_pages.setPenSelect(true);
    }

    LearnPageBoards &pages() { return m_pages; }
    // The shown page's layer.
    LearnPaintView *paintView() const { return m_pages.shownLayer(); }

    void pageChangedWithOldpage(int oldPage, int page) override { m_pages.newPageWithOldPage(oldPage, page); }

private:
    LearnPageBoards m_pages;
};

} // namespace boardtest
