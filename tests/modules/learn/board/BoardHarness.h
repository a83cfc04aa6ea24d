#pragma once
// A stand-in for the board in tests: one page scroll view with a paint view laid over the PDF
// controller's shown page, rebuilt for each page the controller turns to.

#include "modules/learn/board/LearnPDFPageChangeDelegate.h"
#include "modules/learn/board/LearnPDFView.h"
#include "modules/learn/board/LearnPaintView.h"
#include "modules/learn/board/LearnScrollView.h"
#include "modules/learn/board/PVPDFController.h"

#include <QObject>
#include <QPointer>

namespace boardtest {

class BoardHarness : public QObject, public LearnPDFPageChangeDelegate, public ScrollerVisibleByMouseDelegate
{
public:
    explicit BoardHarness(PVPDFController *controller) : m_controller(controller)
    {
        m_controller->pageChangeDelegate = this;
    }

    LearnScrollView *scroll() const { return m_scroll; }
    LearnPaintView *paintView() const { return m_paint; }

    // Lays a fresh page board over the shown page.
    void build()
    {
        delete m_scroll;
        const std::optional<QRectF> frame = m_controller->pageFrame();
        if (!frame)
            return;
        m_scroll = new LearnScrollView(m_controller);
        m_scroll->setGeometry(m_controller->rect());
        m_scroll->pdfView = m_controller->pdfView();
        auto *container = new QWidget;
        m_scroll->setDocumentView(container);
        const double scale = m_controller->pdfView()->scaleFactor();
        m_paint = new LearnPaintView(m_controller->session(), *frame, QSizeF(m_controller->size()), m_controller->pdfInitialOffset(), scale,
                                     m_controller->currentPageIndex(), container);
        m_paint->scroll = m_scroll;
        m_paint->pdfView = m_controller->pdfView();
        m_paint->allowDrawing = true;
        m_paint->displayCursor = true;
        m_scroll->show();
        m_paint->scale(scale, *frame);
        m_scroll->scrollerDelegate = this;
    }

    void pageChangedWithOldpage(int, int) override { build(); }
    void scrollerChanged() override
    {
        if (m_paint)
            if (const auto frame = m_controller->pageFrame())
                m_paint->scale(m_controller->pdfView()->scaleFactor(), *frame);
    }

private:
    PVPDFController *m_controller;
    QPointer<LearnScrollView> m_scroll;
    QPointer<LearnPaintView> m_paint;
};

} // namespace boardtest
