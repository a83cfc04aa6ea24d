/*
 * Keeps the courseware view, the page text on the tool bar and the paint layers in step through
 * page turns, zooming and resizing. The keys end in turnPage, which moves the view first and then
 * gives the layers the old and new index. Turns made by the view itself arrive through
 * pageChangedWithOldpage, which updates the same two followers but emits no pageTurned. setPages
 * has to supply the controller and the layers before these calls have anything to act on.
 */
#include "modules/learn/board/LearnBoardPaging.h"

#include "modules/learn/board/LearnPDFToolBar.h"
#include "modules/learn/board/LearnPDFView.h"
#include "modules/learn/board/LearnPageBoards.h"
#include "modules/learn/board/LearnPagingKeys.h"
#include "modules/learn/board/LearnPaintView.h"
#include "modules/learn/board/PVPDFController.h"

#include <QWidget>

namespace {
constexpr int kToolBarBottom = 10;
} // namespace

LearnBoardPaging::LearnBoardPaging(QWidget *board)
    : QObject(board)
    , m_toolbar(new LearnPDFToolBar(board))
    , m_keys(new LearnPagingKeys(board))
{
    // Nothing in this class shows the bar again; that is left to the code that holds toolbar().
    m_toolbar->hide();
    m_keys->previous = [this] { goPrevious(); };
    m_keys->next = [this] { goNext(); };
}

void LearnBoardPaging::setPages(PVPDFController *pdfController, LearnPageBoards *pages)
{
    m_pdfController = pdfController;
    m_pages = pages;
}

void LearnBoardPaging::updatePageIndicator()
{
    if (!m_pdfController || !m_pdfController->pdfView()->document())
        return;
    const LearnPDFView *view = m_pdfController->pdfView();
    // The index is 0-based, so page 0 of 12 reads "1/12". A negative index leaves the former text
    // standing.
    if (view->currentPage() < 0)
        return;
    m_toolbar->setPageNum(QStringLiteral("%1/%2").arg(view->currentPage() + 1).arg(view->pageCount()));
}

void LearnBoardPaging::turnPage(bool forward)
{
    if (!m_pdfController)
        return;
    // Has to be read before the view moves, or the layers would get the new index twice.
    const int oldPage = m_pdfController->currentPageIndex();
    if (forward)
        m_pdfController->pdfView()->goToNextPage();
    else
        m_pdfController->pdfView()->goToPreviousPage();
    updatePageIndicator();
    const int newPage = m_pdfController->currentPageIndex();
    // A directly connected slot runs here, before the layers are told of the turn.
    emit pageTurned(newPage);
    if (m_pages)
        m_pages->newPageWithOldPage(oldPage, newPage);
}

void LearnBoardPaging::zoomOut()
{
    if (m_pdfController)
        m_pdfController->pdfView()->zoomOut();
    // Comes after the zoom, so that the layers follow the new scale.
    if (m_pages)
        m_pages->notifyPaintView();
}

void LearnBoardPaging::zoomIn()
{
    if (m_pdfController)
        m_pdfController->pdfView()->zoomIn();
    if (m_pages)
        m_pages->notifyPaintView();
}

void LearnBoardPaging::reset()
{
    if (m_pdfController)
        m_pdfController->adjustPDFSize();
    if (m_pages)
        m_pages->notifyPaintView();
}

void LearnBoardPaging::pageChangedWithOldpage(int oldpage, int newpage)
{
    updatePageIndicator();
    if (m_pages)
        m_pages->newPageWithOldPage(oldpage, newpage);
}

void LearnBoardPaging::windowResize(const QSizeF &current)
{
    // A null stored size ends the call before `current` is kept, so the first size has to come in
    // through setPreviousSize.
    if (m_previousSize.isNull() || !m_pages)
        return;
    if (m_pdfController)
        if (const auto frame = m_pdfController->currentPageFrame())
            if (const auto scale = LearnPageBoards::resizedScale(m_pdfController->pdfView()->scaleFactor(),
                                                                 frame->size(), m_previousSize, current))
                m_pdfController->pdfView()->setScaleFactor(*scale);
    // Overwritten only after resizedScale has used the old size; the next resize is measured from
    // this one.
    m_previousSize = current;
    m_pages->updatePaintMinSize();
    m_pages->notifyPaintView();
}

void LearnBoardPaging::place(const QSize &boardSize)
{
    // Centred across the board, with the lower edge 10 above the bottom: at 690 on a board 700
    // high.
    m_toolbar->setGeometry((boardSize.width() - LearnPDFToolBar::kSize.width()) / 2,
                           boardSize.height() - kToolBarBottom - LearnPDFToolBar::kSize.height(),
                           LearnPDFToolBar::kSize.width(), LearnPDFToolBar::kSize.height());
    m_toolbar->raise();
}
