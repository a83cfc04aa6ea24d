#include "modules/devicetest/DeviceReportViewController.h"

#include "general/utils/Localized.h"
#include "general/utils/logger/Log.h"
#include "general/views/Storyboard.h"
#include "modules/devicetest/TestingResultView.h"

#include <QLabel>
#include <QVBoxLayout>

DeviceReportViewController::DeviceReportViewController(QWidget *parent)
    : DeviceTestPage(parent), playerResultView_(new TestingResultView(this)),
      microPhoneResultView_(new TestingResultView(this)), cameraResultView_(new TestingResultView(this)),
      errorLabel_(makeLabel(Localized(QStringLiteral("Device.Test.Report.Error")), 15, QStringLiteral("#f06450"), this)),
      successLabel_(
          makeLabel(Localized(QStringLiteral("Device.Test.Report.Available")), 15, QStringLiteral("#3dbb6d"), this))
{
    setObjectName(QStringLiteral("DeviceReportViewController"));
    playerResultView_->setTitle(Localized(QStringLiteral("Device.Test.Report.Player")));
    microPhoneResultView_->setTitle(Localized(QStringLiteral("Device.Test.Report.MicroPhone")));
    cameraResultView_->setTitle(Localized(QStringLiteral("Device.Test.Report.Camera")));
    QVBoxLayout *column = contentLayout();
    column->addSpacing(24);
    for (TestingResultView *row : {playerResultView_, microPhoneResultView_, cameraResultView_}) {
        row->setFixedSize(400, 50);
        column->addWidget(row, 0, Qt::AlignHCenter);
    }
    column->addSpacing(14);
    column->addWidget(errorLabel_);
    column->addWidget(successLabel_);
    column->addStretch(1);
    configureButtons(Localized(QStringLiteral("Device.Test.Report.Ok")),
                     Localized(QStringLiteral("Device.Test.Report.Retest")));
}

DeviceReportViewController::~DeviceReportViewController()
{
    logDebug(QStringLiteral("DeviceReportViewController deinit"));
}

DeviceReportViewController *DeviceReportViewController::loadFromStoryboard()
{
    QWidget *widget =
        Storyboard::instantiateController(QStringLiteral("Device"), QStringLiteral("device_report_controller"));
    auto *page = qobject_cast<DeviceReportViewController *>(widget);
    if (!page)
        delete widget;
    return page;
}

TestingResultView *DeviceReportViewController::resultView(SegmentItemType type) const
{
    switch (type) {
    case SegmentItemType::player:
        return playerResultView_;
    case SegmentItemType::microPhone:
        return microPhoneResultView_;
    case SegmentItemType::camera:
        return cameraResultView_;
    case SegmentItemType::report:
        break;
    }
    return nullptr;
}

bool DeviceReportViewController::allUsable(const QHash<SegmentItemType, bool> &results)
{
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        if (!it.value())
            return false;
    }
    return true;
}

void DeviceReportViewController::viewDidLoad()
{
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        if (TestingResultView *row = resultView(it.key()))
            row->setUsable(it.value());
    }
    const bool usable = allUsable(results);
    errorLabel_->setVisible(!usable);
    successLabel_->setVisible(usable);
}
