#pragma once
// The rounded bar floating over a courseware PDF: zoom, zoom back, reset, previous page, the page
// indicator and next page. It logs each click and tells its delegate; the owner sizes it (336 × 36)
// and hands it the page text.

#include "general/utils/WeakDelegate.h"
#include "modules/learn/board/LearnPDFToolBarDelegate.h"

#include <QWidget>

class NSImageView;
class QLabel;

class LearnPDFToolBar : public QWidget
{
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

    NSImageView *zoomOut() const { return m_zoomOut; }
    NSImageView *zoomIn() const { return m_zoomIn; }
    NSImageView *reset() const { return m_reset; }
    NSImageView *goPrevious() const { return m_goPrevious; }
    NSImageView *goNext() const { return m_goNext; }
    QLabel *pageLabel() const { return m_pageLabel; }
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

    NSImageView *m_zoomOut;
    NSImageView *m_zoomIn;
    NSImageView *m_reset;
    NSImageView *m_goPrevious;
    NSImageView *m_goNext;
    QLabel *m_pageLabel;
    int m_labelWidth = kInitialLabelWidth;
};
