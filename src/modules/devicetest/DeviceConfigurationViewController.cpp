#include "modules/devicetest/DeviceConfigurationViewController.h"

#include "general/utils/Localized.h"
#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/utils/logger/Log.h"
#include "general/views/NSHoverButton.h"
#include "general/views/Storyboard.h"
#include "general/views/ViewStyle.h"
#include "modules/devicetest/CameraViewController.h"
#include "modules/devicetest/DeviceReportViewController.h"
#include "modules/devicetest/DeviceUX.h"
#include "modules/devicetest/DeviceWindowController.h"
#include "modules/devicetest/RoundedView.h"
#include "modules/devicetest/MicroPhoneViewController.h"
#include "modules/devicetest/PlayerViewController.h"
#include "modules/devicetest/SegmentItem.h"
#include "modules/learn/util/LearnTestUtil.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int kMargin = 40;
constexpr int kSegmentTop = 44;
constexpr int kSegmentHeight = 30;
constexpr int kContainerTop = 104;

QLabel *label(const QString &text, int size, const QString &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setFont(ViewStyle::pingFang(size));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
    return l;
}

void setTextColor(QLabel *label, const QColor &color)
{
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
}

} // namespace

DeviceConfigurationViewController::DeviceConfigurationViewController(QWidget *parent)
    : QWidget(parent), closeButton_(new NSHoverButton(this)), prepareContainerView_(new QWidget(this)),
      startTestingButton_(new DeviceHoverButton(prepareContainerView_)), testingContainerView_(new QWidget(this)),
      segmentView_(new RoundedView(DeviceUX::segment::backgourndNormal(), DeviceUX::segment::cornerRadius,
                                   testingContainerView_)),
      currentItemView_(
          new RoundedView(DeviceUX::segment::backgourndSelected(), DeviceUX::segment::cornerRadius, segmentView_)),
      deviceContainerView_(new QWidget(testingContainerView_))
{
    setObjectName(QStringLiteral("DeviceConfigurationViewController"));
    setFixedSize(kWidth, kHeight);
    // White within rounded corners, which show through the translucent window around it.
    setAttribute(Qt::WA_TranslucentBackground);

    // Prepare page.
    prepareContainerView_->setGeometry(0, 0, kWidth, kHeight);
    auto *prepare = new QVBoxLayout(prepareContainerView_);
    prepare->setContentsMargins(60, 70, 60, 60);
    prepare->setSpacing(16);
    auto *illustration = new QLabel(prepareContainerView_);
    illustration->setPixmap(ViewStyle::namedImage(QStringLiteral("device_prepare"), QSize(120, 120)));
    illustration->setAlignment(Qt::AlignCenter);
    prepare->addWidget(illustration);
    prepare->addWidget(label(Localized(QStringLiteral("Device.Prepare.Title")), 26, QStringLiteral("#333333"),
                             prepareContainerView_));
    prepare->addWidget(label(Localized(QStringLiteral("Device.Prepare.Item")), 16, QStringLiteral("#666666"),
                             prepareContainerView_));
    prepare->addWidget(label(Localized(QStringLiteral("Device.Prepare.Info")), 14, QStringLiteral("#999999"),
                             prepareContainerView_));
    prepare->addStretch(1);
    startTestingButton_->setObjectName(QStringLiteral("startTestingButton"));
    startTestingButton_->setFixedSize(220, 50);
    DeviceUX::apply(DeviceUX::usableButton(), startTestingButton_, Localized(QStringLiteral("Device.Prepare.Start")));
    prepare->addWidget(startTestingButton_, 0, Qt::AlignHCenter);
    connect(startTestingButton_, &QAbstractButton::clicked, this, [this] { startTestingHandle(); });

    // Testing page: the segment bar and the page container.
    testingContainerView_->setGeometry(0, 0, kWidth, kHeight);
    segmentView_->setGeometry(kMargin, kSegmentTop, int(4 * DeviceUX::segment::width), kSegmentHeight);
    currentItemView_->setGeometry(0, 0, int(DeviceUX::segment::width), kSegmentHeight);
    const char *keys[] = {"Device.Test.Segment.Player", "Device.Test.Segment.MicroPhone", "Device.Test.Segment.Camera",
                          "Device.Test.Segment.Report"};
    for (int i = 0; i < 4; ++i) {
        QLabel *item = label(Localized(QString::fromLatin1(keys[i])), 14, QStringLiteral("#666666"), segmentView_);
        item->setGeometry(int(DeviceUX::segment::width * i), 0, int(DeviceUX::segment::width), kSegmentHeight);
        item->setAttribute(Qt::WA_TransparentForMouseEvents);
        itemLabels_.append(item);
    }
    deviceContainerView_->setObjectName(QStringLiteral("deviceContainerView"));
    deviceContainerView_->setGeometry(kMargin, kContainerTop, DeviceTestPage::kWidth, DeviceTestPage::kHeight);

    // The close button sits above both pages.
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    closeButton_->setGeometry(14, 14, 12, 12);
    closeButton_->setCornerRadius(DeviceUX::closeButton::cornerRadius);
    closeButton_->setBackgroundColor(DeviceUX::closeButton::backgroundColor());
    closeButton_->setMouseEnterHandle([](QWidget *sender) {
        if (auto *b = qobject_cast<NSHoverButton *>(sender))
            b->setImage(ViewStyle::namedImage(QStringLiteral("close_x"), QSize(12, 12)));
    });
    closeButton_->setMouseExitedHandle([](QWidget *sender) {
        if (auto *b = qobject_cast<NSHoverButton *>(sender))
            b->setImage(QPixmap());
    });
    connect(closeButton_, &QAbstractButton::clicked, this, [this] { closeHandle(); });
    closeButton_->raise();

    // viewDidLoad
    prepareContainerView_->show();
    testingContainerView_->hide();
}

void DeviceConfigurationViewController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), DeviceWindowUX::cornerRadius, DeviceWindowUX::cornerRadius);
    painter.fillPath(path, Qt::white);
}

DeviceConfigurationViewController::~DeviceConfigurationViewController()
{
    logDebug(QStringLiteral("DeviceViewController deinit"));
}

DeviceConfigurationViewController *DeviceConfigurationViewController::loadFromStoryboard()
{
    QWidget *widget =
        Storyboard::instantiateController(QStringLiteral("Device"), QStringLiteral("device_configuration_controller"));
    auto *wizard = qobject_cast<DeviceConfigurationViewController *>(widget);
    if (!wizard)
        delete widget;
    return wizard;
}

void DeviceConfigurationViewController::setCurrentIndex(qint64 index)
{
    currentIndex_ = index;
    if (index < 0 || index >= itemLabels_.size())
        return;
    currentItemViewLeading_ = DeviceUX::segment::width * double(index);
    currentItemView_->move(int(currentItemViewLeading_), 0);
    for (int i = 0; i < itemLabels_.size(); ++i)
        setTextColor(itemLabels_[i], i == index ? DeviceUX::segment::titleSelected() : DeviceUX::segment::titleNormal());
}

void DeviceConfigurationViewController::startTestingHandle()
{
    prepareContainerView_->hide();
    testingContainerView_->show();
    setCurrentIndex(0);
    showSegment(segmentItems().first()->type());
}

SegmentItem *DeviceConfigurationViewController::segmentItemAt(qint64 index)
{
    const QList<SegmentItem *> &items = segmentItems();
    if (index < 0 || index >= items.size())
        return nullptr;
    return items[index];
}

DeviceTestPage *DeviceConfigurationViewController::makePage(SegmentItemType type)
{
    switch (type) {
    case SegmentItemType::player:
        return PlayerViewController::loadFromStoryboard();
    case SegmentItemType::microPhone:
        return MicroPhoneViewController::loadFromStoryboard();
    case SegmentItemType::camera:
        return CameraViewController::loadFromStoryboard();
    case SegmentItemType::report:
        return DeviceReportViewController::loadFromStoryboard();
    }
    return nullptr;
}

void DeviceConfigurationViewController::removeCurrentPage()
{
    DeviceTestPage *page = currentSubControlelr_;
    currentSubControlelr_.clear();
    if (!page)
        return;
    page->willLeave();
    page->hide();
    page->setParent(nullptr);
    // Deleted once the event that led here (often a click on the page itself) has been handled.
    page->deleteLater();
}

void DeviceConfigurationViewController::showSegment(SegmentItemType type)
{
    DeviceTestPage *page = makePage(type);
    if (!page) {
        logError(QStringLiteral("device test page missing"));
        return;
    }
    if (auto *report = qobject_cast<DeviceReportViewController *>(page)) {
        report->results = segmentResults(segmentItems());
        report->viewDidLoad();
    }
    // The first step starts the tests; later steps only hand the events to their page (the
    // report to nobody).
    LearnTestUtil::startTestWithDelegate(dynamic_cast<LearnTestDelegate *>(page));
    page->setDelegate(this);
    removeCurrentPage();
    page->setParent(deviceContainerView_);
    page->move(0, 0);
    page->show();
    currentSubControlelr_ = page;
}

void DeviceConfigurationViewController::deviceTesting(SegmentItemType type, bool usable)
{
    if (type != SegmentItemType::report) {
        if (SegmentItem *item = segmentItemAt(currentIndex_))
            item->usable = usable;
        const qint64 next = currentIndex_ + 1;
        if (SegmentItem *item = segmentItemAt(next)) {
            setCurrentIndex(next);
            showSegment(item->type());
        }
        return;
    }
    if (usable) {
        logInfo(QStringLiteral("结束设备检测"));
        dismiss();
        return;
    }
    logInfo(QStringLiteral("重新检测设备"));
    setCurrentIndex(0);
    showSegment(segmentItems().first()->type());
}

void DeviceConfigurationViewController::dismiss()
{
    logInfo(QStringLiteral("退出设备检测"));
    // The page stops what it started now, before the observers restart their own tests.
    removeCurrentPage();
    LearnTestUtil::stopTest();
    NotificationCenter::instance().post(NotificationName::DeviceConfigurationFinished);
    // The sheet that holds the wizard closes (and deletes itself with the wizard).
    QWidget *sheet = window();
    if (sheet && sheet != this)
        sheet->close();
}
