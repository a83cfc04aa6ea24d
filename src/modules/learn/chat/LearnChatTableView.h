#pragma once
// The chat's one-column list: row count, heights and rows come from a data source; only the rows
// in the visible area exist, and rows that scroll out are kept for reuse under their identifier
// ("right", "left", "alert"). Clicks report the row (−1 for none), a double click the row under
// its first press; there is no selection. A list scrolled to its end stays there when it is resized.

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QVector>

#include <optional>

class LearnChatCell;
class LearnChatTableView;
class QMouseEvent;

class LearnChatTableDataSource
{
public:
    virtual ~LearnChatTableDataSource() = default;
    virtual int numberOfRowsInTableView(LearnChatTableView *table) = 0;
    virtual int heightOfRow(LearnChatTableView *table, int row) = 0;
    // The filled row; ask the table for a reusable one with makeViewWithIdentifier first.
    virtual LearnChatCell *viewForRow(LearnChatTableView *table, int row) = 0;
};

class LearnChatTableView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit LearnChatTableView(QWidget *parent = nullptr);
    ~LearnChatTableView() override;

    void setDataSource(LearnChatTableDataSource *source) { m_dataSource = source; }

    int numberOfRows() const { return static_cast<int>(m_offsets.size()) - 1; }
    // Asks the data source again for the count, the heights and the visible rows.
    void reloadData();
    // A row that scrolled out under `identifier`, or none.
    LearnChatCell *makeViewWithIdentifier(const QString &identifier);
    void scrollRowToVisible(int row);
    void scrollToEnd();

    // The row at `y` in the viewport, −1 for none; the row a view shows, −1 when it shows none.
    int rowAtPoint(int y) const;
    int rowForView(const QWidget *view) const;
    // The view of a visible row, else none.
    LearnChatCell *viewAtRow(int row) const;
    QRect rectOfRow(int row) const; // in content coordinates
    int visibleRowCount() const { return static_cast<int>(m_visible.size()); }
    int pooledViewCount() const;

signals:
    void clicked(int row);
    void doubleClicked(int row);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    void updateScrollRange();
    void layoutVisibleRows(bool refill);
    void recycle(int row);
    int rowOfDoubleClick(const QMouseEvent &event);

    LearnChatTableDataSource *m_dataSource = nullptr;
    QVector<int> m_offsets{0}; // m_offsets[i] = top of row i; the last entry is the total height
    QHash<int, QPointer<LearnChatCell>> m_visible;
    QHash<QString, QList<LearnChatCell *>> m_pool;
    // The row under the last press, and where on the screen it was.
    struct Press
    {
        int row;
        QPointF globalPosition;
    };
    std::optional<Press> m_press;
};
