/*
 * Extends a list view with cells looked up by identifier and with a chosen row of its own, kept
 * apart from Qt's selection model. The data source is the view's model and the table delegate its
 * item delegate, so both are found again by casting what Qt holds. A left click goes from hit test
 * to the delegate's permission, then into m_selectedRow, and last to the delegate, which reads the
 * row back.
 */
#include "modules/master/ScheduleTableView.h"

#include "modules/master/ScheduleTableViewDataSource.h"
#include "modules/master/ScheduleTableViewDelegate.h"

#include <QMouseEvent>
#include <QScrollBar>

ScheduleTableView::ScheduleTableView(QWidget *parent) : QListView(parent)
{
    setObjectName(QStringLiteral("ScheduleTableView"));
    // Qt's selection stays off because the highlight is part of the cell the delegate paints.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Date, slot and empty-day rows have their own heights; with uniform sizes the view would
    // measure one row and use it for all.
    setUniformItemSizes(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(10);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(false);
    viewport()->setAutoFillBackground(false);
    // A thin bar that does not look like a control of its own.
    setStyleSheet(QStringLiteral(
        "QListView { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(47, 50, 68, 0.25); border-radius: 3px; min-height: 30px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
}

// The cells have no parent to delete them. A cell destroyed earlier has left a null QPointer, and
// deleting null does nothing.
ScheduleTableView::~ScheduleTableView()
{
    for (const QPointer<QWidget> &cell : std::as_const(m_cells))
        delete cell.data();
}

ScheduleTableViewDataSource *ScheduleTableView::dataSource() const
{
    return qobject_cast<ScheduleTableViewDataSource *>(model());
}

void ScheduleTableView::setDataSource(ScheduleTableViewDataSource *dataSource)
{
    setModel(dataSource);
}

ScheduleTableViewDelegate *ScheduleTableView::tableDelegate() const
{
    return qobject_cast<ScheduleTableViewDelegate *>(itemDelegate());
}

void ScheduleTableView::setTableDelegate(ScheduleTableViewDelegate *delegate)
{
    setItemDelegate(delegate);
}

void ScheduleTableView::registerCell(const QString &identifier, CellFactory factory)
{
    m_factories.insert(identifier, std::move(factory));
}

QWidget *ScheduleTableView::makeViewWithIdentifier(const QString &identifier)
{
    // A cell that was destroyed elsewhere reads as null here and is made again by its factory.
    if (QWidget *cell = m_cells.value(identifier).data())
        return cell;
    const CellFactory factory = m_factories.value(identifier);
    if (!factory)
        return nullptr;
    QWidget *cell = factory();
    if (cell) {
        // Painted into the rows, never shown itself.
        cell->setAttribute(Qt::WA_DontShowOnScreen);
        m_cells.insert(identifier, cell);
    }
    return cell;
}

void ScheduleTableView::reloadData()
{
    // With 6 rows, a chosen row 5 stays and 6 becomes -1. Without a model the count is 0, which
    // clears whatever was chosen.
    if (m_selectedRow >= (model() ? model()->rowCount() : 0))
        m_selectedRow = -1;
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void ScheduleTableView::mousePressEvent(QMouseEvent *event)
{
    QListView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    ScheduleTableViewDelegate *delegate = tableDelegate();
    if (!index.isValid() || !delegate || !delegate->shouldSelectRow(this, index.row()))
        return;
    // Stored before the call, since the delegate asks selectedRow() for the new row.
    m_selectedRow = index.row();
    delegate->tableViewSelectionIsChanging(this);
}
