/*
 * Runs the device test as a sequence of pages inside one fixed-size widget. The start button swaps
 * the prepare page for the testing page and opens the first step. Each page reports its verdict to
 * deviceTesting, which stores it in the current segment item and opens the next step, until the
 * report page either ends the wizard or starts it over. m_currentIndex ties the segment bar, the
 * stored verdicts and the visible page together, so it is set before a step is shown. One page at
 * a time sits in the container, and it is told to leave before the tests are stopped.
 */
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
#include "modules/devicetest/MicroPhoneViewController.h"
#include "modules/devicetest/PlayerViewController.h"
#include "modules/devicetest/RoundedView.h"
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
// The segment bar ends at 44 + 30 = 74, which leaves 30 pixels above the page container.
constexpr int kContainerTop = 104;

QLabel *label(const QString &text, int size, const QString &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // Plain text keeps markup characters in a translation visible instead of having them
    // interpreted.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setFont(ViewStyle::pingFang(size));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
    return l;
}

void setTextColor(QLabel *label, const QColor &color)
{
    // setStyleSheet replaces the whole sheet, so the transparent background has to be repeated or
    // the label would lose it.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
}

} // namespace

// Parents are created before their children here, so the member order in the class matters. The
// indicator is also created before the step labels, which keeps it beneath their text as it moves.
DeviceConfigurationViewController::DeviceConfigurationViewController(QWidget *parent)
    : QWidget(parent)
    , m_closeButton(new NSHoverButton(this))
    , m_prepareContainerView(new QWidget(this))
    , m_startTestingButton(new DeviceHoverButton(m_prepareContainerView))
    , m_testingContainerView(new QWidget(this))
    , m_segmentView(new RoundedView(DeviceUX::segment::backgourndNormal(), DeviceUX::segment::cornerRadius,
                                    m_testingContainerView))
    , m_currentItemView(
          new RoundedView(DeviceUX::segment::backgourndSelected(), DeviceUX::segment::cornerRadius, m_segmentView))
    , m_deviceContainerView(new QWidget(m_testingContainerView))
{
    setObjectName(QStringLiteral("DeviceConfigurationViewController"));
    // The fixed size is what allows the absolute positions below: nothing recalculates them on a
    // resize.
    setFixedSize(kWidth, kHeight);
    // White within rounded corners, which show through the translucent window around it.
    setAttribute(Qt::WA_TranslucentBackground);

    // Prepare page.
    m_prepareContainerView->setGeometry(0, 0, kWidth, kHeight);
    auto *prepare = new QVBoxLayout(m_prepareContainerView);
    prepare->setContentsMargins(60, 70, 60, 60);
    prepare->setSpacing(16);
    auto *illustration = new QLabel(m_prepareContainerView);
    illustration->setPixmap(ViewStyle::namedImage(QStringLiteral("device_prepare"), QSize(120, 120)));
    illustration->setAlignment(Qt::AlignCenter);
    prepare->addWidget(illustration);
    prepare->addWidget(label(Localized(QStringLiteral("Device.Prepare.Title")), 26, QStringLiteral("#333333"),
                             m_prepareContainerView));
    prepare->addWidget(
        label(Localized(QStringLiteral("Device.Prepare.Item")), 16, QStringLiteral("#666666"), m_prepareContainerView));
    prepare->addWidget(
        label(Localized(QStringLiteral("Device.Prepare.Info")), 14, QStringLiteral("#999999"), m_prepareContainerView));
    // Takes up the spare height, which pushes the start button down to the bottom margin.
    prepare->addStretch(1);
    m_startTestingButton->setObjectName(QStringLiteral("startTestingButton"));
    m_startTestingButton->setFixedSize(220, 50);
    DeviceUX::apply(DeviceUX::usableButton(), m_startTestingButton, Localized(QStringLiteral("Device.Prepare.Start")));
    prepare->addWidget(m_startTestingButton, 0, Qt::AlignHCenter);
    connect(m_startTestingButton, &QAbstractButton::clicked, this, [this] { startTestingHandle(); });

    // Testing page: the segment bar and the page container.
    m_testingContainerView->setGeometry(0, 0, kWidth, kHeight);
    m_segmentView->setGeometry(kMargin, kSegmentTop, int(4 * DeviceUX::segment::width), kSegmentHeight);
    m_currentItemView->setGeometry(0, 0, int(DeviceUX::segment::width), kSegmentHeight);
    // The order must be that of segmentItems(), because one index selects both the label and the
    // step.
    const char *keys[] = {"Device.Test.Segment.Player", "Device.Test.Segment.MicroPhone", "Device.Test.Segment.Camera",
                          "Device.Test.Segment.Report"};
    for (int i = 0; i < 4; ++i) {
        QLabel *item = label(Localized(QString::fromLatin1(keys[i])), 14, QStringLiteral("#666666"), m_segmentView);
        // The offset is multiplied first and truncated afterwards, just as setCurrentIndex does
        // it, so the indicator lines up with the label even when the segment width is fractional.
        item->setGeometry(int(DeviceUX::segment::width * i), 0, int(DeviceUX::segment::width), kSegmentHeight);
        // Lets clicks pass through the text to the segment bar behind it.
        item->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_itemLabels.append(item);
    }
    m_deviceContainerView->setObjectName(QStringLiteral("deviceContainerView"));
    m_deviceContainerView->setGeometry(kMargin, kContainerTop, DeviceTestPage::kWidth, DeviceTestPage::kHeight);

    // The close button sits above both pages.
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setGeometry(14, 14, 12, 12);
    m_closeButton->setCornerRadius(DeviceUX::closeButton::cornerRadius);
    m_closeButton->setBackgroundColor(DeviceUX::closeButton::backgroundColor());
    // The cross shows only while the pointer is over the button; leaving replaces it with an empty
    // pixmap.
    m_closeButton->setMouseEnterHandle([](QWidget *sender) {
        if (auto *b = qobject_cast<NSHoverButton *>(sender))
            b->setImage(ViewStyle::namedImage(QStringLiteral("close_x"), QSize(12, 12)));
    });
    m_closeButton->setMouseExitedHandle([](QWidget *sender) {
        if (auto *b = qobject_cast<NSHoverButton *>(sender))
            b->setImage(QPixmap());
    });
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] { closeHandle(); });
    // The button was created before the two pages, which cover the whole wizard; without this they
    // would lie on top and take its clicks.
    m_closeButton->raise();

    // viewDidLoad
    m_prepareContainerView->show();
    m_testingContainerView->hide();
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
    // A widget of another type is of no use to the caller, so it is deleted here and null is
    // returned.
    if (!wizard)
        delete widget;
    return wizard;
}

// The index is stored even when it is no step: -1 leaves the bar as it was, and segmentItemAt then
// finds no item for it. Index 2 moves the indicator by two segment widths.
void DeviceConfigurationViewController::setCurrentIndex(qint64 index)
{
    m_currentIndex = index;
    if (index < 0 || index >= m_itemLabels.size())
        return;
    m_currentItemViewLeading = DeviceUX::segment::width * double(index);
    m_currentItemView->move(int(m_currentItemViewLeading), 0);
    // Recolours all the labels, so the one selected before returns to the normal colour without
    // being remembered.
    for (int i = 0; i < m_itemLabels.size(); ++i)
        setTextColor(m_itemLabels[i],
                     i == index ? DeviceUX::segment::titleSelected() : DeviceUX::segment::titleNormal());
}

// Needs at least one segment item, since first() is called without a check. The index is set
// before the page is shown because the page's verdict is stored under it.
void DeviceConfigurationViewController::startTestingHandle()
{
    m_prepareContainerView->hide();
    m_testingContainerView->show();
    setCurrentIndex(0);
    showSegment(segmentItems().first()->type());
}

// Null outside the list is how deviceTesting learns that no further step follows.
SegmentItem *DeviceConfigurationViewController::segmentItemAt(qint64 index)
{
    const QList<SegmentItem *> &items = segmentItems();
    if (index < 0 || index >= items.size())
        return nullptr;
    return items[index];
}

// Asks for a page anew at each call instead of keeping earlier ones. The result can be null, which
// showSegment checks before it touches the current page.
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
    // The member is cleared first, so the page no longer counts as current while it is leaving.
    DeviceTestPage *page = m_currentSubControlelr;
    m_currentSubControlelr.clear();
    if (!page)
        return;
    // Called explicitly because the deletion comes later: the camera page must give the shared
    // preview back now, not when its destructor runs.
    page->willLeave();
    page->hide();
    page->setParent(nullptr);
    // Deleted once the event that led here (often a click on the page itself) has been handled.
    page->deleteLater();
}

void DeviceConfigurationViewController::showSegment(SegmentItemType type)
{
    // Built before the old page is removed, so a failure leaves the old page in place.
    DeviceTestPage *page = makePage(type);
    if (!page) {
        logError(QStringLiteral("device test page missing"));
        return;
    }
    if (auto *report = qobject_cast<DeviceReportViewController *>(page)) {
        // The results must be in place before viewDidLoad runs.
        report->results = segmentResults(segmentItems());
        report->viewDidLoad();
    }
    // The first step starts the tests; later steps only hand the events to their page (the
    // report to nobody).
    LearnTestUtil::startTestWithDelegate(dynamic_cast<LearnTestDelegate *>(page));
    page->setDelegate(this);
    // Must come before the new page is recorded in m_currentSubControlelr, or it would remove the
    // new page instead of the old one.
    removeCurrentPage();
    page->setParent(m_deviceContainerView);
    page->move(0, 0);
    // A widget that gets a new parent is hidden until it is shown explicitly.
    page->show();
    m_currentSubControlelr = page;
}

// Handles the answer of the current page. A failed device does not stop the wizard: with index 1,
// a false verdict is stored in item 1 and the step at index 2 opens. The type only separates the
// report from the device steps; the item is chosen by m_currentIndex, so that index must belong to
// the page that answers.
void DeviceConfigurationViewController::deviceTesting(SegmentItemType type, bool usable)
{
    if (type != SegmentItemType::report) {
        if (SegmentItem *item = segmentItemAt(m_currentIndex))
            item->usable = usable;
        const qint64 next = m_currentIndex + 1;
        if (SegmentItem *item = segmentItemAt(next)) {
            setCurrentIndex(next);
            showSegment(item->type());
        }
        return;
    }
    // For the report, the flag means finish rather than a working device; false starts another
    // round.
    if (usable) {
        logInfo(QStringLiteral("结束设备检测"));
        dismiss();
        return;
    }
    logInfo(QStringLiteral("重新检测设备"));
    // The verdicts of the last round stay in the items, and each is overwritten when its step
    // answers again.
    setCurrentIndex(0);
    showSegment(segmentItems().first()->type());
}

void DeviceConfigurationViewController::dismiss()
{
    logInfo(QStringLiteral("退出设备检测"));
    // The page stops what it started now, before the observers restart their own tests.
    removeCurrentPage();
    // Also has to precede the notification: stopping afterwards could end a test that an observer
    // has just started.
    LearnTestUtil::stopTest();
    NotificationCenter::instance().post(NotificationName::DeviceConfigurationFinished);
    // The sheet that holds the wizard closes (and deletes itself with the wizard).
    QWidget *sheet = window();
    // window() returns the wizard itself when no other window holds it; in that case nothing is
    // closed here.
    if (sheet && sheet != this)
        sheet->close();
}
