/*
 * Shows the verdicts collected by the wizard as three rows and a summary line. The constructor
 * only lays out the widgets, titles the rows and sets up the buttons, because the verdicts are not
 * known yet. Whoever creates the page fills results first and then calls viewDidLoad, which passes
 * the verdicts to the rows through resultView and picks the summary through allUsable.
 */
#include "modules/devicetest/DeviceReportViewController.h"

#include "general/utils/Localized.h"
#include "general/utils/logger/Log.h"
#include "general/views/Storyboard.h"
#include "modules/devicetest/TestingResultView.h"

#include <QLabel>
#include <QVBoxLayout>

DeviceReportViewController::DeviceReportViewController(QWidget *parent)
    : DeviceTestPage(parent)
    , m_playerResultView(new TestingResultView(this))
    , m_microPhoneResultView(new TestingResultView(this))
    , m_cameraResultView(new TestingResultView(this))
    , m_errorLabel(
          makeLabel(Localized(QStringLiteral("Device.Test.Report.Error")), 15, QStringLiteral("#f06450"), this))
    , m_successLabel(
          makeLabel(Localized(QStringLiteral("Device.Test.Report.Available")), 15, QStringLiteral("#3dbb6d"), this))
{
    setObjectName(QStringLiteral("DeviceReportViewController"));
    m_playerResultView->setTitle(Localized(QStringLiteral("Device.Test.Report.Player")));
    m_microPhoneResultView->setTitle(Localized(QStringLiteral("Device.Test.Report.MicroPhone")));
    m_cameraResultView->setTitle(Localized(QStringLiteral("Device.Test.Report.Camera")));
    QVBoxLayout *column = contentLayout();
    column->addSpacing(24);
    for (TestingResultView *row : {m_playerResultView, m_microPhoneResultView, m_cameraResultView}) {
        row->setFixedSize(400, 50);
        column->addWidget(row, 0, Qt::AlignHCenter);
    }
    column->addSpacing(14);
    column->addWidget(m_errorLabel);
    column->addWidget(m_successLabel);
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
    // Storyboard returns a plain QWidget, so a scene of another type is deleted here and the
    // caller gets either a page of the right class or null.
    QWidget *widget =
        Storyboard::instantiateController(QStringLiteral("Device"), QStringLiteral("device_report_controller"));
    auto *page = qobject_cast<DeviceReportViewController *>(widget);
    if (!page)
        delete widget;
    return page;
}

// The report step has no row of its own and yields null, which viewDidLoad uses to skip such a
// key.
TestingResultView *DeviceReportViewController::resultView(SegmentItemType type) const
{
    switch (type) {
    case SegmentItemType::player:
        return m_playerResultView;
    case SegmentItemType::microPhone:
        return m_microPhoneResultView;
    case SegmentItemType::camera:
        return m_cameraResultView;
    case SegmentItemType::report:
        break;
    }
    return nullptr;
}

// One false verdict decides the result: player true and camera false gives false. An empty map
// gives true.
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
    // A device without an entry in results is not visited, so its row keeps the state it was
    // constructed with.
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        if (TestingResultView *row = resultView(it.key()))
            row->setUsable(it.value());
    }
    // The summary takes in all entries, including one whose key has no row.
    const bool usable = allUsable(results);
    m_errorLabel->setVisible(!usable);
    m_successLabel->setVisible(usable);
}
