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
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), closeButton_(new NSHoverButton(this)),
      titleLabel_(new QLabel(Localized(QStringLiteral("Setting.Title")), this)), tableView_(new QListWidget(this)),
      containerView_(new QWidget(this))
{
    setObjectName(QStringLiteral("SettingViewController"));
    setWindowTitle(Localized(QStringLiteral("Setting.Title")));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kWidth, kHeight);

    closeButton_->setObjectName(QStringLiteral("closeButton"));
    closeButton_->setGeometry(14, 14, 12, 12);
    closeButton_->setCornerRadius(6.0);
    closeButton_->setBackgroundColor(Color::initWithRgb(0xff5f5d));
    closeButton_->setMouseEnterHandle([](QWidget *sender) {
        if (auto *b = qobject_cast<NSHoverButton *>(sender))
            b->setImage(ViewStyle::namedImage(QStringLiteral("close_x"), QSize(12, 12)));
    });
    closeButton_->setMouseExitedHandle([](QWidget *sender) {
        if (auto *b = qobject_cast<NSHoverButton *>(sender))
            b->setImage(QPixmap());
    });
    connect(closeButton_, &QAbstractButton::clicked, this, [this] { closeHandle(); });

    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setAlignment(Qt::AlignCenter);
    titleLabel_->setFont(ViewStyle::pingFang(16));
    titleLabel_->setStyleSheet(QStringLiteral("color: #2f3244;"));
    titleLabel_->setGeometry(0, 8, kWidth, 40);

    tableView_->setObjectName(QStringLiteral("tableView"));
    tableView_->setGeometry(1, kTop, kListWidth - 1, kHeight - kTop - 1);
    tableView_->setFrameShape(QFrame::NoFrame);
    tableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView_->setStyleSheet(QStringLiteral("QListWidget { background: transparent; outline: 0; }"
                                             "QListWidget::item, QListWidget::item:selected, QListWidget::item:hover"
                                             " { background: transparent; border: none; }"));
    connect(tableView_, &QListWidget::currentRowChanged, this, &SettingViewController::tableViewSelectionIsChanging);

    containerView_->setObjectName(QStringLiteral("containerView"));
    containerView_->setGeometry(kListWidth, kTop, kWidth - kListWidth - 1, kHeight - kTop - 1);
    closeButton_->raise();
}

SettingViewController::~SettingViewController()
{
    viewDidDisappear();
    logDebug(QStringLiteral("SettingViewController deinit"));
}

SettingViewController *SettingViewController::loadFromStoryboard()
{
    QWidget *widget = Storyboard::instantiateController(QStringLiteral("Setting"), QStringLiteral("setting_controller"));
    auto *controller = qobject_cast<SettingViewController *>(widget);
    if (!controller)
        delete widget;
    return controller;
}

SettingTitleCell *SettingViewController::cellAt(int row) const
{
    QListWidgetItem *item = tableView_->item(row);
    return item ? qobject_cast<SettingTitleCell *>(tableView_->itemWidget(item)) : nullptr;
}

void SettingViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    viewDidLoad();
}

void SettingViewController::viewDidLoad()
{
    if (loaded_)
        return;
    loaded_ = true;
    const QSignalBlocker block(tableView_);
    const QList<SettingItem> &items = SettingItems::all();
    for (int row = 0; row < items.size(); ++row) {
        auto *item = new QListWidgetItem(tableView_);
        item->setSizeHint(QSize(kListWidth, int(SettingTitleCell::normalHeight)));
        auto *cell = new SettingTitleCell;
        cell->setObjectName(QString::fromLatin1(SettingTitleCell::identifier));
        cell->titleLabel()->setText(SettingItems::title(items[row]));
        cell->setState(row == initialRow_ ? SettingTitleState::selected : SettingTitleState::normal);
        tableView_->setItemWidget(item, cell);
    }
    tableView_->setCurrentRow(initialRow_);
    setSelectedRow(initialRow_);
}

void SettingViewController::setSelectedRow(int row)
{
    if (!loaded_) {
        if (row >= 0 && row < SettingItems::all().size())
            initialRow_ = selectedRow_ = row;
        return;
    }
    selectedRow_ = row;
    logDebug(QStringLiteral("selectedRow didSet = %1").arg(row));
    if (row >= 0 && row < SettingItems::all().size())
        showSubController(row);
}

void SettingViewController::tableViewSelectionIsChanging(int newRow)
{
    if (newRow < 0 || selectedRow_ >= SettingItems::all().size() || newRow == selectedRow_)
        return;
    if (SettingTitleCell *old = cellAt(selectedRow_))
        old->setState(SettingTitleState::normal);
    setSelectedRow(newRow);
    if (SettingTitleCell *cell = cellAt(selectedRow_))
        cell->setState(SettingTitleState::selected);
}

void SettingViewController::showSubController(int row)
{
    const SettingItem item = SettingItems::all().at(row);
    // Made before the old page goes, so a page that cannot be made leaves the shown one in place.
    QWidget *page = Storyboard::instantiateController(QStringLiteral("Setting"), QString::fromLatin1(sceneOf(item)));
    if (!page)
        return;
    removeCurrentSubController();
    page->setParent(containerView_);
    page->setGeometry(containerView_->rect());
    page->show();
    currentSubControlelr_ = page;
}

void SettingViewController::removeCurrentSubController()
{
    QWidget *page = currentSubControlelr_;
    currentSubControlelr_.clear();
    if (!page)
        return;
    // The page leaves the screen: it stops what runs for it (the device tests) at once.
    if (page->metaObject()->indexOfMethod("viewDidDisappear()") >= 0)
        QMetaObject::invokeMethod(page, "viewDidDisappear", Qt::DirectConnection);
    page->hide();
    page->setParent(nullptr);
    page->deleteLater();
}

void SettingViewController::closeHandle() { close(); }

void SettingViewController::closeEvent(QCloseEvent *event)
{
    viewDidDisappear();
    event->accept();
}

void SettingViewController::viewDidDisappear()
{
    if (disappeared_)
        return;
    disappeared_ = true;
    if (QWidget *page = currentSubControlelr_;
        page && page->metaObject()->indexOfMethod("viewDidDisappear()") >= 0)
        QMetaObject::invokeMethod(page, "viewDidDisappear", Qt::DirectConnection);
    logInfo(QStringLiteral("退出设置页面"));
    NotificationCenter::instance().post(NotificationName::SettingViewControllerDidClose);
}

void SettingViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    setMask(DeviceWindowController::roundedMask(rect(), 8));
}

void SettingViewController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8.0, 8.0);
    painter.fillPath(path, Qt::white);
    // The side list's column, inside the rounded corner.
    QPainterPath column;
    column.addRect(QRectF(0, kTop, kListWidth, kHeight - kTop));
    painter.fillPath(path.intersected(column), QColor(0xf8f8fc));
    painter.fillRect(QRect(1, kTop - 1, kWidth - 2, 1), QColor(0xe5e5e5));
    // The edge stays visible over a white window behind.
    painter.setPen(QPen(QColor(0, 0, 0, 46), 1));
    painter.drawPath(path);
}

void SettingViewController::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && isWindow())
        dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QWidget::mousePressEvent(event);
}

void SettingViewController::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) && isWindow() && !dragOffset_.isNull())
        move(event->globalPosition().toPoint() - dragOffset_);
    QWidget::mouseMoveEvent(event);
}
