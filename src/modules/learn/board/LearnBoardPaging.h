#pragma once
// The board's paging and zoom: the courseware tool bar's buttons and page indicator, the arrow
// keys, a page turned by the PDF view, and the page kept in its place when the board is resized.
// It reports each page the teacher turns to; the page layers follow.

#include <QObject>
#include <QPointer>
#include <QSizeF>

class LearnPDFToolBar;
class LearnPageBoards;
class LearnPagingKeys;
class PVPDFController;
class QWidget;

class LearnBoardPaging : public QObject
{
    Q_OBJECT
public:
    // `board`: the widget the tool bar and the keys belong to.
    explicit LearnBoardPaging(QWidget *board);

    LearnPDFToolBar *toolbar() const { return m_toolbar; }
    LearnPagingKeys *keys() const { return m_keys; }
    void setPages(PVPDFController *pdfController, LearnPageBoards *pages);

    void goPrevious() { turnPage(false); }
    void goNext() { turnPage(true); }
    void zoomOut();
    void zoomIn();
    void reset();
    void updatePageIndicator();
    // The PDF view went from `oldpage` to `newpage` itself.
    void pageChangedWithOldpage(int oldpage, int newpage);
    // The board's size changed to `current`; the first size is only remembered.
    void windowResize(const QSizeF &current);
    QSizeF previousSize() const { return m_previousSize; }
    void setPreviousSize(const QSizeF &size) { m_previousSize = size; }
    // Sets the tool bar at the bottom middle of a board of this size.
    void place(const QSize &boardSize);

signals:
    // The teacher turned to this page (0-based).
    void pageTurned(int page);

private:
    void turnPage(bool forward);

    QPointer<PVPDFController> m_pdfController;
    LearnPageBoards *m_pages = nullptr;
    LearnPDFToolBar *m_toolbar;
    LearnPagingKeys *m_keys;
    QSizeF m_previousSize{0, 0};
};
