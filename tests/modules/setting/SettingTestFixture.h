/*
 * A test starts from emptied user defaults, a running sample service, registered storyboards and
 * the recording gateway installed in LearnTestUtil. TearDown closes leftover alerts and runs
 * deferred deletions first, while service and gateway still stand, and unsets the gateway only
 * after stopTest. visibleAlert finds the alert a test answers through ShownAlert::press, and flush
 * makes deletions take effect before a test looks.
 */
#pragma once
// The settings against a sample service on a free loopback port, a recording media engine behind
// the device-test facade, the controllers registered, and helpers to find and answer alerts.

#include "general/http/Domain.h"
#include "general/utils/UserDefaults.h"
#include "general/utils/logger/LogDispatcher.h"
#include "general/views/NSHoverButton.h"
#include "modules/devicetest/DeviceTestModule.h"
#include "modules/learn/util/LearnTestUtil.h"
#include "modules/learn/vendor/LearnVendorKit.h"
#include "modules/setting/SettingModule.h"
#include "support/FakeClass.h"
#include "support/LogCapture.h"
#include "support/SampleServiceEnvironment.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <memory>
#include <sstream>

// A visible alert, as the teacher sees it.
struct ShownAlert
{
    QDialog *dialog = nullptr;
    QString message;
    Qt::TextFormat format = Qt::AutoText;
    bool hasCancel = false;
    // Does nothing when the dialog has no button of that object name.
    void press(const char *button) const
    {
        if (auto *b = dialog->findChild<NSHoverButton *>(button))
            b->click();
    }
};

inline std::optional<ShownAlert> visibleAlert()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(w);
        if (!dialog || !dialog->isVisible())
            continue;
        // A dialog without a label of this object name is passed over, so other visible dialogs
        // are not taken for alerts.
        if (auto *label = dialog->findChild<QLabel *>("messageLable")) {
            auto *cancel = dialog->findChild<NSHoverButton *>("cancelButton");
            return ShownAlert{dialog, label->text(), label->textFormat(), cancel && !cancel->isHidden()};
        }
    }
    return std::nullopt;
}

class SettingTestFixture : public ::testing::Test,
                           protected testsupport::SampleServiceEnvironment,
                           protected testsupport::FakeGateway
{
protected:
    void SetUp() override
    {
        UserDefaults::standard().removeAllForTesting();
        ASSERT_TRUE(startSampleService());
        DeviceTestModule::registerStoryboards();
        SettingModule::registerStoryboards();
        LearnTestUtil::setGateway(gateway.get());
        LearnTestUtil::setIsTesting(false);
    }
    void TearDown() override
    {
        // Alerts can be stacked, so the search runs again after each press until none is visible.
        while (auto alert = visibleAlert())
            alert->press("closeButton");
        flush();
        LearnTestUtil::stopTest();
        LearnTestUtil::setGateway(nullptr);
        stopSampleService();
        UserDefaults::standard().removeAllForTesting();
    }
    static void flush()
    {
        // processEvents by itself leaves deleteLater objects alone outside an event loop, so their
        // deletion is sent explicitly first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
};
