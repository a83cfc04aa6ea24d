#pragma once
// The timetable's one-column table. Its rows are cell views that the delegate configures and the
// view paints; a cell view is made once per identifier (from the factory registered for it) and
// reused for every row of that kind. A click selects a row only when the delegate allows it, and
// tells the delegate, which decides what the choice means.

#include <QHash>
#include <QListView>
#include <QPointer>

#include <functional>

class ScheduleTableViewDataSource;
class ScheduleTableViewDelegate;

class ScheduleTableView : public QListView
{
    Q_OBJECT
public:
    using CellFactory = std::function<QWidget *()>;

    explicit ScheduleTableView(QWidget *parent = nullptr);
    ~ScheduleTableView() override;

    // The model when it is a ScheduleTableViewDataSource, else null.
    ScheduleTableViewDataSource *dataSource() const;
    void setDataSource(ScheduleTableViewDataSource *dataSource);
    ScheduleTableViewDelegate *tableDelegate() const;
    void setTableDelegate(ScheduleTableViewDelegate *delegate);

    void registerCell(const QString &identifier, CellFactory factory);
    // The reusable cell of `identifier`, made on first use; null when nothing is registered.
    QWidget *makeViewWithIdentifier(const QString &identifier);

    // The chosen flat row, -1 for none.
    int selectedRow() const { return m_selectedRow; }
    void selectRow(int row) { m_selectedRow = row; }
    // Lays the rows out again and repaints them; the chosen row stays when it still exists.
    void reloadData();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QHash<QString, CellFactory> m_factories;
    // Parentless (painted, never shown): whoever deletes every top-level widget may delete them first.
    QHash<QString, QPointer<QWidget>> m_cells;
    int m_selectedRow = -1;
};
