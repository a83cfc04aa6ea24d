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

class BoardHarness : public QObject, public LearnPDFPageChangeDelegate, public ScrollerVisibleByMouseDelegate {
public:
    explicit BoardHarness(PVPDFController *controller) : controller_(controller)
    {
        controller_->pageChangeDelegate = this;
    }

    LearnScrollView *scroll() const { return scroll_; }
    LearnPaintView *paintView() const { return paint_; }

    // Lays a fresh page board over the shown page.
    void build()
    {
        delete scroll_;
        const std::optional<QRectF> frame = controller_->pageFrame();
        if (!frame)
            return;
        scroll_ = new LearnScrollView(controller_);
        scroll_->setGeometry(controller_->rect());
        scroll_->pdfView = controller_->pdfView();
        auto *container = new QWidget;
        scroll_->setDocumentView(container);
        const double scale = controller_->pdfView()->scaleFactor();
        paint_ = new LearnPaintView(*frame, QSizeF(controller_->size()), controller_->pdfInitialOffset(), scale,
                                    controller_->currentPageIndex(), container);
        paint_->scroll = scroll_;
        paint_->pdfView = controller_->pdfView();
        paint_->allowDrawing = true;
        paint_->displayCursor = true;
        scroll_->show();
        paint_->scale(scale, *frame);
        scroll_->scrollerDelegate = this;
    }

    void pageChangedWithOldpage(int, int) override { build(); }
    void scrollerChanged() override
    {
        if (paint_)
            if (const auto frame = controller_->pageFrame())
                paint_->scale(controller_->pdfView()->scaleFactor(), *frame);
    }

private:
    PVPDFController *controller_;
    QPointer<LearnScrollView> scroll_;
    QPointer<LearnPaintView> paint_;
};

} // namespace boardtest
