#pragma once
// The rounded bar floating over a courseware PDF: zoom, zoom back, reset, previous page, the page
// indicator and next page. It logs each click and tells its delegate; the owner sizes it (336 × 36)
// and hands it the page text.

#include "general/utils/WeakDelegate.h"
#include "modules/learn/board/LearnPDFToolBarDelegate.h"

#include <QWidget>

class NSImageView;
class QLabel;

class LearnPDFToolBar : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{336, 36};
    static constexpr int kTargetSide = 26;
    static constexpr int kFirstLeft = 40;
    static constexpr int kTargetSpacing = 20;
    static constexpr int kLabelSpacing = 10;
    static constexpr int kNextSpacing = 15;
    static constexpr int kInitialLabelWidth = 46;
    static constexpr int kBackgroundColor = 0x595959;
    static constexpr double kBackgroundAlpha = 0.8;

    explicit LearnPDFToolBar(QWidget *parent = nullptr);

    NSImageView *zoomOut() const { return zoomOut_; }
    NSImageView *zoomIn() const { return zoomIn_; }
    NSImageView *reset() const { return reset_; }
    NSImageView *goPrevious() const { return goPrevious_; }
    NSImageView *goNext() const { return goNext_; }
    QLabel *pageLabel() const { return pageLabel_; }
    WeakDelegate<LearnPDFToolBarDelegate> delegate;

    void zoomOutEvent();
    void zoomInEvent();
    void resetEvent();
    void goPreviousEvent();
    void goNextEvent();
    // Shows the text unchanged and fits the label to it.
    void setPageNum(const QString &num);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutTargets();

    NSImageView *zoomOut_;
    NSImageView *zoomIn_;
    NSImageView *reset_;
    NSImageView *goPrevious_;
    NSImageView *goNext_;
    QLabel *pageLabel_;
    int labelWidth_ = kInitialLabelWidth;
};
