/*
 * Runs a frameless settings window in which a side list decides which page fills the container.
 * The first show builds the rows and opens the initial page; later a row change recolours two
 * cells and goes through setSelectedRow to showSubController, which swaps the page. m_selectedRow
 * links the list, the cells and the page, while m_loaded separates choosing a starting row from
 * switching pages. Closing and destruction both end in viewDidDisappear, which lets its work run
 * only once.
 */
#include "modules/setting/SettingViewController.h"

#include "general/utils/Color.h"
#include "general/utils/Localized.h"
#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/utils/logger/Log.h"
#include "general/views/NSHoverButton.h"
#include "general/views/Storyboard.h"
#include "general/views/ViewStyle.h"
#include "modules/devicetest/DeviceWindowController.h"
#include "modules/setting/SettingItem.h"
#include "modules/setting/SettingTitleCell.h"

#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace {

constexpr int kListWidth = 180;
constexpr int kTop = 56;

// Maps a row to the scene name under which its page is created. These names must match the ones
// registered for the "Setting" storyboard, or showSubController gets no page.
const char *sceneOf(SettingItem item)
{
    switch (item) {
    case SettingItem::deviceTest:
        return "device_test_controller";
    case SettingItem::fileManage:
        return "file_manager_controller";
    case SettingItem::about:
        break;
    }
    return "about_controller";
}

} // namespace

SettingViewController::SettingViewController(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_closeButton(new NSHoverButton(this))
    , m_titleLabel(new QLabel(Localized(QStringLiteral("Setting.Title")), this))
    , m_tableView(new QListWidget(this))
    , m_containerView(new QWidget(this))
{
    setObjectName(QStringLiteral("SettingViewController"));
    setWindowTitle(Localized(QStringLiteral("Setting.Title")));
    // The corners outside the rounded shape drawn in paintEvent stay unpainted, which needs a
    // translucent window.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kWidth, kHeight);

    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setGeometry(14, 14, 12, 12);
    m_closeButton->setCornerRadius(6.0);
    m_closeButton->setBackgroundColor(Color::initWithRgb(0xff5f5d));
    m_closeButton->setMouseEnterHandle([](QWidget *sender) {
        if (auto *b = qobject_cast<NSHoverButton *>(sender))
            b->setImage(ViewStyle::namedImage(QStringLiteral("close_x"), QSize(12, 12)));
    });
    m_closeButton->setMouseExitedHandle([](QWidget *sender) {
        if (auto *b = qobject_cast<NSHoverButton *>(sender))
            b->setImage(QPixmap());
    });
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] { closeHandle(); });

    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setFont(ViewStyle::pingFang(16));
    m_titleLabel->setStyleSheet(QStringLiteral("color: #2f3244;"));
    m_titleLabel->setGeometry(0, 8, kWidth, 40);

    m_tableView->setObjectName(QStringLiteral("tableView"));
    // The list and the container stay one pixel inside the window edge so that the outline remains
    // visible. The list spans x 1 to 179; the container starts at 180 and is 760 - 180 - 1 = 579
    // wide and 520 - 56 - 1 = 463 high.
    m_tableView->setGeometry(1, kTop, kListWidth - 1, kHeight - kTop - 1);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableView->setStyleSheet(QStringLiteral("QListWidget { background: transparent; outline: 0; }"
                                              "QListWidget::item, QListWidget::item:selected, QListWidget::item:hover"
                                              " { background: transparent; border: none; }"));
    connect(m_tableView, &QListWidget::currentRowChanged, this, &SettingViewController::tableViewSelectionIsChanging);

    m_containerView->setObjectName(QStringLiteral("containerView"));
    m_containerView->setGeometry(kListWidth, kTop, kWidth - kListWidth - 1, kHeight - kTop - 1);
    // The title label was created after the button and spans the full width from y 8 to 48, which
    // covers the button at y 14. Without raising, the label would lie on top and take its clicks.
    m_closeButton->raise();
}

SettingViewController::~SettingViewController()
{
    // Covers a sheet that is destroyed without having been closed. It runs before the child
    // widgets are deleted, so the current page can still be told to stop.
    viewDidDisappear();
    logDebug(QStringLiteral("SettingViewController deinit"));
}

SettingViewController *SettingViewController::loadFromStoryboard()
{
    QWidget *widget =
        Storyboard::instantiateController(QStringLiteral("Setting"), QStringLiteral("setting_controller"));
    auto *controller = qobject_cast<SettingViewController *>(widget);
    if (!controller)
        delete widget;
    return controller;
}

SettingTitleCell *SettingViewController::cellAt(int row) const
{
    // Null for a row outside the list, so callers test the result.
    QListWidgetItem *item = m_tableView->item(row);
    return item ? qobject_cast<SettingTitleCell *>(m_tableView->itemWidget(item)) : nullptr;
}

void SettingViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    viewDidLoad();
}

void SettingViewController::viewDidLoad()
{
    if (m_loaded)
        return;
    // Set before the setSelectedRow call below, which would otherwise only store the row and show
    // no page.
    m_loaded = true;
    // Blocks currentRowChanged until the method returns. Filling the list and setting the current
    // row therefore do not reach tableViewSelectionIsChanging, and the first page is made once, by
    // the last line.
    const QSignalBlocker block(m_tableView);
    const QList<SettingItem> &items = SettingItems::all();
    for (int row = 0; row < items.size(); ++row) {
        auto *item = new QListWidgetItem(m_tableView);
        item->setSizeHint(QSize(kListWidth, int(SettingTitleCell::normalHeight)));
        auto *cell = new SettingTitleCell;
        cell->setObjectName(QString::fromLatin1(SettingTitleCell::identifier));
        cell->titleLabel()->setText(SettingItems::title(items[row]));
        logDebug(QStringLiteral("row = %1, selectedRow = %2").arg(row).arg(m_selectedRow));
        cell->setState(row == m_selectedRow ? SettingTitleState::selected : SettingTitleState::normal);
        m_tableView->setItemWidget(item, cell);
    }
    m_tableView->setCurrentRow(m_initialRow);
    setSelectedRow(m_initialRow);
}

void SettingViewController::setSelectedRow(int row)
{
    // Before loading, the row is only remembered, and a row out of range is ignored. Calling this
    // with 2 sets both members to 2; viewDidLoad then colours row 2 as selected and opens its
    // page.
    if (!m_loaded) {
        if (row >= 0 && row < SettingItems::all().size())
            m_initialRow = m_selectedRow = row;
        return;
    }
    m_selectedRow = row;
    logDebug(QStringLiteral("selectedRow didSet = %1").arg(row));
    if (row >= 0 && row < SettingItems::all().size())
        showSubController(row);
}

void SettingViewController::tableViewSelectionIsChanging(int newRow)
{
    // The list reports -1 when it has no current row. A repeat of the shown row is dropped as
    // well, so its page is not rebuilt.
    if (newRow < 0 || m_selectedRow >= SettingItems::all().size() || newRow == m_selectedRow)
        return;
    // The old cell must be looked up first, since setSelectedRow overwrites m_selectedRow.
    if (SettingTitleCell *old = cellAt(m_selectedRow))
        old->setState(SettingTitleState::normal);
    setSelectedRow(newRow);
    if (SettingTitleCell *cell = cellAt(m_selectedRow))
        cell->setState(SettingTitleState::selected);
}

void SettingViewController::showSubController(int row)
{
    // The row must be in range, because at() does not accept any other index; setSelectedRow
    // checks it.
    const SettingItem item = SettingItems::all().at(row);
    // Made before the old page goes, so a page that cannot be made leaves the shown one in place.
    QWidget *page = Storyboard::instantiateController(QStringLiteral("Setting"), QString::fromLatin1(sceneOf(item)));
    if (!page)
        return;
    removeCurrentSubController();
    page->setParent(m_containerView);
    page->setGeometry(m_containerView->rect());
    page->show();
    m_currentSubControlelr = page;
}

void SettingViewController::removeCurrentSubController()
{
    QWidget *page = m_currentSubControlelr;
    // Cleared first, so the member no longer refers to a page that is on its way out.
    m_currentSubControlelr.clear();
    if (!page)
        return;
    // The page leaves the screen: it stops what runs for it (the device tests) at once.
    if (page->metaObject()->indexOfMethod("viewDidDisappear()") >= 0)
        QMetaObject::invokeMethod(page, "viewDidDisappear", Qt::DirectConnection);
    // Hidden before it loses its parent, as a widget without a parent is a window of its own.
    // Deletion waits for the event loop, so code of the page still on the call stack can finish.
    page->hide();
    page->setParent(nullptr);
    page->deleteLater();
}

void SettingViewController::closeHandle()
{
    close();
}

void SettingViewController::closeEvent(QCloseEvent *event)
{
    viewDidDisappear();
    event->accept();
}

void SettingViewController::viewDidDisappear()
{
    // Closing and then destroying the sheet calls this twice; the flag keeps the page's stop call,
    // the log line and the notification to one each.
    if (m_disappeared)
        return;
    m_disappeared = true;
    // The method is looked up by name in the meta-object, so pages need no common base class and
    // those without it are skipped.
    if (QWidget *page = m_currentSubControlelr; page && page->metaObject()->indexOfMethod("viewDidDisappear()") >= 0)
        QMetaObject::invokeMethod(page, "viewDidDisappear", Qt::DirectConnection);
    logInfo(QStringLiteral("退出设置页面"));
    NotificationCenter::instance().post(NotificationName::SettingViewControllerDidClose);
}

void SettingViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The radius of 8 matches the one in paintEvent; change both together.
    setMask(DeviceWindowController::roundedMask(rect(), 8));
}

void SettingViewController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps its straight
    // edges sharp.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8.0, 8.0);
    painter.fillPath(path, Qt::white);
    // The side list's column, inside the rounded corner.
    QPainterPath column;
    column.addRect(QRectF(0, kTop, kListWidth, kHeight - kTop));
    painter.fillPath(path.intersected(column), QColor(0xf8f8fc));
    // The separator sits at y 55, just above the list and the page, and leaves one pixel free at
    // either side for the outline.
    painter.fillRect(QRect(1, kTop - 1, kWidth - 2, 1), QColor(0xe5e5e5));
    // The edge stays visible over a white window behind.
    painter.setPen(QPen(QColor(0, 0, 0, 46), 1));
    painter.drawPath(path);
}

void SettingViewController::mousePressEvent(QMouseEvent *event)
{
    // Keeps the distance from the window corner to the pointer. With the window at (100, 100) and
    // a press at (150, 120) it is (50, 20); moving the pointer to (160, 130) puts the window at
    // (110, 110).
    if (event->button() == Qt::LeftButton && isWindow())
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QWidget::mousePressEvent(event);
}

void SettingViewController::mouseMoveEvent(QMouseEvent *event)
{
    // A zero offset is also the initial value, so it counts as no drag begun.
    if ((event->buttons() & Qt::LeftButton) && isWindow() && !m_dragOffset.isNull())
        move(event->globalPosition().toPoint() - m_dragOffset);
    QWidget::mouseMoveEvent(event);
}
